/*
 * Tests the library's DEFLATE decoders by comparing their output with expected bytes and with a
 * bit-by-bit reference decoder. Four entry points are covered: the lenient entpackeFlate, the
 * strict entpackeZlib, the format-detecting entpacke and the buffer-filling entpackeIn. Test
 * streams are written bit by bit with BitSchreiber and the fixed and dynamic code helpers, and can
 * be wrapped in a zlib header by mitZlibKopf. Other inputs come from gzip headers, a stored file
 * of compressed streams, random mutations and noise. When zlib is available, the same inputs are
 * also compressed with zlib and decoded again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "deflate_schreiber.h"
#include "inflate.h"
#include "inflate_referenz.h"

#if defined(VELK_MIT_ZLIB) && __has_include(<zlib.h>)
#include <zlib.h>
// Defined only when the build asks for zlib and its header is present; it guards the zlib
// round-trip section at the end of the file.
#define VELK_TEST_ZLIB 1
#endif

namespace {

using deflate_test::BitSchreiber;
using deflate_test::DynamischerKopf;
using deflate_test::festesSymbol;
using deflate_test::mitZlibKopf;
using velk::Bytes;

// Copies the characters one to one into a byte vector, so a view of "ab" gives the two bytes 'a'
// and 'b'.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Builds a short description for failure messages: "keins" for an absent result, otherwise the
// size, and the text itself only for results of at most 40 bytes.
std::string kurz(const std::optional<Bytes>& b) {
    if (!b) return "keins";
    std::string s = std::to_string(b->size()) + " Bytes";
    if (b->size() <= 40) s += " \"" + std::string(b->begin(), b->end()) + "\"";
    return s;
}

// Compares without printing megabytes when two results differ.
::testing::AssertionResult gleich(const std::optional<Bytes>& ist, const std::optional<Bytes>& soll) {
    // Optional equality also covers failures: two absent results are equal, and an absent result
    // never equals a present one, even an empty one.
    if (ist == soll) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << "ist " << kurz(ist) << ", soll " << kurz(soll);
    if (ist && soll) {
        // Finds the first differing index; if one result is a prefix of the other, this is the
        // shorter length, so "abc" against "abd" reports 2 and "ab" against "abc" also reports 2.
        std::size_t i = 0;
        while (i < ist->size() && i < soll->size() && (*ist)[i] == (*soll)[i]) ++i;
        r << ", erste Abweichung bei " << i;
    }
    return r;
}

// Every entry point against the bit-by-bit decoder.
::testing::AssertionResult wieReferenz(const Bytes& d) {
    // Each library entry point is paired with the reference function for the same format, and the
    // first mismatch is returned with the entry point's name appended.
    if (auto r = gleich(velk::entpackeFlate(d), referenz::flate(d)); !r) return r << " (entpackeFlate)";
    if (auto r = gleich(velk::entpacke(d), referenz::entpacke(d)); !r) return r << " (entpacke)";
    if (auto r = gleich(velk::entpackeZlib(d), referenz::zlib(d)); !r) return r << " (entpackeZlib)";
    return ::testing::AssertionSuccess();
}

// One DEFLATE symbol with its extra bits: the symbol number, how many extra bits follow it, and
// their value. Used for both length and distance codes.
struct LaengenCode {
    unsigned symbol, extraBits, extra;
};

// Scans the base table from the top down to the largest base not above laenge; expects 3 to 258.
// For example, 20 stops at index 12 (base 19) and gives symbol 269 with 2 extra bits of value 1,
// while 258 gives symbol 285 with no extra bits.
LaengenCode laengenCode(unsigned laenge) {
    static const unsigned basis[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    unsigned i = 28;
    while (basis[i] > laenge) --i;
    return {257 + i, extra[i], laenge - basis[i]};
}

// Derives the distance bases instead of tabulating them: codes 0 to 3 carry no extra bits, then
// each extra-bit count x serves two codes and adds 2^x to the base. For distance 5, the bases run
// 1, 2, 3, 4 and then 5 at code 4, which has 1 extra bit, giving symbol 4 with extra value 0.
// Expects 1 to 32768.
LaengenCode distanzCode(unsigned distanz) {
    unsigned basis = 1, i = 0;
    for (;; ++i) {
        const unsigned x = i < 4 ? 0 : i / 2 - 1;
        if (distanz < basis + (1u << x)) return {i, x, distanz - basis};
        basis += 1u << x;
    }
}

// Writes one back-reference in the fixed code: the length symbol, its extra bits, then the
// distance symbol, which the fixed code sends as a plain 5-bit code, then the distance's extra
// bits.
void festeKopie(BitSchreiber& w, unsigned laenge, unsigned distanz) {
    const auto l = laengenCode(laenge);
    festesSymbol(w, l.symbol);
    w.bits(l.extra, l.extraBits);
    const auto d = distanzCode(distanz);
    w.code(d.symbol, 5);
    w.bits(d.extra, d.extraBits);
}

// Reading through unsigned char keeps bytes above 127 at literals 128 to 255 instead of negative
// values.
void festeLiterale(BitSchreiber& w, std::string_view text) {
    for (unsigned char c : text) festesSymbol(w, c);
}

// ---------------------------------------------------------------------------

TEST(Inflate, LeererFesterBlockGibtLeereBytesNichtKeins) {
    // Header bits of a fixed block (final flag 1, block type 1) followed at once by end-of-block.
    // Every entry point must report success with empty output, not failure.
    BitSchreiber w;
    w.bits(1, 1);
    w.bits(1, 2);
    festesSymbol(w, 256);
    const Bytes z = mitZlibKopf(w.daten);
    for (const auto& e : {velk::entpacke(z), velk::entpackeZlib(z), velk::entpackeFlate(z), velk::entpackeFlate(w.daten)}) {
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(e->empty());
    }
}

// Every copy routine (byte by byte, runs, words) must repeat short patterns
// exactly as the format demands, also across the block's own new bytes.
TEST(Inflate, KopienRueckwaertsJederDistanzUndLaenge) {
    // A fixed seed makes any failing distance and length pair reproducible.
    std::mt19937 zufall(7);
    // Distances sit around 8, 16 and 32 so that copies by words and runs meet their boundaries,
    // and run up to the largest DEFLATE distance, 32768.
    for (unsigned distanz : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 258u, 4097u, 32768u}) {
        for (unsigned laenge : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 130u, 257u, 258u}) {
            std::string erwartet;
            // Exactly distanz literals come before the copy, so its source starts at the very
            // first output byte.
            for (unsigned i = 0; i < distanz; ++i) erwartet.push_back(static_cast<char>('a' + zufall() % 26));
            BitSchreiber w;
            w.bits(1, 1);
            w.bits(1, 2);
            festeLiterale(w, erwartet);
            festeKopie(w, laenge, distanz);
            // A literal after the copy checks that the output position after the copy is correct.
            festesSymbol(w, 'Z');
            festesSymbol(w, 256);
            // The expected text is extended one byte at a time, so when laenge exceeds distanz the
            // copy rereads bytes it has just produced, as DEFLATE requires. Distance 3 over "abc"
            // with length 7 gives "abcabcabca".
            for (unsigned i = 0; i < laenge; ++i) erwartet.push_back(erwartet[erwartet.size() - distanz]);
            erwartet.push_back('Z');
            EXPECT_TRUE(gleich(velk::entpackeZlib(mitZlibKopf(w.daten)), bytes(erwartet)))
                << "Distanz " << distanz << ", Laenge " << laenge;
        }
    }
}

// One literal followed by a distance-1 copy of the maximum length 258 must give 259 equal bytes.
TEST(Inflate, DistanzEinsLaenge258NachEinemLiteral) {
    BitSchreiber w;
    w.bits(1, 1);
    w.bits(1, 2);
    festeLiterale(w, "q");
    festeKopie(w, 258, 1);
    festesSymbol(w, 256);
    EXPECT_TRUE(gleich(velk::entpacke(mitZlibKopf(w.daten)), Bytes(259, 'q')));
}

// One stream case: its name, the function that writes the raw DEFLATE bits, what the lenient form
// must return (nullopt means failure), and whether the strict forms must return the same.
struct StromFall {
    const char* name;
    void (*schreibe)(BitSchreiber&);
    std::optional<std::string> flate;  // what the lenient form gives
    bool vollstaendig;                 // whether the strict forms decode it too
};

// Writes only the header of a fixed-code block: final flag, then block type 1.
void fest(BitSchreiber& w, bool letzter = true) {
    w.bits(letzter ? 1 : 0, 1);
    w.bits(1, 2);
}

// Writes a stored block: header, padding to a byte boundary, then LEN and NLEN of 16 bits each,
// then the bytes. For "hallo", LEN is 5 and NLEN 0xFFFA. nlenFehler is added to NLEN to break the
// complement, and fehlend drops that many trailing bytes, so fehlend 1 writes only "hall".
void gespeichert(BitSchreiber& w, std::string_view text, bool letzter, int nlenFehler = 0, std::size_t fehlend = 0) {
    w.bits(letzter ? 1 : 0, 1);
    w.bits(0, 2);
    w.ausrichten();
    const auto len = static_cast<std::uint32_t>(text.size());
    w.bits(len, 16);
    w.bits((len ^ 0xFFFFu) + static_cast<std::uint32_t>(nlenFehler), 16);
    for (std::size_t i = 0; i + fehlend < text.size(); ++i) w.byte(static_cast<std::uint8_t>(text[i]));
}

// Error cases show that the lenient form returns whatever it decoded before the error (or nullopt
// if nothing), while the strict forms fail outright.
const StromFall STROEME[] = {
    {"gespeichert", [](BitSchreiber& w) { gespeichert(w, "hallo", true); }, "hallo", true},
    {"gespeichert leer und dann fest",
     [](BitSchreiber& w) {
         // An empty stored block that is not final must be passed over, leaving decoding to
         // continue with the next block.
         gespeichert(w, "", false);
         fest(w);
         festeLiterale(w, "ok");
         festesSymbol(w, 256);
     },
     "ok", true},
    {"NLEN kein Komplement", [](BitSchreiber& w) { gespeichert(w, "hallo", true, 1); }, std::nullopt, false},
    {"gespeicherter Block zu kurz", [](BitSchreiber& w) { gespeichert(w, "hallo", true, 0, 1); }, std::nullopt, false},
    {"gespeicherter Block zu kurz nach Ausgabe",
     [](BitSchreiber& w) {
         gespeichert(w, "ab", false);
         gespeichert(w, "cdef", true, 0, 2);
     },
     "ab", false},
    {"BTYPE 3",
     [](BitSchreiber& w) {
         // Block type 3 is reserved in DEFLATE, so the stream is invalid at its first block.
         w.bits(1, 1);
         w.bits(3, 2);
     },
     std::nullopt, false},
    {"BTYPE 3 nach einem Block",
     [](BitSchreiber& w) {
         gespeichert(w, "vorher", false);
         w.bits(1, 1);
         w.bits(3, 2);
     },
     "vorher", false},
    {"Symbol 286",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "a");
         // Symbols 286 and 287 have fixed codes but no meaning; the lenient form keeps the "a"
         // decoded before them.
         festesSymbol(w, 286);
     },
     "a", false},
    {"Symbol 287",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "a");
         festesSymbol(w, 287);
     },
     "a", false},
    {"Distanzsymbol 30",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "abc");
         festesSymbol(w, 257);
         // Distance symbols 30 and 31 are likewise defined as codes but invalid, and here follow a
         // length-3 symbol.
         w.code(30, 5);
     },
     "abc", false},
    {"Distanzsymbol 31",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "abc");
         festesSymbol(w, 257);
         w.code(31, 5);
     },
     "abc", false},
    {"Distanz weiter als die Ausgabe",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "ab");
         // With only two bytes output, distance 3 reaches before the start, so the copy fails.
         festeKopie(w, 3, 3);
         festesSymbol(w, 256);
     },
     "ab", false},
    {"Distanz gleich der Ausgabe",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "abc");
         // A distance equal to the output size reaches exactly the first byte and is valid.
         festeKopie(w, 3, 3);
         festesSymbol(w, 256);
     },
     "abcabc", true},
    {"Distanz ueber Blockgrenzen",
     [](BitSchreiber& w) {
         gespeichert(w, "xyz", false);
         fest(w);
         // Length 6 at distance 3 reads the stored block's "xyz" and then its own new bytes,
         // giving "xyzxyz" after "xyz".
         festeKopie(w, 6, 3);
         festesSymbol(w, 256);
     },
     "xyzxyzxyz", true},
    {"kein letzter Block",
     [](BitSchreiber& w) {
         // Final flag 0: the stream ends after the block without a final block, which only the
         // lenient form accepts.
         fest(w, false);
         festeLiterale(w, "abc");
         festesSymbol(w, 256);
     },
     "abc", false},
    {"Ende mitten in einem Code",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "abc");
         // In the fixed code, literals 0 to 143 are 8-bit codes starting at 0x30, so this is the
         // code for 'd'; dropping the last byte leaves it incomplete.
         w.code(0x30 + 'd', 8);
         w.daten.pop_back();
     },
     "abc", false},
    {"Ende nach einem Laengensymbol",
     [](BitSchreiber& w) {
         fest(w);
         festeLiterale(w, "abc");
         festesSymbol(w, 284);  // five extra bits follow, but the input ends
     },
     "abc", false},
    {"erstes Codelaengensymbol 16",
     [](BitSchreiber& w) {
         // Apart from the repeat without a previous length a sound block:
         // read as three zeros it would give "a".
         w.bits(1, 1);
         // Block type 2 (dynamic); then 257 literal and length codes, 1 distance code and all 19
         // code length codes, each of length 5. With equal lengths, canonical order gives code
         // length symbol s the code s, so w.code(s, 5) writes symbol s.
         w.bits(2, 2);
         w.bits(0, 5);
         w.bits(0, 5);
         w.bits(15, 4);
         for (int i = 0; i < 19; ++i) w.bits(5, 3);
         // Symbol 16 with 2 extra bits of 0 repeats the previous length 3 times, but there is no
         // previous length yet.
         w.code(16, 5);
         w.bits(0, 2);
         // Starts at 3 because the repeat would have covered symbols 0 to 2.
         for (unsigned s = 3; s < 257; ++s) w.code(s == 'a' || s == 256 ? 1 : 0, 5);
         w.code(1, 5);
         w.code(0, 1);  // 'a'
         w.code(1, 1);  // end of block
     },
     std::nullopt, false},
    {"Codelaengensymbol 16 nach einer Laenge",
     [](BitSchreiber& w) {
         w.bits(1, 1);
         w.bits(2, 2);
         w.bits(0, 5);
         w.bits(0, 5);
         w.bits(15, 4);
         for (int i = 0; i < 19; ++i) w.bits(5, 3);
         // Symbols 0 to 96 get length 0; 'a' is 97.
         for (unsigned s = 0; s < 97; ++s) w.code(0, 5);
         w.code(3, 5);  // 'a'
         // Repeat of 'a''s length 3 for symbols 98 to 100 ('b', 'c', 'd').
         w.code(16, 5);
         w.bits(0, 2);  // 'b', 'c', 'd' as long as 'a'
         for (unsigned s = 101; s < 256; ++s) w.code(0, 5);
         w.code(3, 5);  // end of block
         w.code(1, 5);  // the one distance
         // Five codes of length 3 are numbered canonically in symbol order: 'a' 0, 'b' 1, 'c' 2,
         // 'd' 3 and end-of-block 4, so these codes give "adb".
         w.code(0, 3);  // 'a'
         w.code(3, 3);  // 'd'
         w.code(1, 3);  // 'b'
         w.code(4, 3);  // end of block
     },
     "adb", true},
    {"Wiederholung ueber das Ende der Laengen",
     [](BitSchreiber& w) {
         w.bits(1, 1);
         w.bits(2, 2);
         // With HLIT 0 and HDIST 0 the header announces 257 literal and 1 distance lengths.
         w.bits(0, 5);  // 257 + 1 lengths
         w.bits(0, 5);
         w.bits(15, 4);
         for (int i = 0; i < 19; ++i) w.bits(5, 3);
         w.code(18, 5);
         // Symbol 18 repeats zero 11 plus its 7-bit value times: 11 + 127 = 138.
         w.bits(127, 7);  // 138 zeros
         w.code(18, 5);
         w.bits(109, 7);  // 120 zeros: 258 in all, one too many
         // Padding after the lengths, so the failure cannot come from running out of input.
         for (int i = 0; i < 8; ++i) w.bits(0, 8);
     },
     std::nullopt, false},
    {"288 Literallaengen und 32 Distanzlaengen, die 286 bis 287 und 30 bis 31 ungenutzt",
     [](BitSchreiber& w) {
         // Declares every literal and distance symbol, including the unused 286, 287, 30 and 31,
         // which only matters if they are sent.
         std::vector<std::uint8_t> lit(288, 9), dist(32, 5);
         DynamischerKopf k(w, true, lit, dist);
         for (char c : std::string_view("eins")) k.lit(w, static_cast<unsigned char>(c));
         k.lit(w, 257);  // length 3
         k.dist(w, 3);   // distance 4
         // "eins" followed by a copy of 3 from 4 back adds "ein".
         k.lit(w, 256);
     },
     "einsein", true},
    {"Distanzsymbol 31 eines dynamischen Codes",
     [](BitSchreiber& w) {
         std::vector<std::uint8_t> lit(288, 9), dist(32, 5);
         DynamischerKopf k(w, true, lit, dist);
         k.lit(w, 'x');
         k.lit(w, 257);
         // A declared code for distance symbol 31 does not make it valid.
         k.dist(w, 31);
     },
     "x", false},
    {"Literal 287 eines dynamischen Codes",
     [](BitSchreiber& w) {
         std::vector<std::uint8_t> lit(288, 9), dist(32, 5);
         DynamischerKopf k(w, true, lit, dist);
         k.lit(w, 'x');
         // The same holds for literal and length symbol 287.
         k.lit(w, 287);
     },
     "x", false},
};

TEST(Inflate, StroemeMitFehlernUndGrenzfaellen) {
    for (const auto& f : STROEME) {
        SCOPED_TRACE(f.name);
        BitSchreiber w;
        // Each case writes a fresh stream, so no bits carry over between cases.
        f.schreibe(w);
        const Bytes roh = w.daten;
        std::optional<Bytes> erwartet;
        if (f.flate) erwartet = bytes(*f.flate);
        // Raw DEFLATE only: a first byte that happens to pass as a zlib
        // header would change what is read.
        ASSERT_FALSE(referenz::zlibKopf(roh));
        // The lenient form is checked on the raw stream and, below, on the same stream behind a
        // zlib header, with the same expected result.
        EXPECT_TRUE(gleich(velk::entpackeFlate(roh), erwartet));
        const Bytes z = mitZlibKopf(roh);
        EXPECT_TRUE(gleich(velk::entpackeFlate(z), erwartet));
        // The strict forms must fail on every case not marked vollstaendig, even if the lenient
        // form returns bytes.
        EXPECT_TRUE(gleich(velk::entpackeZlib(z), f.vollstaendig ? erwartet : std::nullopt));
        EXPECT_TRUE(gleich(velk::entpacke(z), f.vollstaendig ? erwartet : std::nullopt));
        // Both the raw and the wrapped stream must also agree with the reference for every entry
        // point.
        EXPECT_TRUE(wieReferenz(roh));
        EXPECT_TRUE(wieReferenz(z));
    }
}

// Codes that no compressor writes but hostile data may: a decoder that
// rejects them, or that fills its tables the usual way, reads other bytes
// than the canonical bit-by-bit walk.
TEST(Inflate, UeberbelegteUndUnvollstaendigeCodes) {
    {
        // 'A' and end-of-block take the two 1-bit codes; 'B' would need code
        // 100 binary of length 2 and can never be read.
        std::vector<std::uint8_t> lit(257, 0), dist(1, 0);
        lit['A'] = 1;
        lit[256] = 1;
        lit['B'] = 2;
        BitSchreiber w;
        DynamischerKopf k(w, true, lit, dist);
        k.lit(w, 'A');
        k.lit(w, 'A');
        k.lit(w, 'A');
        k.lit(w, 256);
        // The strict form still decodes the over-subscribed code, reading 'A' and end-of-block as
        // the canonical walk assigns them.
        EXPECT_TRUE(gleich(velk::entpackeZlib(mitZlibKopf(w.daten)), bytes("AAA")));
        EXPECT_TRUE(wieReferenz(mitZlibKopf(w.daten)));
    }
    {
        // Three codes of one bit: the third (length 3) is never reached, and
        // the code of 2 bits after them would start at 110 binary.
        std::vector<std::uint8_t> lit(259, 0), dist(1, 1);
        lit['x'] = 1;
        lit[256] = 1;
        lit[257] = 1;
        lit[258] = 2;
        BitSchreiber w;
        DynamischerKopf k(w, true, lit, dist);
        k.lit(w, 'x');
        k.lit(w, 'x');
        k.lit(w, 256);
        EXPECT_TRUE(gleich(velk::entpackeZlib(mitZlibKopf(w.daten)), bytes("xx")));
        EXPECT_TRUE(wieReferenz(mitZlibKopf(w.daten)));
    }
    {
        // Incomplete: 00 is 'A', 01 end-of-block, 1... matches nothing of up
        // to 15 bits. The lenient form keeps the bytes before the dead end.
        std::vector<std::uint8_t> lit(257, 0), dist(1, 0);
        lit['A'] = 2;
        lit[256] = 2;
        BitSchreiber w;
        DynamischerKopf k(w, true, lit, dist);
        k.lit(w, 'A');
        k.lit(w, 'A');
        // Thirty-two 1 bits start with a 1, which matches no code, so decoding hits the dead end
        // after "AA".
        w.bits(0xFFFF, 16);
        w.bits(0xFFFF, 16);
        EXPECT_TRUE(gleich(velk::entpackeFlate(w.daten), bytes("AA")));
        EXPECT_FALSE(velk::entpackeZlib(mitZlibKopf(w.daten)).has_value());
        EXPECT_TRUE(wieReferenz(w.daten));
    }
    {
        // No code at all for distances: a block of literals is fine, the
        // first copy fails.
        std::vector<std::uint8_t> lit(258, 0), dist(1, 0);
        // 'k' gets code 0, end-of-block 10 and length symbol 257 gets 11.
        lit['k'] = 1;
        lit[256] = 2;
        lit[257] = 2;
        BitSchreiber w;
        DynamischerKopf k(w, true, lit, dist);
        k.lit(w, 'k');
        k.lit(w, 'k');
        k.lit(w, 257);
        // The zero bits after length symbol 257, which has no extra bits, would be read as the
        // distance, but the distance code is empty.
        w.bits(0, 16);
        w.bits(0, 16);
        EXPECT_TRUE(gleich(velk::entpackeFlate(w.daten), bytes("kk")));
        EXPECT_TRUE(wieReferenz(w.daten));
    }
}

// Codes of 11 to 15 bits lie beyond the lookup table and are read bit by
// bit; they must decode the same, also right at the end of the input.
TEST(Inflate, LangeCodesBisFuenfzehnBits) {
    // One code of each length 1..14 and two of 15: a complete code.
    std::vector<std::uint8_t> lit(257, 0), dist(1, 0);
    const std::string zeichen = "abcdefghijklmnop";
    // 'a' to 'o' get lengths 1 to 15 and end-of-block a second 15; the sum of 2^-length is then
    // exactly 1.
    for (unsigned i = 0; i < 15; ++i) lit[static_cast<unsigned char>(zeichen[i])] = static_cast<std::uint8_t>(i + 1);
    lit[256] = 15;
    for (bool amEnde : {false, true}) {
        BitSchreiber w;
        DynamischerKopf k(w, true, lit, dist);
        std::string erwartet;
        for (unsigned n = 0; n < 200; ++n) {
            // Because 7 and 15 share no factor, n * 7 % 15 cycles through all 15 letters,
            // including the long codes.
            const char c = zeichen[(n * 7) % 15];
            erwartet.push_back(c);
            k.lit(w, static_cast<unsigned char>(c));
        }
        if (amEnde) {
            // 'o' and end-of-block both have 15-bit codes, so the last codes before the end of the
            // input are the longest ones.
            for (char c : std::string_view("ooooo")) k.lit(w, static_cast<unsigned char>(c));
            erwartet += "ooooo";
        }
        k.lit(w, 256);
        EXPECT_TRUE(gleich(velk::entpackeZlib(mitZlibKopf(w.daten)), bytes(erwartet)));
        EXPECT_TRUE(wieReferenz(mitZlibKopf(w.daten)));
    }
}

// A single final fixed block of literals; used as the payload behind gzip and zlib headers.
Bytes festerStrom(std::string_view text) {
    BitSchreiber w;
    fest(w);
    festeLiterale(w, text);
    festesSymbol(w, 256);
    return w.daten;
}

// A gzip header to prepend and whether entpacke must accept the result.
struct GzipFall {
    const char* name;
    Bytes kopf;
    bool ok;
};

TEST(Inflate, GzipKopf) {
    const Bytes roh = festerStrom("gzip-Inhalt");
    const Bytes anhang = {1, 2, 3, 4, 5, 6, 7, 8};  // CRC-32 and size, never checked
    // Header layout: 1F 8B, CM, FLG, four bytes of MTIME, XFL, OS. Flag 0x04 adds an extra field
    // with a two-byte little-endian length, 0x08 a zero-ended name, 0x10 a zero-ended comment and
    // 0x02 a two-byte header CRC, in that order. The case "reservierte Flaggen" shows that
    // reserved flags do not cause rejection.
    const GzipFall faelle[] = {
        {"schlicht", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}, true},
        {"FNAME", {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 'r', '.', 'x', 'm', 'l', 0}, true},
        {"FCOMMENT", {0x1F, 0x8B, 8, 0x10, 0, 0, 0, 0, 0, 3, 'k', 0}, true},
        {"FNAME und FCOMMENT", {0x1F, 0x8B, 8, 0x18, 0, 0, 0, 0, 0, 3, 'n', 0, 'k', 'k', 0}, true},
        {"FEXTRA", {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 3, 0, 'a', 'b', 'c'}, true},
        {"FEXTRA dann FNAME", {0x1F, 0x8B, 8, 0x0C, 0, 0, 0, 0, 0, 3, 1, 0, 0, 'n', 0}, true},
        {"FHCRC", {0x1F, 0x8B, 8, 0x02, 0, 0, 0, 0, 0, 3, 0xAB, 0xCD}, true},
        {"alle Flaggen", {0x1F, 0x8B, 8, 0x1E, 0, 0, 0, 0, 0, 3, 2, 0, 'x', 'y', 'n', 0, 'k', 0, 0xAB, 0xCD}, true},
        {"reservierte Flaggen", {0x1F, 0x8B, 8, 0xE0, 9, 9, 9, 9, 2, 255}, true},
        {"CM nicht 8", {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3}, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Bytes d = f.kopf;
        d.insert(d.end(), roh.begin(), roh.end());
        d.insert(d.end(), anhang.begin(), anhang.end());
        // Only CM 8 decodes; the other cases are also compared with the reference.
        EXPECT_TRUE(gleich(velk::entpacke(d), f.ok ? std::optional(bytes("gzip-Inhalt")) : std::nullopt));
        EXPECT_TRUE(wieReferenz(d));
    }
    {
        // FNAME without its zero byte before the end.
        Bytes d = {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3};
        d.insert(d.end(), 20, 'n');
        EXPECT_FALSE(velk::entpacke(d).has_value());
    }
    {
        // FEXTRA longer than the whole input.
        Bytes d = {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF};
        d.insert(d.end(), roh.begin(), roh.end());
        EXPECT_FALSE(velk::entpacke(d).has_value());
        d[3] = 0x0C;  // and a name to look for beyond the end
        EXPECT_FALSE(velk::entpacke(d).has_value());
        EXPECT_TRUE(wieReferenz(d));
    }
    {
        // 17 bytes are too few for a gzip member, even a decodable one.
        Bytes d = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0x03, 0x00, 0, 0, 0, 0, 0};
        // Ten header bytes, an empty fixed block (03 00) and five more bytes. One byte more, 18 in
        // all, decodes to empty output.
        ASSERT_EQ(d.size(), 17u);
        EXPECT_FALSE(velk::entpacke(d).has_value());
        d.push_back(0);
        EXPECT_TRUE(gleich(velk::entpacke(d), Bytes{}));
    }
}

TEST(Inflate, ZlibKopf) {
    const Bytes roh = festerStrom("zlib-Inhalt");
    const auto inhalt = std::optional(bytes("zlib-Inhalt"));
    {
        // Trailing bytes after the DEFLATE data are not checked as Adler-32.
        Bytes d = mitZlibKopf(roh);
        d.insert(d.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // a wrong Adler-32
        EXPECT_TRUE(gleich(velk::entpacke(d), inhalt));
    }
    // CM 8 with each CINFO value from 0 to 15 in the high nibble.
    for (std::uint8_t cmf : {0x08, 0x18, 0x28, 0x38, 0x48, 0x58, 0x68, 0x78, 0x88, 0xF8}) {
        // Every window size, even the invalid ones: CINFO is not looked at.
        std::uint8_t flg = 0;
        while ((cmf * 256 + flg) % 31 != 0) ++flg;
        Bytes d = {cmf, flg};
        d.insert(d.end(), roh.begin(), roh.end());
        EXPECT_TRUE(gleich(velk::entpacke(d), inhalt)) << int(cmf);
        // One more than a valid FLG can no longer be a multiple of 31; FLG stays at most 31, so
        // the FDICT bit is not set.
        d[1] = static_cast<std::uint8_t>(flg + 1);
        EXPECT_FALSE(velk::entpacke(d).has_value()) << "Pruefsumme " << int(cmf);
        // Flipping the low bit turns CM 8 into 9; FLG is recomputed so only the method is wrong.
        d[0] = static_cast<std::uint8_t>(cmf ^ 0x01);  // CM 9, with a fitting check value
        d[1] = 0;
        while ((d[0] * 256 + d[1]) % 31 != 0) ++d[1];
        EXPECT_FALSE(velk::entpacke(d).has_value());
    }
    {
        // Raw DEFLATE without a header: only the lenient form reads it.
        ASSERT_FALSE(referenz::zlibKopf(roh));
        EXPECT_FALSE(velk::entpacke(roh).has_value());
        EXPECT_FALSE(velk::entpackeZlib(roh).has_value());
        EXPECT_TRUE(gleich(velk::entpackeFlate(roh), inhalt));
    }
    {
        // FDICT: refused as zlib; the lenient form skips the two header bytes
        // and reads the dictionary identifier as DEFLATE data, which here
        // happens to be a stream of its own.
        const Bytes kennung = festerStrom("XY");
        // Four bytes, the size of a zlib dictionary identifier.
        ASSERT_EQ(kennung.size(), 4u);
        // 0x78BB is 31 * 997, a valid check, and FLG 0xBB has the FDICT bit 0x20 set.
        Bytes d = {0x78, 0xBB};
        d.insert(d.end(), kennung.begin(), kennung.end());
        d.insert(d.end(), roh.begin(), roh.end());
        EXPECT_FALSE(velk::entpackeZlib(d).has_value());
        EXPECT_FALSE(velk::entpacke(d).has_value());
        EXPECT_TRUE(gleich(velk::entpackeFlate(d), bytes("XY")));
    }
    // Empty input and incomplete headers fail in both the detecting and the lenient form.
    for (const Bytes& klein : {Bytes{}, Bytes{0x78}, Bytes{0x1F}, Bytes{0x1F, 0x8B}, Bytes{0x78, 0x9C}}) {
        EXPECT_FALSE(velk::entpacke(klein).has_value());
        EXPECT_FALSE(velk::entpackeFlate(klein).has_value());
    }
}

TEST(Inflate, AbbruchImZweitenBlock) {
    BitSchreiber w;
    gespeichert(w, "ABC", false);
    // Byte size of the stored block, so the cut below is made relative to the second block.
    const std::size_t ersterBlock = w.daten.size();
    fest(w);
    festeLiterale(w, "DEFG");
    festesSymbol(w, 256);
    // 3 header bits and two 8-bit literals fit in the first three bytes of
    // the second block; the third literal is cut.
    w.daten.resize(ersterBlock + 3);
    const Bytes z = mitZlibKopf(w.daten);
    // The lenient form returns the stored "ABC" plus the two literals that are whole.
    EXPECT_TRUE(gleich(velk::entpackeFlate(z), bytes("ABCDE")));
    EXPECT_TRUE(gleich(velk::entpackeFlate(w.daten), bytes("ABCDE")));
    EXPECT_FALSE(velk::entpacke(z).has_value());
    EXPECT_FALSE(velk::entpackeZlib(z).has_value());
}

// The cap counts what compressed blocks produce: exactly the cap is fine, one
// byte more fails, and the lenient form then still hands out what it has.
TEST(Inflate, ObergrenzeDerAusgabe) {
    // The cap is 2^28 bytes.
    constexpr std::size_t grenze = velk::ENTPACKT_HOECHSTENS;
    static_assert(grenze == 268435456);
    BitSchreiber w;
    fest(w);
    festeLiterale(w, "a");
    std::size_t n = 1;
    // Copies of 258 at distance 1 repeat the 'a'. Starting from n = 1, they reach n = 268435327,
    // where 129 bytes remain, which the last copy fills to exactly the cap.
    while (grenze - n >= 258) {
        festeKopie(w, 258, 1);
        n += 258;
    }
    festeKopie(w, static_cast<unsigned>(grenze - n), 1);
    // Copies of the writer share the stream up to the cap, so three endings can be tried without
    // rebuilding it.
    BitSchreiber genau = w;
    festesSymbol(genau, 256);
    {
        const auto e = velk::entpackeZlib(mitZlibKopf(genau.daten));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->size(), grenze);
        EXPECT_EQ(e->back(), 'a');
    }
    BitSchreiber literal = w;
    festeLiterale(literal, "b");
    festesSymbol(literal, 256);
    // One literal past the cap makes the strict form fail, while the lenient form returns all
    // grenze + 1 bytes, including that literal.
    EXPECT_FALSE(velk::entpackeZlib(mitZlibKopf(literal.daten)).has_value());
    {
        const auto e = velk::entpackeFlate(literal.daten);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->size(), grenze + 1);
        EXPECT_EQ(e->back(), 'b');
    }
    BitSchreiber kopie = w;
    festeKopie(kopie, 3, 1);
    festesSymbol(kopie, 256);
    // A copy past the cap fails as well.
    EXPECT_FALSE(velk::entpacke(mitZlibKopf(kopie.daten)).has_value());
}

// ---------------------------------------------------------------------------
// Streams of a real compressor.

struct GespeicherterStrom {
    // form selects which entry points must decode the stream (0 only the lenient one, 1 all three,
    // others entpacke); original indexes the expected data. The other values are only printed in
    // traces.
    int form, original, stufe, strategie, fenster, speicher;
    Bytes daten;
};

struct Rundreisedaten {
    std::vector<Bytes> originale;
    std::vector<GespeicherterStrom> stroeme;
};

// The file holds a little-endian u32 count of originals, each a u32 length followed by bytes; then
// a u32 count of streams, each six single bytes, a u32 length and the data. Reads past the end
// give 0, and stueck shortens a piece to what remains, so a missing file gives zero counts that
// the tests' size checks reject.
Rundreisedaten ladeRundreise() {
    std::ifstream f(std::string(VELK_QUELLE) + "/tests/daten/inflate/rundreise.bin", std::ios::binary);
    const Bytes d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    auto u8 = [&]() -> std::uint8_t { return pos < d.size() ? d[pos++] : 0; };
    auto u32 = [&] {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
        return v;
    };
    auto stueck = [&](std::size_t n) {
        n = std::min(n, d.size() - pos);
        Bytes b(d.begin() + static_cast<std::ptrdiff_t>(pos), d.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return b;
    };
    Rundreisedaten r;
    for (std::uint32_t i = 0, n = u32(); i < n; ++i) r.originale.push_back(stueck(u32()));
    for (std::uint32_t i = 0, n = u32(); i < n; ++i) {
        GespeicherterStrom s;
        s.form = u8();
        s.original = u8();
        s.stufe = u8();
        s.strategie = u8();
        s.fenster = u8();
        s.speicher = u8();
        s.daten = stueck(u32());
        r.stroeme.push_back(std::move(s));
    }
    return r;
}

TEST(Inflate, RundreiseMitGespeichertenZlibStroemen) {
    const auto r = ladeRundreise();
    ASSERT_EQ(r.originale.size(), 5u);
    ASSERT_EQ(r.stroeme.size(), 78u);
    for (const auto& s : r.stroeme) {
        SCOPED_TRACE(::testing::Message() << "Form " << s.form << ", Original " << s.original << ", Stufe " << s.stufe
                                          << ", Strategie " << s.strategie << ", Fenster " << s.fenster);
        // at throws on an original index outside the five originals instead of reading past them.
        const auto& soll = r.originale.at(static_cast<std::size_t>(s.original));
        switch (s.form) {
            case 0:
                EXPECT_TRUE(gleich(velk::entpackeFlate(s.daten), soll));
                break;
            case 1:
                EXPECT_TRUE(gleich(velk::entpacke(s.daten), soll));
                EXPECT_TRUE(gleich(velk::entpackeZlib(s.daten), soll));
                EXPECT_TRUE(gleich(velk::entpackeFlate(s.daten), soll));
                break;
            default:
                EXPECT_TRUE(gleich(velk::entpacke(s.daten), soll));
                break;
        }
    }
}

// Decoding into one kept buffer: every stream, in turn and in varying order
// of sizes, gives exactly what the fresh form gives, a stream the fresh form
// refuses leaves the buffer empty, and a buffer large enough is not replaced.
TEST(Inflate, InDenselbenPuffer) {
    const auto r = ladeRundreise();
    ASSERT_FALSE(r.stroeme.empty());
    Bytes puffer;
    // Two rounds, so each stream is decoded into a buffer still holding the output of a
    // differently sized stream.
    for (int runde = 0; runde < 2; ++runde) {
        for (const auto& s : r.stroeme) {
            const auto frisch = velk::entpacke(s.daten);
            // entpackeIn reports success as a bool and must agree with entpacke on every stream.
            const bool ok = velk::entpackeIn(s.daten, puffer);
            ASSERT_EQ(ok, frisch.has_value()) << "Form " << s.form << ", Original " << s.original;
            if (ok) {
                ASSERT_TRUE(puffer == *frisch) << "Form " << s.form << ", Original " << s.original;
            } else {
                ASSERT_TRUE(puffer.empty());
            }
            // A cut stream fails whole, and the buffer holds no half output.
            if (s.daten.size() > 8) {
                // The first half of each stream, as a view without a copy.
                const velk::BytesView halb(s.daten.data(), s.daten.size() / 2);
                EXPECT_EQ(velk::entpackeIn(halb, puffer), velk::entpacke(halb).has_value());
                if (!velk::entpacke(halb)) {
                    EXPECT_TRUE(puffer.empty());
                }
            }
        }
    }
    // With 64 MiB reserved, later successful decodes must reuse the same storage, as the unchanged
    // data pointer shows.
    puffer.reserve(std::size_t{64} << 20);
    const std::uint8_t* vorher = puffer.data();
    for (const auto& s : r.stroeme) {
        if (velk::entpackeIn(s.daten, puffer)) {
            EXPECT_EQ(puffer.data(), vorher);
        }
    }
}

// Broken and truncated streams, random codes and plain noise: the table
// decoder must agree with the bit-by-bit one on every byte it gives.
TEST(Inflate, GleichesErgebnisWieDerBitweiseDecoder) {
    const auto r = ladeRundreise();
    ASSERT_FALSE(r.stroeme.empty());
    // A fixed seed keeps the thousands of random cases reproducible.
    std::mt19937 zufall(20240501);
    // Returns a value from 0 to n - 1; n must not be 0.
    auto zahl = [&](std::uint32_t n) { return static_cast<std::uint32_t>(zufall() % n); };
    int geprueft = 0;

    for (int runde = 0; runde < 3000; ++runde) {
        Bytes d = r.stroeme[zahl(static_cast<std::uint32_t>(r.stroeme.size()))].daten;
        if (d.empty()) continue;
        // Flips between zero and three random bits of a stored stream.
        for (std::uint32_t k = zahl(4); k-- > 0;) d[zahl(static_cast<std::uint32_t>(d.size()))] ^= static_cast<std::uint8_t>(1u << zahl(8));
        // Half the time the stream is also cut to a random length from 0 to its full size.
        if (zahl(2) == 0) d.resize(zahl(static_cast<std::uint32_t>(d.size()) + 1));
        ASSERT_TRUE(wieReferenz(d)) << "veraenderter Strom, Runde " << runde;
        ++geprueft;
    }

    for (int runde = 0; runde < 3000; ++runde) {
        // Random code lengths, mostly few and short so that the following
        // noise decodes for a while, sometimes any length up to 15.
        const unsigned hlit = 257 + zahl(32), hdist = 1 + zahl(32);
        const unsigned haeufigkeit = 1 + zahl(40), laengste = 1 + zahl(15);
        std::vector<std::uint8_t> lit(hlit), dist(hdist);
        // Each literal gets a nonzero length with probability 1 in haeufigkeit, so codes are often
        // sparse, incomplete or over-subscribed.
        for (auto& l : lit) l = zahl(haeufigkeit) == 0 ? static_cast<std::uint8_t>(1 + zahl(laengste)) : 0;
        for (auto& l : dist) l = zahl(3) == 0 ? static_cast<std::uint8_t>(1 + zahl(laengste)) : 0;
        if (zahl(2) == 0) lit[256] = static_cast<std::uint8_t>(1 + zahl(laengste));
        BitSchreiber w;
        // Sometimes a stored block comes first, so the dynamic block starts at an offset that is
        // not zero.
        if (zahl(4) == 0) gespeichert(w, "vor", false);
        DynamischerKopf k(w, zahl(4) != 0, lit, dist);
        // Random bytes after the header are read as codes until something fails or ends.
        for (std::uint32_t n = zahl(300); n-- > 0;) w.bits(zufall(), 8);
        ASSERT_TRUE(wieReferenz(w.daten)) << "Zufallscode, Runde " << runde;
        ASSERT_TRUE(wieReferenz(mitZlibKopf(w.daten))) << "Zufallscode, Runde " << runde;
        ++geprueft;
    }

    for (int runde = 0; runde < 3000; ++runde) {
        Bytes d(zahl(80));
        for (auto& b : d) b = static_cast<std::uint8_t>(zufall());
        if (runde % 3 == 0 && d.size() >= 2) {
            // 0x789C is a valid zlib header (31 * 996), so a third of the noise also goes past the
            // header check.
            d[0] = 0x78;
            d[1] = 0x9C;
        }
        ASSERT_TRUE(wieReferenz(d)) << "Rauschen, Runde " << runde;
        ++geprueft;
    }
    // The first section skips empty streams, so the total is checked only as above 8000.
    EXPECT_GT(geprueft, 8000);
}

#ifdef VELK_TEST_ZLIB

Bytes packeMitZlib(const Bytes& daten, int stufe, int strategie, int fensterBits, int speicher, int spuelen) {
    z_stream z{};
    // With zlib's deflateInit2, a negative window size writes raw DEFLATE, 8 to 15 writes zlib,
    // and adding 16 writes gzip.
    EXPECT_EQ(deflateInit2(&z, stufe, Z_DEFLATED, fensterBits, speicher, strategie), Z_OK);
    // deflateBound plus a margin, so that one output buffer holds the whole stream even with flush
    // blocks.
    Bytes aus(deflateBound(&z, static_cast<uLong>(daten.size())) + 1024 + daten.size() / 50);
    z.next_out = aus.data();
    z.avail_out = static_cast<uInt>(aus.size());
    // With a flush mode, the input goes in slices with a flush after each:
    // empty stored blocks and restarts of the block sequence.
    const std::size_t stueck = spuelen == Z_NO_FLUSH ? daten.size() + 1 : 997;
    for (std::size_t pos = 0; pos < daten.size(); pos += stueck) {
        z.next_in = const_cast<Bytef*>(daten.data() + pos);
        z.avail_in = static_cast<uInt>(std::min(stueck, daten.size() - pos));
        EXPECT_EQ(deflate(&z, spuelen), Z_OK);
    }
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer is cut to what deflate wrote.
    aus.resize(z.total_out);
    deflateEnd(&z);
    return aus;
}

std::vector<Bytes> testdaten() {
    // A fixed seed gives the same inputs on every run.
    std::mt19937 zufall(99);
    std::vector<Bytes> d;
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<Rechnung>\n";
        // XML-like text of about 90000 bytes with repetitive tags and random numbers.
        for (int i = 0; xml.size() < 90000; ++i) {
            xml += "  <Position nr=\"" + std::to_string(i) + "\"><Menge>" + std::to_string(zufall() % 1000) +
                   "</Menge><Preis waehrung=\"EUR\">" + std::to_string(zufall() % 100000) + "</Preis></Position>\n";
        }
        d.push_back(bytes(xml));
    }
    {
        Bytes pdf;
        // About 70000 bytes mixing text operators, runs of one byte and random bytes.
        while (pdf.size() < 70000) {
            switch (zufall() % 3) {
                case 0: {
                    const std::string op = std::to_string(zufall() % 600) + " " + std::to_string(zufall() % 800) + " Td\n";
                    pdf.insert(pdf.end(), op.begin(), op.end());
                    break;
                }
                case 1:
                    pdf.insert(pdf.end(), 1 + zufall() % 400, static_cast<std::uint8_t>(zufall()));
                    break;
                default:
                    for (unsigned i = zufall() % 200; i-- > 0;) pdf.push_back(static_cast<std::uint8_t>(zufall()));
            }
        }
        d.push_back(pdf);
    }
    {
        Bytes rauschen(40000);
        for (auto& b : rauschen) b = static_cast<std::uint8_t>(zufall());
        d.push_back(rauschen);
    }
    // Empty input, a single byte and 100000 zeros for the edge cases of block and run coding.
    d.push_back(Bytes{});
    d.push_back(Bytes{'x'});
    d.push_back(Bytes(100000, 0));
    return d;
}

// Every level and strategy of zlib, in the raw, zlib and gzip forms, with
// small windows and small memory (many short blocks) and with flushes.
TEST(Inflate, RundreiseMitZlib) {
    int geprueft = 0;
    for (const Bytes& daten : testdaten()) {
        for (int stufe = 0; stufe <= 9; ++stufe) {
            for (int strategie : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                for (int form = 0; form < 3; ++form) {
                    // -15 writes raw DEFLATE, 15 zlib and 31 gzip.
                    const int fenster = form == 0 ? -15 : form == 1 ? 15 : 31;
                    const Bytes z = packeMitZlib(daten, stufe, strategie, fenster, 8, Z_NO_FLUSH);
                    SCOPED_TRACE(::testing::Message() << "Groesse " << daten.size() << ", Stufe " << stufe
                                                      << ", Strategie " << strategie << ", Form " << form);
                    if (form == 0) {
                        // Raw output only goes to the lenient form; zlib output also goes to
                        // entpacke and entpackeFlate, and gzip output only to entpacke.
                        ASSERT_TRUE(gleich(velk::entpackeFlate(z), daten));
                    } else {
                        ASSERT_TRUE(gleich(velk::entpacke(z), daten));
                        if (form == 1) {
                            ASSERT_TRUE(gleich(velk::entpackeFlate(z), daten));
                        }
                    }
                    ++geprueft;
                }
            }
        }
        for (int fensterBits = 9; fensterBits <= 15; ++fensterBits) {
            for (int speicher : {1, 5, 9}) {
                for (int spuelen : {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH}) {
                    const Bytes z = packeMitZlib(daten, 9, Z_DEFAULT_STRATEGY, fensterBits, speicher, spuelen);
                    ASSERT_TRUE(gleich(velk::entpackeZlib(z), daten))
                        << "Fenster " << fensterBits << ", Speicher " << speicher << ", Spuelen " << spuelen;
                    ++geprueft;
                }
            }
        }
    }
    // Six inputs, each with 10 levels times 5 strategies times 3 forms (150) plus 7 window sizes
    // times 3 memory levels times 4 flush modes (84).
    EXPECT_EQ(geprueft, 6 * (150 + 84));
}

#endif

}  // namespace
