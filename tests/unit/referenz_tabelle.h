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

// A double written by Python's float.hex without "0x", or inf, -inf, nan.
inline double hexDouble(std::string_view text) {
    double x = 0;
    std::from_chars(text.data(), text.data() + text.size(), x, std::chars_format::hex);
    return x;
}

inline std::int64_t ganz(std::string_view text) {
    std::int64_t x = 0;
    std::from_chars(text.data() + (text.front() == '+'), text.data() + text.size(), x);
    return x;
}

// Same double, bit for bit (so -0 differs from +0); any NaN equals any NaN.
inline bool gleich(double a, double b) {
    if (a != a || b != b) return a != a && b != b;
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace velk::referenz
