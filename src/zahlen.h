// Rounding of amounts and the amount text of messages.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// x rounded to n decimals, halves away from zero. A value within 0.000001 of a
// tie is decided by its digits written with nine decimals, so that 1.005 (as a
// double just below the tie) still rounds to 1.01 the way a person expects.
// Infinity and NaN come back unchanged; a zero from the tie rule is +0.
double runde(double x, unsigned n);

// x with exactly two decimals and a decimal comma, correctly rounded from the
// exact value of the double (an exact tie goes to the even digit), "-" before
// negative values, no grouping: 1234.5 gives "1234,50".
std::string betragText(double x);

// x cut towards zero into 64 bits, NaN as 0, beyond the range saturated.
std::int64_t ganzzahlGekappt(double x);

}  // namespace velk
