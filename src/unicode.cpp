/*
 * Decodes UTF-8 one code point at a time with naechstesZeichen, which validation, lossy
 * re-encoding, the UTF-16 conversions, White_Space trimming and case mapping all build on. Faulty
 * input never stops a routine: it becomes U+FFFD, and haengeUtf8An turns surrogates and values
 * past U+10FFFF into U+FFFD before encoding. Properties come from a three-stage lookup into the
 * generated tables. Case mapping first looks for a multi-character special entry, then for a run
 * of single-character offsets found by binary search. ASCII takes shortcuts before any decoding.
 */
#include "unicode.h"

#include <cstring>

namespace velk {

namespace {

// The value every decoding fault yields, so istGueltigesUtf8 must tell it apart from a literal
// U+FFFD in the input.
constexpr char32_t ERSATZ = 0xFFFD;

}  // namespace

// Needs pos < s.size(); every caller here checks that before the call.
char32_t naechstesZeichen(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // Length of the sequence and the allowed range of its second byte; the
    // remaining bytes are always 80..BF.
    int laenge = 0;
    // The narrowed second-byte ranges refuse overlong forms (E0, F0), surrogates (ED) and values
    // past U+10FFFF (F4): E0 80 80 fails because 80 is below A0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        laenge = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        laenge = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        laenge = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, the overlong leads C0 and C1, and F5..FF each give one U+FFFD for a
        // single byte.
        ++pos;
        return ERSATZ;
    }
    // Keeps the payload bits of the lead byte: for C3 A9, c = C3 & 1F = 3, then (3 << 6) | 29 =
    // U+00E9.
    char32_t c = b0 & (0x7F >> laenge);
    std::size_t i = pos + 1;
    for (int k = 1; k < laenge; ++k, ++i) {
        // A sequence cut off by the end of the text gives one U+FFFD and leaves pos at the end.
        if (i >= s.size()) {
            pos = i;
            return ERSATZ;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        const unsigned char l = (k == 1) ? lo : 0x80;
        const unsigned char h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) {
            pos = i;  // the offending byte starts the next sequence
            return ERSATZ;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos = i;
    return c;
}

void haengeUtf8An(std::string& z, char32_t c) {
    // Keeps the precondition of schreibeUtf8, which has no such check.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = ERSATZ;
    char puffer[4];
    z.append(puffer, schreibeUtf8(puffer, c));
}

bool istGueltigesUtf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Runs of ASCII, the bulk of every JSON or XML text, eight bytes at a time.
        while (s.size() - pos >= 8) {
            std::uint64_t acht;
            std::memcpy(&acht, s.data() + pos, 8);
            // A set top bit in any of the eight bytes ends the fast run; the rest is checked one
            // byte at a time.
            if (acht & 0x8080808080808080ULL) break;
            pos += 8;
        }
        if (pos >= s.size()) break;
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t vorher = pos;
        const char32_t c = naechstesZeichen(s, pos);
        // A literal U+FFFD is three bytes long; a replaced fault never is.
        if (c == ERSATZ && pos - vorher != 3) return false;
        // A four-byte lead with two good continuation bytes, then a bad byte or the end, also
        // advances three bytes, so only the exact bytes EF BF BD count as a real U+FFFD.
        if (c == ERSATZ && s.substr(vorher, 3) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

std::string utf8Ersetzt(std::string_view s) {
    std::string z;
    z.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            z.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        haengeUtf8An(z, naechstesZeichen(s, pos));
    }
    return z;
}

std::string textAusBytes(std::string_view bytes) {
    // Everything from the first NUL on is dropped before decoding.
    const auto nul = bytes.find('\0');
    return utf8Ersetzt(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
}

// Both conversions run over whole documents (every text result passes the
// host as UTF-16): a first pass counts, so that the result is allocated once
// at its exact size, and ASCII, most of any invoice, is taken without
// decoding.
std::u16string utf16AusUtf8(std::string_view s) {
    std::u16string z;
    utf16AusUtf8(s, z);
    return z;
}

void utf16AusUtf8(std::string_view s, std::u16string& z) {
    // The first pass counts UTF-16 units only: one per BMP character and per U+FFFD, two per
    // character from U+10000 on.
    std::size_t einheiten = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++einheiten;
            ++pos;
        } else {
            einheiten += naechstesZeichen(s, pos) >= 0x10000 ? 2 : 1;
        }
    }
    z.resize(einheiten);
    char16_t* ziel = z.data();
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            *ziel++ = static_cast<char16_t>(b);
            ++pos;
            continue;
        }
        const char32_t c = naechstesZeichen(s, pos);
        // Surrogate pair: U+1F600 gives D800 + (F600 >> 10) = D83D and DC00 + (F600 & 3FF) = DE00.
        if (c >= 0x10000) {
            *ziel++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *ziel++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *ziel++ = static_cast<char16_t>(c);
        }
    }
    // Both passes decode alike, so the written count equals the counted one.
    z.resize(static_cast<std::size_t>(ziel - z.data()));
}

