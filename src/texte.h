// Reading number texts, trimming horizontal blanks and counting characters the
// way a person counts them. Nothing here depends on the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// A strict number text: an optional sign, then a decimal number (digits with an
// optional point and further digits, or a point and digits, optionally followed
// by an exponent) or one of the words inf, infinity, nan in any letter case.
// Decimal commas, blanks, grouping and hexadecimal forms give none. The value
// is the double nearest to the decimal value; an exponent beyond the range
// gives infinity or zero.
std::optional<double> zahlAusText(std::string_view text);

// An optional single sign and one or more ASCII digits that fit into 64 bits.
std::optional<std::int64_t> ganzzahlAusText(std::string_view text);

// The decimal digits without leading zeros, "-" before a negative value.
std::string ganzzahlText(std::int64_t wert);

// The texts one after the other, the separator between each two.
std::string verbunden(const std::vector<std::string>& teile, std::string_view trenner);

// The non-empty lines of a host text, split at CR and at LF.
std::vector<std::string_view> nichtleereZeilen(std::string_view text);

// The host's path prefixes are ASCII; no other character lower-cases into
// one of them, so an ASCII comparison decides as full lower-casing would.
bool beginntOhneGrossKlein(std::string_view text, std::string_view praefix);

// The text without tabs and space separators at both ends; line breaks stay.
std::string_view ohneLeerraum(std::string_view text);

// The characters of a text for length limits: combining marks, the zero-width
// joiner and variation selectors add nothing after the first character, and a
// CR LF pair counts once.
std::size_t zeichenAnzahl(std::string_view text);

}  // namespace velk
