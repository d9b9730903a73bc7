/*
 * Formats and parses amounts, prices, quantities and plain numbers through the platform's locale
 * formatters, with a text-based fallback parser for what those formatters refuse. Zahlformate
 * keeps four formatters for the locale they were made for and rebuilds all four when current()
 * returns another locale or a test locale is set. format() takes no lock itself and is only
 * reached from formatiere and parseZahl, which hold sperre_. parseZahl strips currency words and
 * percent signs, tries the zahl and then the einzelpreis formatter, and only when both refuse does
 * it fall back to zahlMitGeratenemTrenner.
 */
#include "mv_locale.h"

#include <cmath>

#include "dezimal.h"
#include "texte.h"
#include "unicode.h"

namespace velk::mac {

namespace {

// Only bytes A to Z change, so every byte of a multibyte UTF-8 character passes unchanged and
// symbols such as € are matched byte for byte.
char kleinAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Removes every occurrence of an ASCII word, ignoring its case, or of a symbol.
std::string ohneWort(std::string text, std::string_view wort) {
    std::string ergebnis;
    std::size_t i = 0;
    while (i < text.size()) {
        // The length test comes first, so the comparison below never reads past the end of the
        // text; a match anywhere, even inside a longer word, is removed, e.g. "12 eur" without
        // "EUR" gives "12 ".
        bool passt = i + wort.size() <= text.size();
        for (std::size_t k = 0; passt && k < wort.size(); ++k) passt = kleinAscii(text[i + k]) == kleinAscii(wort[k]);
        if (passt) {
            i += wort.size();
        } else {
            ergebnis += text[i++];
        }
    }
    return ergebnis;
}

std::string ohneZeichen(std::string_view text, char c) {
    std::string s;
    for (char x : text)
        if (x != c) s += x;
    return s;
}

// A plain decimal number with a point: sign, digits, at most one point.
std::optional<double> dezimalZahl(std::string_view text) {
    // Works on a view, so the sign is taken off without copying; the sign is applied only after
    // conversion.
    std::string_view t = text;
    bool negativ = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negativ = t[0] == '-';
        t.remove_prefix(1);
    }
    bool ziffer = false, punkt = false;
    for (char c : t) {
        // Digits and at most one point are accepted; a second point or any other byte refuses the
        // whole text.
        if (c >= '0' && c <= '9') ziffer = true;
        else if (c == '.' && !punkt) punkt = true;
        else return std::nullopt;
    }
    // Needs at least one digit, so "", "+" and "." give none; this also makes t non-empty for
    // t.front() below.
    if (!ziffer) return std::nullopt;
    // A leading point gets a zero in front, e.g. ".5" becomes "0.5" before dezimalWert sees it.
    const std::string normal = (t.front() == '.' ? "0" : "") + std::string(t);
    const Dezimalwert d = dezimalWert(normal);
    if (d.art != Dezimalwert::Art::zahl) return std::nullopt;
    return negativ ? -d.wert : d.wert;
}

std::optional<double> imRahmen(std::optional<double> z) {
    // Refuses none, infinity, NaN and any magnitude of 1e12 or more.
    if (!z || !std::isfinite(*z) || std::fabs(*z) >= 1e12) return std::nullopt;
    return z;
}

}  // namespace

std::optional<double> zahlMitGeratenemTrenner(std::string_view text) {
    std::string t;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t anfang = pos;
        const char32_t c = naechstesZeichen(text, pos);
        // Spaces, no-break spaces and apostrophes are dropped as group marks; naechstesZeichen
        // steps over whole characters, so other multibyte characters are copied intact.
        if (c == U' ' || c == U'\u00A0' || c == U'\'') continue;
        t.append(text.substr(anfang, pos - anfang));
    }
    const auto komma = t.rfind(',');
    const auto punkt = t.rfind('.');
    if (komma != std::string::npos && punkt != std::string::npos) {
        // With both marks, the later one is the decimal mark: "1.234,56" drops the points and
        // turns the comma into a point, giving 1234.56; "1,234.56" drops the commas.
        if (punkt < komma) {
            t = ohneZeichen(t, '.');
            for (char& c : t)
                if (c == ',') c = '.';
        } else {
            t = ohneZeichen(t, ',');
        }
    } else if (komma != std::string::npos) {
        // Commas alone all become points: "1,5" reads 1.5, while "1,234,567" becomes "1.234.567",
        // which dezimalZahl refuses for its second point.
        for (char& c : t)
            if (c == ',') c = '.';
    } else if (punkt != std::string::npos) {
        if (t.find('.') != punkt) {
            // Several points are group marks: "1.234.567" reads 1234567.
            t = ohneZeichen(t, '.');
        } else {
            // One point: "1.234" is a thousand and two hundred and thirty-four.
            const std::size_t vorn = punkt, hinten = t.size() - punkt - 1;
            // A single point is taken as a group mark only with exactly three digits after it and
            // one to three before: "1.234" reads 1234, but "12.5" and "1234.567" keep their point.
            if (hinten == 3 && vorn >= 1 && vorn <= 3) t.erase(punkt, 1);
        }
    }
    return imRahmen(dezimalZahl(t));
}

