#include "dezimal.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#if VELK_FROM_CHARS_DOUBLE
#include <charconv>
#include <system_error>
#endif

#if VELK_STRTOD_L
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string>
// Apple's and the BSDs' C libraries declare the _l functions here, after the
// standard headers they extend; glibc has none such.
#if __has_include(<xlocale.h>)
#include <xlocale.h>
#endif
#endif

namespace velk {

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

struct Form {
    bool gueltig = false;
    bool negativ = false;
    bool nichtNull = false;
    // The decimal exponent of the first non-zero digit: above zero only for
    // values beyond 10, far below zero for those that underflow.
    std::int64_t ersteStelle = 0;
};

// Exponent texts are read saturated, far beyond any length a text can have,
// so that huge exponents cannot overflow.
constexpr std::int64_t GRENZE = 1'000'000'000'000'000;

// The grammar is checked here and not left to the library: strtod takes
// leading blanks, "+", hexadecimal forms, inf and nan, and stops anywhere.
Form form(std::string_view s) {
    Form f;
    std::size_t pos = 0;
    if (pos < s.size() && s[pos] == '-') {
        f.negativ = true;
        ++pos;
    }
    const std::size_t ganzAnfang = pos;
    while (pos < s.size() && istZiffer(s[pos])) ++pos;
    const std::size_t ganzEnde = pos;
    std::size_t bruchAnfang = pos, bruchEnde = pos;
    if (pos < s.size() && s[pos] == '.') {
        bruchAnfang = ++pos;
        while (pos < s.size() && istZiffer(s[pos])) ++pos;
        bruchEnde = pos;
    }
    if (ganzEnde == ganzAnfang && bruchEnde == bruchAnfang) return f;
    std::int64_t exponent = 0;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        bool negativ = false;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            negativ = s[pos] == '-';
            ++pos;
        }
        const std::size_t zAnfang = pos;
        for (; pos < s.size() && istZiffer(s[pos]); ++pos) exponent = std::min(exponent * 10 + (s[pos] - '0'), GRENZE);
        if (pos == zAnfang) return f;
        if (negativ) exponent = -exponent;
    }
    if (pos != s.size()) return f;
    f.gueltig = true;
    // Digit runs are bounded by the text's size, so the positions cannot overflow.
    for (std::size_t i = ganzAnfang; i < ganzEnde && !f.nichtNull; ++i) {
        if (s[i] != '0') {
            f.nichtNull = true;
            f.ersteStelle = static_cast<std::int64_t>(ganzEnde - i) - 1 + exponent;
        }
    }
    for (std::size_t i = bruchAnfang; i < bruchEnde && !f.nichtNull; ++i) {
        if (s[i] != '0') {
            f.nichtNull = true;
            f.ersteStelle = exponent - static_cast<std::int64_t>(i - bruchAnfang) - 1;
        }
    }
    return f;
}

Dezimalwert ausserhalb(const Form& f) {
    Dezimalwert d;
    if (f.ersteStelle > 0) {
        d.art = Dezimalwert::Art::zuGross;
        d.wert = std::numeric_limits<double>::infinity();
    } else {
        d.art = Dezimalwert::Art::zuKlein;
        d.wert = 0.0;
    }
    if (f.negativ) d.wert = -d.wert;
    return d;
}

// Both roads end here, so that they agree on what leaves the range: an
// infinity or a zero from a text with a non-zero digit. A subnormal result is
// a value, although strtod sets ERANGE for it.
Dezimalwert eingeordnet(const Form& f, double wert) {
    if (wert == std::numeric_limits<double>::infinity() || wert == -std::numeric_limits<double>::infinity() ||
        (wert == 0 && f.nichtNull))
        return ausserhalb(f);
    return {Dezimalwert::Art::zahl, wert};
}

#if VELK_STRTOD_L
// Made once and kept: the process locale stays what the host set.
class CLocale {
public:
    CLocale() : l_(newlocale(LC_NUMERIC_MASK, "C", locale_t{})) {}
    ~CLocale() {
        if (l_ != locale_t{}) freelocale(l_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    locale_t get() const { return l_; }

private:
    locale_t l_;
};
#endif

}  // namespace

#if VELK_FROM_CHARS_DOUBLE
Dezimalwert dezimalWertUeberFromChars(std::string_view text) {
    const Form f = form(text);
    if (!f.gueltig) return {};
    double wert = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), wert, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return ausserhalb(f);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return {};
    return eingeordnet(f, wert);
}
#endif

#if VELK_STRTOD_L
Dezimalwert dezimalWertUeberStrtod(std::string_view text) {
    const Form f = form(text);
    if (!f.gueltig) return {};
    static const CLocale c;
    // newlocale fails only without memory; a number is then refused, never read in another locale.
    if (c.get() == locale_t{}) return {};
    const std::string nulliert(text);
    char* ende = nullptr;
    // errno belongs to the caller: ERANGE from here would be taken for a failed system call.
    const int errnoVorher = errno;
    const double wert = strtod_l(nulliert.c_str(), &ende, c.get());
    errno = errnoVorher;
    if (ende != nulliert.c_str() + nulliert.size()) return {};
    return eingeordnet(f, wert);
}
#endif

Dezimalwert dezimalWert(std::string_view text) {
#if VELK_FROM_CHARS_DOUBLE
    return dezimalWertUeberFromChars(text);
#else
    return dezimalWertUeberStrtod(text);
#endif
}

}  // namespace velk
