// Unicode helpers shared by the whole plug-in: UTF-8 validation and lossy
// decoding, UTF-16 conversion, the White_Space property, general categories
// and full case mapping. The character data comes from the generated
// unicode_tabellen.inc (tools/unicode/erzeuge_tabellen.py).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

// Decodes UTF-8 and replaces every maximal invalid subpart by U+FFFD, so the
// result is always valid UTF-8.
std::string utf8Ersetzt(std::string_view bytes);

// The bytes up to the first NUL, decoded as utf8Ersetzt does.
std::string textAusBytes(std::string_view bytes);

bool istGueltigesUtf8(std::string_view bytes);

// Invalid UTF-8 becomes U+FFFD.
std::u16string utf16AusUtf8(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string utf8AusUtf16(std::u16string_view utf16);
// The same into a string the caller prepared (e.g. reserved on huge pages),
// whose storage is kept when it is large enough; its old content is replaced.
void utf16AusUtf8(std::string_view utf8, std::u16string& ziel);
void utf8AusUtf16(std::u16string_view utf16, std::string& ziel);
// UTF-16 given as bytes in big- or little-endian order; an unpaired surrogate
// and an odd last byte become U+FFFD.
std::string utf8AusUtf16Bytes(std::string_view bytes, bool grossEndian);

// Unicode White_Space, line breaks included.
bool istWeissraum(char32_t c);

// The text without leading and trailing White_Space.
std::string_view ohneWeissraum(std::string_view utf8);
// The position of the first character at or after pos that is not
// White_Space (the text's size when there is none).
std::size_t nachWeissraum(std::string_view utf8, std::size_t pos);

// Appends the UTF-8 form of one code point (surrogates and values beyond
// U+10FFFF become U+FFFD).
void haengeUtf8An(std::string& ziel, char32_t c);

// The UTF-8 of a scalar value (no surrogate, at most U+10FFFF) at `ziel`, which
// has room for four bytes; gives the number of bytes written.
inline std::size_t schreibeUtf8(char* ziel, char32_t c) {
    if (c < 0x80) {
        ziel[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        ziel[0] = static_cast<char>(0xC0 | (c >> 6));
        ziel[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        ziel[0] = static_cast<char>(0xE0 | (c >> 12));
        ziel[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        ziel[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    ziel[0] = static_cast<char>(0xF0 | (c >> 18));
    ziel[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    ziel[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    ziel[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Reads one code point at pos and advances pos past it; an invalid sequence
// yields U+FFFD and advances past its maximal subpart (at least one byte).
char32_t naechstesZeichen(std::string_view utf8, std::size_t& pos);

// The version of the Unicode Character Database the tables were built from.
const char* unicodeVersion();

// General category (UnicodeData.txt), in the order of the standard's table.
enum class Kategorie : std::uint8_t {
    Lu, Ll, Lt, Lm, Lo,          // letters
    Mn, Mc, Me,                  // marks
    Nd, Nl, No,                  // numbers
    Pc, Pd, Ps, Pe, Pi, Pf, Po,  // punctuation
    Sm, Sc, Sk, So,              // symbols
    Zs, Zl, Zp,                  // separators
    Cc, Cf, Cs, Co, Cn,          // other; Cn also for values beyond U+10FFFF
};

Kategorie allgemeineKategorie(char32_t c);

bool istBuchstabe(char32_t c);      // Lu, Ll, Lt, Lm, Lo
bool istMarke(char32_t c);          // Mn, Mc, Me
bool istDezimalziffer(char32_t c);  // Nd
bool istLeerzeichen(char32_t c);    // Zs, the space separators

// The derived property Alphabetic (letters, letter numbers such as Roman
// numerals, and the marks that are part of a script's letters).
bool istAlphabetisch(char32_t c);
// Numeric_Type other than None: decimal digits, other digits such as
// superscripts, and numeric characters such as fractions or CJK numerals.
bool istNumerisch(char32_t c);

// Full case mapping of every character, SpecialCasing included (ß becomes
// SS, İ becomes i followed by U+0307). The mapping is context-free: the
// conditional rules (final sigma, Lithuanian, Turkish, Azeri) never apply,
// so equal characters always map equally. Invalid UTF-8 becomes U+FFFD.
std::string inKleinbuchstaben(std::string_view utf8);
std::string inGrossbuchstaben(std::string_view utf8);

// The same for one code point, appended as UTF-8.
void haengeKleinAn(std::string& ziel, char32_t c);
void haengeGrossAn(std::string& ziel, char32_t c);

}  // namespace velk
