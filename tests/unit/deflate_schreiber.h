// Writes DEFLATE streams bit by bit, so tests and fuzz seeds can hold exactly
// the odd streams that no compressor makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace deflate_test {

using Bytes = std::vector<std::uint8_t>;

struct BitSchreiber {
    Bytes daten;
    unsigned frei = 0;  // unused bits in the last byte

    // Header fields and extra bits: least significant bit first.
    void bits(std::uint32_t wert, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (frei == 0) {
                daten.push_back(0);
                frei = 8;
            }
            daten.back() |= static_cast<std::uint8_t>(((wert >> i) & 1u) << (8 - frei));
            --frei;
        }
    }
    // Huffman codes: most significant bit first.
    void code(std::uint32_t code, unsigned laenge) {
        for (unsigned i = laenge; i-- > 0;) bits((code >> i) & 1u, 1);
    }
    void ausrichten() { frei = 0; }
    void byte(std::uint8_t b) {
        ausrichten();
        daten.push_back(b);
    }
};

// The codes of RFC 1951 3.2.2 for a list of lengths (0 for no code). For an
// over-subscribed list some codes come out wider than their length: those
// symbols cannot be written or read.
inline std::vector<std::uint32_t> kanonisch(const std::vector<std::uint8_t>& laengen) {
    std::uint32_t anzahl[16] = {}, naechster[16] = {};
    for (auto l : laengen) ++anzahl[l];
    anzahl[0] = 0;
    std::uint32_t code = 0;
    for (unsigned l = 1; l <= 15; ++l) {
        code = (code + anzahl[l - 1]) << 1;
        naechster[l] = code;
    }
    std::vector<std::uint32_t> codes(laengen.size(), 0);
    for (std::size_t s = 0; s < laengen.size(); ++s) {
        if (laengen[s] != 0) codes[s] = naechster[laengen[s]]++;
    }
    return codes;
}

// Symbols of the fixed code (BTYPE 1).
inline void festesSymbol(BitSchreiber& w, unsigned s) {
    if (s < 144) w.code(0x30 + s, 8);
    else if (s < 256) w.code(0x190 + (s - 144), 9);
    else if (s < 280) w.code(s - 256, 7);
    else w.code(0xC0 + (s - 280), 8);
}

// A dynamic block header for the given literal/length and distance lengths,
// written without repeat codes: every code-length symbol gets 5 bits.
struct DynamischerKopf {
    std::vector<std::uint8_t> literal, distanz;
    std::vector<std::uint32_t> literalCodes, distanzCodes;

    DynamischerKopf(BitSchreiber& w, bool letzter, std::vector<std::uint8_t> lit, std::vector<std::uint8_t> dist)
        : literal(std::move(lit)), distanz(std::move(dist)) {
        w.bits(letzter ? 1 : 0, 1);
        w.bits(2, 2);
        w.bits(static_cast<std::uint32_t>(literal.size() - 257), 5);
        w.bits(static_cast<std::uint32_t>(distanz.size() - 1), 5);
        w.bits(15, 4);  // all 19 code-length code lengths follow
        for (int i = 0; i < 19; ++i) w.bits(5, 3);
        // With 19 codes of length 5 the code of symbol s is simply s.
        for (auto l : literal) w.code(l, 5);
        for (auto l : distanz) w.code(l, 5);
        literalCodes = kanonisch(literal);
        distanzCodes = kanonisch(distanz);
    }
    void lit(BitSchreiber& w, unsigned s) const { w.code(literalCodes[s], literal[s]); }
    void dist(BitSchreiber& w, unsigned s) const { w.code(distanzCodes[s], distanz[s]); }
};

inline Bytes mitZlibKopf(const Bytes& roh) {
    Bytes z(roh.size() + 2);
    z[0] = 0x78;
    z[1] = 0x9C;
    std::copy(roh.begin(), roh.end(), z.begin() + 2);
    return z;
}

}  // namespace deflate_test
