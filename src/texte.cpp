/*
 * Converts text to numbers and back and provides small text helpers, some of which work on UTF-8
 * character by character where whitespace and length matter. zahlAusText handles the sign and the
 * infinity and NaN words itself and leaves the digits to dezimalWert; ganzzahlAusText parses
 * 64-bit integers with exact overflow detection. ohneLeerraum and zeichenAnzahl decode through
 * naechstesZeichen, the other helpers work on bytes.
 */
#include "texte.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "dezimal.h"
#include "unicode.h"

namespace velk {

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// ASCII only; other bytes, including those of UTF-8 sequences, pass unchanged.
char klein(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Only text is lowered, so wort must be given in lowercase: "INF" matches "inf".
bool istWortOhneFall(std::string_view text, std::string_view wort) {
    if (text.size() != wort.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (klein(text[i]) != wort[i]) return false;
    return true;
}

}  // namespace

std::optional<double> zahlAusText(std::string_view s) {
    std::size_t pos = 0;
    bool negativ = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negativ = s[pos] == '-';
        ++pos;
    }
    const std::string_view rest = s.substr(pos);
    if (istWortOhneFall(rest, "inf") || istWortOhneFall(rest, "infinity"))
        return negativ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (istWortOhneFall(rest, "nan")) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // copysign keeps "-nan" apart from "nan" by its sign bit.
        return negativ ? std::copysign(nan, -1.0) : nan;
    }

    // One sign only: the conversion would take a second "-" as the number's own.
    if (!rest.empty() && rest.front() == '-') return std::nullopt;
    // Beyond the range the conversion gives infinity or zero, as wanted here.
    const Dezimalwert d = dezimalWert(rest);
    if (d.art == Dezimalwert::Art::ungueltig) return std::nullopt;
    return negativ ? -d.wert : d.wert;
}

std::optional<std::int64_t> ganzzahlAusText(std::string_view s) {
    std::size_t pos = 0;
    bool negativ = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negativ = s[pos] == '-';
        ++pos;
    }
    // A lone sign or an empty text is no number; spaces or any other non-digit anywhere also fail.
    if (pos == s.size()) return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t wert = 0;
    for (; pos < s.size(); ++pos) {
        if (!istZiffer(s[pos])) return std::nullopt;
        const int ziffer = s[pos] - '0';
        // Rejects the digit when wert*10 - ziffer would fall below the minimum; integer division
        // truncates toward zero, which rounds this negative bound up as the test needs.
        if (wert < (min + ziffer) / 10) return std::nullopt;
        wert = wert * 10 - ziffer;
    }
    if (!negativ) {
        // The minimum has no positive counterpart, so "9223372036854775808" fails while
        // "-9223372036854775808" parses.
        if (wert == min) return std::nullopt;
        return -wert;
    }
    return wert;
}

std::string ganzzahlText(std::int64_t wert) {
    // 24 bytes hold the longest value, a sign and 19 digits; to_chars writes no terminator, so the
    // string is built from the written range.
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, wert);
    return std::string(puffer, r.ptr);
}

namespace {

bool istLeerraum(char32_t c) {
    // Tab plus the Unicode space separators; CR, LF and other line breaks do not count as
    // whitespace here.
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string verbunden(const std::vector<std::string>& teile, std::string_view trenner) {
    std::string s;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        if (i > 0) s += trenner;
        s += teile[i];
    }
    return s;
}

// CR and LF each end a line, and empty pieces are dropped, so CRLF yields no empty line; the views
// point into text.
std::vector<std::string_view> nichtleereZeilen(std::string_view text) {
    std::vector<std::string_view> z;
    std::size_t anfang = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > anfang) z.push_back(text.substr(anfang, i - anfang));
            anfang = i + 1;
        }
    }
    return z;
}

// Only the text side is lowered, ASCII only, so praefix must be lowercase.
bool beginntOhneGrossKlein(std::string_view text, std::string_view praefix) {
    if (text.size() < praefix.size()) return false;
    for (std::size_t i = 0; i < praefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != praefix[i]) return false;
    }
    return true;
}

std::string_view ohneLeerraum(std::string_view text) {
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        std::size_t pos = anfang;
        if (!istLeerraum(naechstesZeichen(text, pos))) break;
        anfang = pos;
    }
    // From the end: find the start of each trailing character by walking back
    // over continuation bytes, then decode it forwards.
    std::size_t ende = text.size();
    while (ende > anfang) {
        std::size_t start = ende - 1;
        while (start > anfang && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && ende - start < 4) --start;
        std::size_t pos = start;
        const char32_t c = naechstesZeichen(text, pos);
        // A decode that does not end exactly at ende means a malformed tail, and trimming stops
        // there.
        if (pos != ende || !istLeerraum(c)) break;
        ende = start;
    }
    return text.substr(anfang, ende - anfang);
}

std::size_t zeichenAnzahl(std::string_view text) {
    std::size_t anzahl = 0;
    bool nachCr = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = naechstesZeichen(text, pos);
        // Combining marks, the zero-width joiner and variation selectors attach to the previous
        // character and add nothing, except that one at the very start counts as one character.
        const bool haengtAn = (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
                              (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
                              (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
        if (haengtAn) {
            if (anzahl == 0) anzahl = 1;
        } else if (!(c == '\n' && nachCr)) {
            ++anzahl;
        }
        nachCr = c == '\r';
    }
    return anzahl;
}

}  // namespace velk
