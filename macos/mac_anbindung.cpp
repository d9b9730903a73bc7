// The process-wide state of the macOS layer, bound to the system's services:
// the message-text table and the number formatters of the locale interface.
#include "mac_pfade.h"
#include "mac_texte.h"
#include "mv_locale.h"

namespace velk::mac {

MacPlattform& alsMac(Plattform& p) {
    if (auto* m = dynamic_cast<MacPlattform*>(&p)) return *m;
    return macSystemPlattform();
}

Texttabelle& macTexte() {
    // Made once, also when two calls race for it.
    static Texttabelle t(macSystemPlattform());
    return t;
}

namespace MVLocale {
Zahlformate& zustand() {
    static Zahlformate z(macSystemPlattform());
    return z;
}
std::optional<std::string>& firmaLand() { return zustand().firmaLand; }
void setzeTestLocale(std::optional<std::string> locale) { zustand().setzeTestLocale(std::move(locale)); }
std::string current() { return zustand().current(); }
}  // namespace MVLocale

std::string mvFormatGeld(std::optional<double> b) { return MVLocale::zustand().formatGeld(b); }
std::string mvFormatEinzelpreis(std::optional<double> b) { return MVLocale::zustand().formatEinzelpreis(b); }
std::string mvFormatMenge(std::optional<double> b) { return MVLocale::zustand().formatMenge(b); }
std::string mvFormatZahl(std::optional<double> b) { return MVLocale::zustand().formatZahl(b); }
std::string mvFormatProzent(std::optional<double> b) { return MVLocale::zustand().formatProzent(b); }
std::string mvFormatGeldMitNull(std::optional<double> b) { return MVLocale::zustand().formatGeldMitNull(b); }
std::string mvFormatGeldMitSymbol(std::optional<double> b, std::string_view symbol) {
    return MVLocale::zustand().formatGeldMitSymbol(b, symbol);
}
std::optional<double> mvParseZahl(std::string_view text) { return MVLocale::zustand().parseZahl(text); }

}  // namespace velk::mac