std::string utf8AusUtf16(std::u16string_view s) {
    std::string z;
    utf8AusUtf16(s, z);
    return z;
}

void utf8AusUtf16(std::u16string_view s, std::string& z) {
    std::size_t bytes = 0;
    // Mirrors the second loop: a lone surrogate is counted as the three bytes of U+FFFD.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // the rest of the BMP, and a lone surrogate as U+FFFD
        }
    }
    z.resize(bytes);
    char* ziel = z.data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *ziel++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 10000 + (3D << 10) + 200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        ziel += schreibeUtf8(ziel, c);
    }
    z.resize(static_cast<std::size_t>(ziel - z.data()));
}

std::string utf8AusUtf16Bytes(std::string_view b, bool grossEndian) {
    std::u16string einheiten;
    einheiten.reserve(b.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < b.size(); i += 2) {
        const auto hoch = static_cast<std::uint8_t>(b[grossEndian ? i : i + 1]);
        const auto tief = static_cast<std::uint8_t>(b[grossEndian ? i + 1 : i]);
        einheiten.push_back(static_cast<char16_t>(hoch << 8 | tief));
    }
    // An odd last byte forms no unit and becomes U+FFFD.
    if (i < b.size()) einheiten.push_back(u'\uFFFD');
    return utf8AusUtf16(einheiten);
}