std::string mvWaehrungssymbol(std::optional<std::string_view> beleg, std::optional<std::string_view> firma) {
    // The receipt's symbol wins over the company's; a candidate that is empty after ohneLeerraum
    // is skipped, and with neither the result is "€".
    for (const auto& kandidat : {beleg, firma}) {
        if (!kandidat) continue;
        const auto t = ohneLeerraum(*kandidat);
        if (!t.empty()) return std::string(t);
    }
    return "€";
}

// Rounds to steps of 0.05: 1.23 gives 24.6, rounded to 25, so 1.25; 1.22 gives 1.20.
double mvRappenrundung(double zahl) { return std::round(zahl * 20.0) / 20.0; }

void Zahlformate::setzeTestLocale(std::optional<std::string> locale) {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    testLocale_ = std::move(locale);
    // Forgetting the locale forces the next format() to rebuild all four formatters, even if the
    // same locale string comes back.
    gemachtFuer_.reset();
}

std::string Zahlformate::current() {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    return testLocale_ ? *testLocale_ : p_.aktuelleLocale();
}

Zahlformat* Zahlformate::format(Art a) {
    const std::string locale = current();
    if (!gemachtFuer_ || *gemachtFuer_ != locale) {
        // Rows follow the enum order geld, einzelpreis, menge, zahl; both numbers of a row go to
        // p_.zahlformat with the locale.
        static constexpr int nachkomma[4][2] = {{2, 2}, {2, 4}, {0, 4}, {0, 2}};
        for (int i = 0; i < 4; ++i) formate_[i] = p_.zahlformat(locale, nachkomma[i][0], nachkomma[i][1]);
        gemachtFuer_ = locale;
        // Counts each rebuild of the whole set, which erneuerungen() exposes.
        ++erneuerungen_;
    }
    return formate_[a].get();
}

std::string Zahlformate::formatiere(Art a, std::optional<double> betrag, bool nullZeigen) {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    // Unless nullZeigen is set, none and zero give an empty text; with it, none is formatted as 0.
    if (!nullZeigen && (!betrag || *betrag == 0)) return {};
    Zahlformat* f = format(a);
    // A formatter the platform could not make, or a failed formatting, gives an empty text rather
    // than a failure.
    if (!f) return {};
    auto text = f->formatiere(betrag.value_or(0));
    return text ? std::move(*text) : std::string();
}

std::string Zahlformate::formatGeld(std::optional<double> b) { return formatiere(geld, b, false); }
std::string Zahlformate::formatEinzelpreis(std::optional<double> b) { return formatiere(einzelpreis, b, false); }
std::string Zahlformate::formatMenge(std::optional<double> b) { return formatiere(menge, b, false); }
std::string Zahlformate::formatZahl(std::optional<double> b) { return formatiere(zahl, b, false); }
std::string Zahlformate::formatGeldMitNull(std::optional<double> b) { return formatiere(geld, b, true); }

std::string Zahlformate::formatProzent(std::optional<double> b) {
    // Zero and none give an empty text, so no lone " %" is shown; otherwise the zahl formatting
    // gets " %" appended.
    if (!b || *b == 0) return {};
    return formatiere(zahl, b, false) + " %";
}

std::string Zahlformate::formatGeldMitSymbol(std::optional<double> b, std::string_view symbol) {
    if (!b || *b == 0) return {};
    return formatiere(geld, b, false) + " " + std::string(symbol);
}

std::optional<double> Zahlformate::parseZahl(std::string_view text) {
    std::string t = ohneZeichen(text, '%');
    // Each symbol or code is removed wherever it occurs, ignoring case, before the rest is
    // trimmed.
    for (std::string_view wort : {"€", "$", "£", "CHF", "EUR", "USD", "GBP"}) t = ohneWort(std::move(t), wort);
    const std::string_view kern = ohneLeerraum(t);
    if (kern.empty()) return std::nullopt;
    {
        std::lock_guard<std::recursive_mutex> halten(sperre_);
        for (Art a : {zahl, einzelpreis}) {
            Zahlformat* f = format(a);
            if (!f) continue;
            // The first formatter that reads the text decides; a value it reads but imRahmen
            // refuses returns none without trying the guessed separators.
            if (auto z = f->lies(kern)) return imRahmen(z);
        }
    }
    return zahlMitGeratenemTrenner(kern);
}

}  // namespace velk::mac
