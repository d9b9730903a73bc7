// The content checks of a finished invoice record: completeness, the EN 16931
// rules and the field and code-list checks. Each gives its findings as German
// texts, an empty list when nothing is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "beleg.h"

namespace velk {

// The texts of the completeness check, and the colour-profile failure of the
// macOS library, by message id. They are looked up in one place so that a
// platform can take them from its own message-text table; an unknown id gives
// "#" and the id.
namespace Meldung {
inline constexpr int firmenname = 9626;
inline constexpr int iban = 9631;
inline constexpr int steuerkennung = 9634;
inline constexpr int ustIdInnergemeinschaftlich = 9635;
inline constexpr int ustIdAusfuhr = 9636;
inline constexpr int kaeuferName = 9638;
inline constexpr int kaeuferUstId = 9644;
inline constexpr int nummer = 9645;
inline constexpr int datum = 9646;
inline constexpr int keinePositionen = 9649;
inline constexpr int leistungsdatumInnergemeinschaftlich = 9651;
inline constexpr int drittlandGemischt = 9655;
// The PDF/A-3 writer's failure when the system supplies no sRGB profile.
inline constexpr int farbprofilFehlt = 9625;
}  // namespace Meldung
std::string meldungstext(int id);

// What a German invoice cannot do without. The payment-means code decides
// whether the seller's IBAN is required.
std::vector<std::string> pruefePflichtangaben(const Rechnungskopf& rechnung, const std::vector<Posten>& positionen,
                                              const Kaeufer& kaeufer, const Verkaeufer& verkaeufer,
                                              std::int32_t zahlungsart);

// The EN 16931 business rules that the further data can break.
std::vector<std::string> pruefeRegeln(const Beleg& beleg);

// The form of single values and the code lists; "verkaeufer" and "kaeufer" are
// the objects of the invoice JSON, whose "iban", "ustId" and "land" are checked as typed.
std::vector<std::string> pruefeAngaben(const Beleg& beleg, const JsonWert& verkaeufer, const JsonWert& kaeufer);

// Appends "{label}: „{code}“ nicht in der Codeliste {name}" when the code is
// not empty and not in the list (sorted by bytes, matched exactly).
void pruefeCodeliste(std::vector<std::string>& befunde, std::string_view code,
                     std::span<const std::string_view> liste, std::string_view label, std::string_view listenName);

// Base64 as attachments carry it: the alphabet only, "=" only at the end and
// only as much of it as the length needs.
bool istBase64(std::string_view text);

// The German national rules (BR-DE) and PEPPOL rules an XRechnung must meet
// on top of EN 16931; every finding begins with "XRechnung: ".
std::vector<std::string> pruefeXRechnung(const Beleg& beleg);

// ===========================================================================
// IBAN, VAT identifier, country and currency
//
// Each check answers nothing for an acceptable or empty value and otherwise
// the German reason, without a prefix, so callers can embed it in findings.
// Any bytes are accepted; invalid UTF-8 counts as U+FFFD.

namespace MVPruefung {

std::optional<std::string> iban(std::string_view text);
std::optional<std::string> ustId(std::string_view text);
std::optional<std::string> land(std::string_view text);
std::optional<std::string> waehrung(std::string_view text);

// The answer of velk_IBAN (art 1) and velk_UStId (any other art): "1" when
// the check finds nothing, else the reason after "IBAN: " or "USt-IdNr.: ".
std::string pruefeText(int art, std::string_view text);

// Whether the ninth of the nine digits after "DE" is the check digit of the
// first eight (ISO/IEC 7064 MOD 11,10); false for anything but nine ASCII digits.
bool pruefzifferDE(std::string_view neunZiffern);

}  // namespace MVPruefung

// ===========================================================================

}  // namespace velk