bool istWeissraum(char32_t c) {
    // The White_Space property of the Unicode Character Database (PropList.txt).
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The run U+2000..U+200A holds the remaining space characters of the property.
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::size_t nachWeissraum(std::string_view s, std::size_t pos) {
    while (pos < s.size()) {
        // Decodes on a copy, so pos moves only past characters that are White_Space.
        std::size_t weiter = pos;
        if (!istWeissraum(naechstesZeichen(s, weiter))) break;
        pos = weiter;
    }
    return pos;
}

std::string_view ohneWeissraum(std::string_view s) {
    const std::size_t anfang = nachWeissraum(s, 0);
    // ende follows the end of the last character that is not White_Space; text that is all
    // White_Space gives an empty view.
    std::size_t ende = anfang, pos = anfang;
    while (pos < s.size()) {
        const char32_t c = naechstesZeichen(s, pos);
        if (!istWeissraum(c)) ende = pos;
    }
    return s.substr(anfang, ende - anfang);
}

// ---------------------------------------------------------------------------
// Character properties and case mapping from the generated tables

namespace {

// A run of code points from anfang, schritt apart, anzahl of them, each mapped by adding delta.
struct FallLauf {
    char32_t anfang;
    std::uint16_t anzahl;
    std::int32_t delta;
    std::uint8_t schritt;
};

// A mapping to several code points; only the first laenge of ziel are used.
struct FallSonder {
    char32_t zeichen;
    std::uint8_t laenge;
    char32_t ziel[3];
};

#include "unicode_tabellen.inc"

// Three-stage lookup: the high bits pick a row, the middle bits a block within it, the low bits
// the byte in that block, which holds the category and the flag bits.
std::uint8_t eigenschaft(char32_t c) {
    if (c > 0x10FFFF) return static_cast<std::uint8_t>(Kategorie::Cn);
    constexpr unsigned a = EIGENSCHAFT_BLOCK_BITS, b = EIGENSCHAFT_ZEILE_BITS;
    const std::size_t zeile = EIGENSCHAFT_STUFE1[c >> (a + b)];
    const std::size_t block = EIGENSCHAFT_STUFE2[(zeile << b) | ((c >> a) & ((1u << b) - 1))];
    return EIGENSCHAFT_BLOECKE[(block << a) | (c & ((1u << a) - 1))];
}

template <std::size_t N>
char32_t einfacheAbbildung(const FallLauf (&laeufe)[N], char32_t c) {
    // The last run that starts at or before c; runs never overlap.
    std::size_t lo = 0, hi = N;
    while (lo < hi) {
        const std::size_t mitte = lo + (hi - lo) / 2;
        if (laeufe[mitte].anfang <= c) lo = mitte + 1;
        else hi = mitte;
    }
    // lo == 0 means c lies before the first run and maps to itself.
    if (lo == 0) return c;
    const FallLauf& l = laeufe[lo - 1];
    const char32_t abstand = c - l.anfang;
    // For a run from 0x100 with schritt 2 and anzahl 3, 0x104 maps (4 / 2 = 2 < 3); 0x105 is off
    // the step and 0x106 past the run, so both stay unchanged.
    if (abstand % l.schritt != 0 || abstand / l.schritt >= l.anzahl) return c;
    // The sum is taken in 64 bits because delta may be negative.
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + l.delta);
}

template <std::size_t N>
const FallSonder* sonderfall(const FallSonder (&liste)[N], char32_t c) {
    // Lower bound on zeichen, which needs the list sorted by it; only an exact match counts.
    std::size_t lo = 0, hi = N;
    while (lo < hi) {
        const std::size_t mitte = lo + (hi - lo) / 2;
        if (liste[mitte].zeichen < c) lo = mitte + 1;
        else hi = mitte;
    }
    return (lo < N && liste[lo].zeichen == c) ? &liste[lo] : nullptr;
}

template <std::size_t NL, std::size_t NS>
void haengeAbbildungAn(std::string& ziel, char32_t c, const FallLauf (&laeufe)[NL], const FallSonder (&sonder)[NS]) {
    // A special entry is chosen over any run that covers the same code point.
    if (const FallSonder* s = sonderfall(sonder, c)) {
        for (std::uint8_t i = 0; i < s->laenge; ++i) haengeUtf8An(ziel, s->ziel[i]);
        return;
    }
    haengeUtf8An(ziel, einfacheAbbildung(laeufe, c));
}

}  // namespace

const char* unicodeVersion() { return UNICODE_VERSION; }

Kategorie allgemeineKategorie(char32_t c) {
    return static_cast<Kategorie>(eigenschaft(c) & KATEGORIE_MASKE);
}

// Relies on the enum order: the five letter categories come first.
bool istBuchstabe(char32_t c) { return allgemeineKategorie(c) <= Kategorie::Lo; }

bool istMarke(char32_t c) {
    const Kategorie k = allgemeineKategorie(c);
    // Mn, Mc and Me stand next to each other in the enum.
    return k >= Kategorie::Mn && k <= Kategorie::Me;
}

bool istDezimalziffer(char32_t c) { return allgemeineKategorie(c) == Kategorie::Nd; }

bool istLeerzeichen(char32_t c) { return allgemeineKategorie(c) == Kategorie::Zs; }

bool istAlphabetisch(char32_t c) { return (eigenschaft(c) & BIT_ALPHABETISCH) != 0; }

bool istNumerisch(char32_t c) { return (eigenschaft(c) & BIT_NUMERISCH) != 0; }

void haengeKleinAn(std::string& ziel, char32_t c) {
    // ASCII maps to ASCII, so the table lookup is skipped.
    if (c < 0x80) {
        ziel.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    haengeAbbildungAn(ziel, c, KLEIN_LAEUFE, KLEIN_SONDER);
}

void haengeGrossAn(std::string& ziel, char32_t c) {
    if (c < 0x80) {
        ziel.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        return;
    }
    haengeAbbildungAn(ziel, c, GROSS_LAEUFE, GROSS_SONDER);
}

std::string inKleinbuchstaben(std::string_view s) {
    std::string z;
    // Only a first guess: full mapping can lengthen the text (ß becomes SS) or change byte counts.
    z.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) haengeKleinAn(z, naechstesZeichen(s, pos));
    return z;
}

std::string inGrossbuchstaben(std::string_view s) {
    std::string z;
    z.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) haengeGrossAn(z, naechstesZeichen(s, pos));
    return z;
}

}  // namespace velk
