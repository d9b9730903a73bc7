// A deliberately plain DEFLATE decoder: one bit at a time, no lookup tables,
// no tricks. The table-driven decoder must give exactly its results, also for
// the odd streams that only hostile input has (over-subscribed and incomplete
// codes, streams that stop inside a code). Shared by the unit tests and the
// fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace referenz {

using Bytes = std::vector<std::uint8_t>;

// Output cap in bytes: huffmanDaten fails as soon as the output grows past it, checked after each
// literal and after each copy, so a short stream of long back-references cannot grow memory
// without bound.
constexpr std::size_t HOECHSTENS = 268435456;

// Bits are taken from each byte least significant first, as DEFLATE packs them; bitPos counts bits
// from the start of daten, and a read at or past groesse*8 reports failure instead of touching
// memory past the end.
struct Leser {
    const std::uint8_t* daten;
    std::size_t groesse;
    std::size_t bitPos = 0;

    bool bit(std::uint32_t& b) {
        if (bitPos >= groesse * 8) return false;
        b = (daten[bitPos / 8] >> (bitPos % 8)) & 1u;
        ++bitPos;
        return true;
    }
    // The first bit read becomes bit 0 of wert, so the bits 1, 0, 1 give 5; on failure wert holds
    // only the bits read so far and must not be used.
    bool bits(unsigned n, std::uint32_t& wert) {
        wert = 0;
        for (unsigned i = 0; i < n; ++i) {
            std::uint32_t b;
            if (!bit(b)) return false;
            wert |= b << i;
        }
        return true;
    }
};

struct Code {
    std::uint16_t anzahl[16] = {};
    std::vector<std::uint16_t> symbole;

    // anzahl[l] counts the symbols of length l; anzahl[0] is cleared because length 0 means no
    // code, which keeps the decoding walk from counting those symbols.
    explicit Code(const std::vector<std::uint8_t>& laengen) {
        for (auto l : laengen) ++anzahl[l];
        anzahl[0] = 0;
        // Symbols ordered by length, then by value: a stable walk per length.
        for (unsigned l = 1; l <= 15; ++l) {
            for (std::size_t s = 0; s < laengen.size(); ++s) {
                if (laengen[s] == l) symbole.push_back(static_cast<std::uint16_t>(s));
            }
        }
    }

    // -1: no code of up to 15 bits matched, or the input ended.
    int symbol(Leser& l) const {
        // Canonical decoding: code gathers bits most significant first, erster is the first code
        // of the current length and index the position in symbole of that length's first symbol.
        // Example with lengths {2,1,3,3}: symbole is {1,0,2,3}; bit 0 matches at length 1 giving
        // symbol 1; bits 1,0 miss length 1 (erster becomes 2, index 1) and give symbol 0; bits
        // 1,1,0 reach length 3 with erster 6 and give symbol 2. Codes an incomplete code leaves
        // unused never match and end in -1 after 15 bits.
        long code = 0, erster = 0, index = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            std::uint32_t b;
            if (!l.bit(b)) return -1;
            code = (code << 1) | static_cast<long>(b);
            if (code >= erster && code < erster + anzahl[len]) return symbole[static_cast<std::size_t>(index + code - erster)];
            index += anzahl[len];
            erster = (erster + anzahl[len]) << 1;
        }
        return -1;
    }
};

