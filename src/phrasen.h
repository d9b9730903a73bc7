// Facts that incoming invoices carry only as free text: the cash discount in
// the payment terms, the machine-readable Skonto line, customer numbers in
// notes and references, and the shape of a Leitweg-ID.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

struct Skonto {
    std::string prozent;              // as written, e.g. with a decimal comma
    std::optional<std::string> tage;  // as written
};

std::optional<Skonto> skontoAusText(std::string_view text);
// The first complete "#SKONTO#TAGE=...#PROZENT=...#" line.
std::optional<std::string> skontoCodeAusText(std::string_view text);
// Every customer number found, in text order.
std::vector<std::string> kundennummerAusText(std::string_view text);
bool istLeitwegId(std::string_view text);

}  // namespace velk
