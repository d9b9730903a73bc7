#include "zahlen.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "texte.h"

namespace velk {

namespace {

// 10^n as the nearest double. Up to 10^22 the powers are exact, and a table
// gives them exactly on every platform whatever its pow does.
double zehnHoch(unsigned n) {
    static constexpr std::array<double, 23> genau = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (n < genau.size()) return genau[n];
    return std::pow(10.0, static_cast<double>(n));
}

// The tie rule: |x| written with nine decimals, cut to n decimals with a
// carry from decimal n+1, and read back.
double rundeNachZiffern(double x, unsigned n) {
    // Large enough for the integer digits of the largest double and nine decimals.
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, std::fabs(x), std::chars_format::fixed, 9);
    if (r.ec != std::errc()) return x;
    const std::string_view text(puffer, static_cast<std::size_t>(r.ptr - puffer));
    const std::size_t punkt = text.find('.');
    if (punkt == std::string_view::npos) return x;
    std::string ganz(text.substr(0, punkt));
    std::string bruch(text.substr(punkt + 1));
    if (n < 9) {
        const bool aufrunden = bruch[n] >= '5';
        bruch.resize(n);
        if (aufrunden) {
            // Carry through the kept decimals, then through the integer digits.
            bool uebertrag = true;
            for (std::size_t i = bruch.size(); uebertrag && i-- > 0;) {
                if (bruch[i] == '9') {
                    bruch[i] = '0';
                } else {
                    ++bruch[i];
                    uebertrag = false;
                }
            }
            for (std::size_t i = ganz.size(); uebertrag && i-- > 0;) {
                if (ganz[i] == '9') {
                    ganz[i] = '0';
                } else {
                    ++ganz[i];
                    uebertrag = false;
                }
            }
            if (uebertrag) ganz.insert(ganz.begin(), '1');
        }
    }
    std::string ergebnis;
    if (x < 0) ergebnis += '-';
    ergebnis += ganz;
    if (n > 0) {
        ergebnis += '.';
        ergebnis += bruch;
    }
    const auto wert = zahlAusText(ergebnis);
    if (!wert) return x;
    return *wert == 0 ? 0.0 : *wert;
}

}  // namespace

double runde(double x, unsigned n) {
    if (!std::isfinite(x)) return x;
    const double f = zehnHoch(n);
    const double g = x * f;
    const double t = std::trunc(g);
    if (std::fabs(std::fabs(g - t) - 0.5) > 0.000001) return std::round(g) / f;
    return rundeNachZiffern(x, n);
}

std::string betragText(double x) {
    if (std::isnan(x)) return "nan";
    // Large enough for the integer digits of the largest double and two decimals.
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, std::fabs(x), std::chars_format::fixed, 2);
    std::string text;
    if (x < 0) text += '-';
    text.append(puffer, r.ec == std::errc() ? r.ptr : puffer);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

std::int64_t ganzzahlGekappt(double x) {
    if (std::isnan(x)) return 0;
    constexpr double grenze = 9223372036854775808.0;  // 2^63
    if (x >= grenze) return std::numeric_limits<std::int64_t>::max();
    if (x <= -grenze) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(x));
}

}  // namespace velk
