// The one conversion of a decimal text into a double, the same on every C++
// library: std::from_chars where the library has it for double, otherwise
// strtod_l in a "C" locale of its own (Apple's library before macOS 26, LLVM's
// libc++ before version 20). Both give the correctly rounded value.
#pragma once

#include <string_view>

// The build checks whether std::from_chars for double compiles and links with
// the compiler, library and deployment target in use and says so here; without
// that answer only LLVM's libc++ is taken to lack it.
#ifndef VELK_FROM_CHARS_DOUBLE
#if defined(_LIBCPP_VERSION)
#define VELK_FROM_CHARS_DOUBLE 0
#else
#define VELK_FROM_CHARS_DOUBLE 1
#endif
#endif

// strtod_l and newlocale are POSIX; the Windows build has from_chars.
#if defined(_WIN32)
#define VELK_STRTOD_L 0
#else
#define VELK_STRTOD_L 1
#endif

#if !VELK_FROM_CHARS_DOUBLE && !VELK_STRTOD_L
#error "Weder std::from_chars für double noch strtod_l: keine Umwandlung von Dezimalzahlen"
#endif

namespace velk {

struct Dezimalwert {
    enum class Art {
        zahl,       // wert is the double nearest to the text
        zuGross,    // beyond the largest finite double; wert is infinity with the text's sign
        zuKlein,    // not zero, but nearer to zero than to the smallest subnormal; wert is zero with the sign
        ungueltig,  // not in the grammar; wert is 0
    };
    Art art = Art::ungueltig;
    double wert = 0;
};

// The whole text as an optional "-", digits with at most one point and at
// least one digit, and optionally "e" or "E", an optional sign and digits.
// Anything else is ungueltig: a "+" in front, blanks, a decimal comma, an "e"
// without digits, hexadecimal forms, inf and nan. Subnormal values are values.
Dezimalwert dezimalWert(std::string_view text);

// The two roads behind dezimalWert, each where the platform has it, so that
// the tests can hold them against each other.
#if VELK_FROM_CHARS_DOUBLE
Dezimalwert dezimalWertUeberFromChars(std::string_view text);
#endif
#if VELK_STRTOD_L
Dezimalwert dezimalWertUeberStrtod(std::string_view text);
#endif

}  // namespace velk
