// The cases of tests/daten/referenz/zahlen.tsv, computed independently by
// tools/referenz/zahlen_referenz.py (Python decimal, float and datetime).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::referenz {

// The fields after the kind, of every line of that kind.
inline std::vector<std::vector<std::string>> faelle(std::string_view art) {
    std::ifstream f(std::string(VELK_QUELLE) + "/tests/daten/referenz/zahlen.tsv", std::ios::binary);
    std::vector<std::vector<std::string>> liste;
    std::string zeile;
    while (std::getline(f, zeile)) {
        std::vector<std::string> felder;
        std::size_t anfang = 0;
        for (;;) {
            const std::size_t tab = zeile.find('\t', anfang);
            felder.push_back(zeile.substr(anfang, tab == std::string::npos ? std::string::npos : tab - anfang));
            if (tab == std::string::npos) break;
            anfang = tab + 1;
        }
        if (felder.front() == art) liste.emplace_back(felder.begin() + 1, felder.end());
    }
    return liste;
}

inline std::int64_t ganz(std::string_view text) {
    std::int64_t x = 0;
    std::from_chars(text.data() + (text.front() == '+'), text.data() + text.size(), x);
    return x;
}

// A double written by Python's float.hex without "0x", or inf, -inf, nan.
// Read by hand: LLVM's libc++ (and Apple's) has no from_chars for double.
// The digits are at most 53 bits, so mantissa and ldexp are exact.
inline double hexDouble(std::string_view text) {
    const bool negativ = !text.empty() && text.front() == '-';
    if (negativ) text.remove_prefix(1);
    if (text == "inf") return negativ ? -HUGE_VAL : HUGE_VAL;
    if (text == "nan") return std::nan("");
    std::uint64_t mantisse = 0;
    int exponent = 0;
    bool bruch = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'p'; ++i) {
        const char c = text[i];
        if (c == '.') {
            bruch = true;
            continue;
        }
        const int ziffer = c <= '9' ? c - '0' : c - 'a' + 10;
        mantisse = mantisse * 16 + static_cast<std::uint64_t>(ziffer);
        if (bruch) exponent -= 4;
    }
    if (i < text.size()) exponent += static_cast<int>(ganz(text.substr(i + 1)));
    const double x = std::ldexp(static_cast<double>(mantisse), exponent);
    return negativ ? -x : x;
}

// Same double, bit for bit (so -0 differs from +0); any NaN equals any NaN.
inline bool gleich(double a, double b) {
    if (a != a || b != b) return a != a && b != b;
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace velk::referenz
