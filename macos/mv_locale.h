// Locale-aware formatting and parsing of amounts, prices, quantities and
// percentages with the system's number formatter. Part of the core module's
// interface on the Mac; nothing inside the plug-in calls it, and it is not
// exported from the library.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "mac_plattform.h"

namespace velk::mac {

// The four formatters over one platform, made anew whenever the locale they
// were made for is no longer the current one.
class Zahlformate {
public:
    explicit Zahlformate(MacPlattform& p) : p_(p) {}

    std::optional<std::string> firmaLand;
    void setzeTestLocale(std::optional<std::string> locale);
    const std::optional<std::string>& testLocale() const { return testLocale_; }
    // testLocale when set, else the user's current locale.
    std::string current();

    std::string formatGeld(std::optional<double> betrag);
    std::string formatEinzelpreis(std::optional<double> betrag);
    std::string formatMenge(std::optional<double> betrag);
    std::string formatZahl(std::optional<double> betrag);
    std::string formatProzent(std::optional<double> betrag);
    std::string formatGeldMitNull(std::optional<double> betrag);
    std::string formatGeldMitSymbol(std::optional<double> betrag, std::string_view symbol);
    std::optional<double> parseZahl(std::string_view text);

    // How often the formatters were made, for tests of their renewal.
    int erneuerungen() const { return erneuerungen_; }

private:
    enum Art { geld, einzelpreis, menge, zahl };
    Zahlformat* format(Art a);
    std::string formatiere(Art a, std::optional<double> betrag, bool nullZeigen);

    MacPlattform& p_;
    std::recursive_mutex sperre_;
    std::optional<std::string> testLocale_;
    std::optional<std::string> gemachtFuer_;
    std::unique_ptr<Zahlformat> formate_[4];
    int erneuerungen_ = 0;
};

// Plain helpers of the interface, independent of the locale.
std::string mvWaehrungssymbol(std::optional<std::string_view> beleg, std::optional<std::string_view> firma);
double mvRappenrundung(double zahl);
// The last resort of parsing: the text read with guessed separators, when the
// formatters refuse it.
std::optional<double> zahlMitGeratenemTrenner(std::string_view text);

// The interface as the core module offers it, over the system's services.
namespace MVLocale {
Zahlformate& zustand();
std::optional<std::string>& firmaLand();
void setzeTestLocale(std::optional<std::string> locale);
std::string current();
}  // namespace MVLocale

std::string mvFormatGeld(std::optional<double> betrag);
std::string mvFormatEinzelpreis(std::optional<double> betrag);
std::string mvFormatMenge(std::optional<double> betrag);
std::string mvFormatZahl(std::optional<double> betrag);
std::string mvFormatProzent(std::optional<double> betrag);
std::string mvFormatGeldMitNull(std::optional<double> betrag);
std::string mvFormatGeldMitSymbol(std::optional<double> betrag, std::string_view symbol);
std::optional<double> mvParseZahl(std::string_view text);

}  // namespace velk::mac