inline bool huffmanDaten(Leser& l, Bytes& aus, const Code& lit, const Code& dist) {
    static const unsigned lBasis[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned lExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned dBasis[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const unsigned dExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    // Literals 0 to 255 go straight to the output, 256 ends the block, and 257 to 285 are lengths
    // followed by a distance; 286 and 287 fail, as do distance symbols 30 and 31.
    for (;;) {
        const int s = lit.symbol(l);
        if (s < 0) return false;
        if (s < 256) {
            aus.push_back(static_cast<std::uint8_t>(s));
            if (aus.size() > HOECHSTENS) return false;
            continue;
        }
        if (s == 256) return true;
        if (s > 285) return false;
        std::uint32_t x;
        if (!l.bits(lExtra[s - 257], x)) return false;
        const std::size_t laenge = lBasis[s - 257] + x;
        const int ds = dist.symbol(l);
        if (ds < 0 || ds > 29) return false;
        if (!l.bits(dExtra[ds], x)) return false;
        const std::size_t distanz = dBasis[ds] + x;
        // A distance may reach back only into output of this call's stream, since no preset
        // dictionary exists.
        if (distanz > aus.size()) return false;
        // The copy goes byte by byte so overlapping copies repeat recent output: after "a", length
        // 4 at distance 1 gives "aaaaa".
        for (std::size_t i = 0; i < laenge; ++i) aus.push_back(aus[aus.size() - distanz]);
        if (aus.size() > HOECHSTENS) return false;
    }
}

// 0: block done, more follow; 1: last block done; -1: failure.
inline int block(Leser& l, Bytes& aus) {
    std::uint32_t letzter, typ;
    if (!l.bits(1, letzter) || !l.bits(2, typ)) return -1;
    if (typ == 0) {
        // A stored block starts at the next byte boundary; LEN must match the ones' complement in
        // NLEN, and the bytes are then copied unchanged.
        l.bitPos = (l.bitPos + 7) / 8 * 8;
        std::uint32_t len, nlen;
        if (!l.bits(16, len) || !l.bits(16, nlen) || nlen != (len ^ 0xFFFFu)) return -1;
        const std::size_t start = l.bitPos / 8;
        // start never exceeds groesse here, because the two 16-bit reads succeeded, so the
        // subtraction cannot wrap.
        if (l.groesse - start < len) return -1;
        aus.insert(aus.end(), l.daten + start, l.daten + start + len);
        l.bitPos += std::size_t{len} * 8;
    } else if (typ == 1) {
        std::vector<std::uint8_t> ll(288), dl(30, 5);
        // The fixed code: 288 literal/length lengths in four ranges and 30 distance codes of 5
        // bits each.
        for (unsigned i = 0; i < 288; ++i) ll[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        if (!huffmanDaten(l, aus, Code(ll), Code(dl))) return -1;
    } else if (typ == 2) {
        std::uint32_t hlit, hdist, hclen;
        if (!l.bits(5, hlit) || !l.bits(5, hdist) || !l.bits(4, hclen)) return -1;
        hlit += 257;
        hdist += 1;
        hclen += 4;
        // The order in which the 3-bit lengths of the code-length code arrive; positions past
        // hclen stay 0.
        static const unsigned ordnung[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::vector<std::uint8_t> cl(19, 0);
        for (unsigned i = 0; i < hclen; ++i) {
            std::uint32_t v;
            if (!l.bits(3, v)) return -1;
            cl[ordnung[i]] = static_cast<std::uint8_t>(v);
        }
        const Code clCode(cl);
        std::vector<std::uint8_t> laengen;
        while (laengen.size() < hlit + hdist) {
            const int s = clCode.symbol(l);
            if (s < 0) return -1;
            if (s < 16) {
                laengen.push_back(static_cast<std::uint8_t>(s));
                continue;
            }
            std::uint32_t x;
            unsigned n;
            std::uint8_t wert = 0;
            if (s == 16) {
                // Symbol 16 repeats the previous length 3 to 6 times and needs one before it; 17
                // writes 3 to 10 zeros and 18 writes 11 to 138 zeros.
                if (laengen.empty()) return -1;
                wert = laengen.back();
                if (!l.bits(2, x)) return -1;
                n = 3 + x;
            } else if (s == 17) {
                if (!l.bits(3, x)) return -1;
                n = 3 + x;
            } else {
                if (!l.bits(7, x)) return -1;
                n = 11 + x;
            }
            // A run may cross from the literal lengths into the distance lengths, since both are
            // one list, but may not run past their sum.
            if (laengen.size() + n > hlit + hdist) return -1;
            laengen.insert(laengen.end(), n, wert);
        }
        const Code lit(std::vector<std::uint8_t>(laengen.begin(), laengen.begin() + hlit));
        const Code dist(std::vector<std::uint8_t>(laengen.begin() + hlit, laengen.end()));
        if (!huffmanDaten(l, aus, lit, dist)) return -1;
    } else {
        return -1;
    }
    return letzter ? 1 : 0;
}

struct Ergebnis {
    bool ok;
    Bytes ausgabe;  // what was decoded, up to the failure when not ok
};

// Decodes blocks until one marked last; bytes after it, such as a zlib or gzip trailer, are
// neither read nor checked, and on failure the output keeps what was decoded before it.
inline Ergebnis roh(const std::uint8_t* daten, std::size_t groesse) {
    Leser l{daten, groesse};
    Ergebnis e{false, {}};
    for (;;) {
        const int r = block(l, e.ausgabe);
        if (r < 0) return e;
        if (r == 1) {
            e.ok = true;
            return e;
        }
    }
}

inline bool zlibKopf(const Bytes& d) {
    // The low nibble of the first byte must name method 8, and the two header bytes read as a
    // big-endian number must be a multiple of 31.
    return d.size() >= 2 && (d[0] & 15) == 8 && (d[0] * 256u + d[1]) % 31 == 0;
}

inline std::optional<Bytes> zlib(const Bytes& d) {
    // A header that announces a preset dictionary is refused.
    if (!zlibKopf(d) || (d[1] & 0x20)) return std::nullopt;
    auto e = roh(d.data() + 2, d.size() - 2);
    if (!e.ok) return std::nullopt;
    return e.ausgabe;
}

inline std::optional<Bytes> gzip(const Bytes& d) {
    // At least the 10-byte fixed header plus the 8-byte trailer, and method byte 8.
    if (d.size() < 18 || d[2] != 8) return std::nullopt;
    std::size_t pos = 10;
    // Flag 4: an extra field whose two-byte little-endian length sits at offsets 10 and 11 is
    // skipped; flags 8 and 16 are zero-terminated name and comment, and flag 2 a two-byte header
    // check.
    if (d[3] & 4) pos = 12 + d[10] + 256u * d[11];
    for (unsigned flag : {8u, 16u}) {
        if (!(d[3] & flag)) continue;
        for (;;) {
            if (pos >= d.size()) return std::nullopt;
            if (d[pos++] == 0) break;
        }
    }
    if (d[3] & 2) pos += 2;
    if (pos > d.size()) return std::nullopt;
    auto e = roh(d.data() + pos, d.size() - pos);
    if (!e.ok) return std::nullopt;
    return e.ausgabe;
}

inline std::optional<Bytes> entpacke(const Bytes& d) {
    // The two gzip magic bytes choose the gzip path; anything else must be a zlib stream.
    if (d.size() >= 2 && d[0] == 0x1F && d[1] == 0x8B) return gzip(d);
    return zlib(d);
}

// Accepts raw DEFLATE with or without a zlib header and returns partial output even when decoding
// fails; only a failure before any output gives nullopt, while a good stream with empty output
// gives an empty result.
inline std::optional<Bytes> flate(const Bytes& d) {
    if (d.size() < 2) return std::nullopt;
    const std::size_t start = zlibKopf(d) ? 2 : 0;
    auto e = roh(d.data() + start, d.size() - start);
    if (e.ok || !e.ausgabe.empty()) return e.ausgabe;
    return std::nullopt;
}

}  // namespace referenz
