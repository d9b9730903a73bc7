// The conversion of decimal texts on both roads, from_chars and strtod_l, each
// where the library has it: the same doubles bit for bit for the cases that
// need exact rounding, the same refusals, the same ends of the range. Under
// LLVM's libc++ only strtod_l runs, held against the bit patterns alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dezimal.h"

namespace velk {
namespace {

using Art = Dezimalwert::Art;

std::uint64_t bits(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The decimal digits of ziffern * 5^n, for the exact decimal texts of the
// halfway points between subnormals (k * 2^-1075 = k * 5^1075 * 10^-1075).
std::string malFuenfHoch(std::string ziffern, int n) {
    for (int i = 0; i < n; ++i) {
        int uebertrag = 0;
        for (std::size_t k = ziffern.size(); k-- > 0;) {
            const int z = (ziffern[k] - '0') * 5 + uebertrag;
            ziffern[k] = static_cast<char>('0' + z % 10);
            uebertrag = z / 10;
        }
        if (uebertrag) ziffern.insert(ziffern.begin(), static_cast<char>('0' + uebertrag));
    }
    return ziffern;
}

// Halfway between the largest finite double and 2^1024, exactly.
const char* const MAX_HALB =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416"
    "692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959"
    "622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";

struct Fall {
    std::string text;
    Art art;
    std::uint64_t bits;  // of wert; 0 for ungueltig
};

std::vector<Fall> faelle() {
    std::string maxDarunter = MAX_HALB;
    maxDarunter.back() = '1';
    const std::string subHalb = malFuenfHoch("1", 1075);
    const std::string subDreiHalbe = malFuenfHoch("3", 1075);
    return {
        // Halfway between two doubles: the even one; just above: the upper one.
        {"9007199254740993", Art::zahl, 0x4340000000000000},
        {"9007199254740995", Art::zahl, 0x4340000000000002},
        {"9007199254740993.0000000000000000001", Art::zahl, 0x4340000000000001},
        {"0.1", Art::zahl, 0x3FB999999999999A},
        {"1e23", Art::zahl, 0x44B52D02C7E14AF6},
        {"9.999999999999999e22", Art::zahl, 0x44B52D02C7E14AF6},
        {"7.2057594037927933e16", Art::zahl, 0x4370000000000000},
        // Seventeen and more significant digits.
        {"0.30000000000000004", Art::zahl, 0x3FD3333333333334},
        {"1.0000000000000002", Art::zahl, 0x3FF0000000000001},
        {"123456789012345678", Art::zahl, 0x437B69B4BA630F35},
        {"-2.5e-3", Art::zahl, 0xBF647AE147AE147B},
        // Subnormals and the edge to the normal numbers.
        {"4.9e-324", Art::zahl, 0x1},
        {"2.4703282292062328e-324", Art::zahl, 0x1},
        {"2.2250738585072009e-308", Art::zahl, 0x000FFFFFFFFFFFFF},
        {"2.2250738585072011e-308", Art::zahl, 0x000FFFFFFFFFFFFF},
        {"2.2250738585072014e-308", Art::zahl, 0x0010000000000000},
        {"1e-310", Art::zahl, 0x000012688B70E62B},
        // 2^-1075 exactly rounds to the even zero, a little more to the smallest subnormal;
        // 3 * 2^-1075 is halfway between the first two and goes to the even second.
        {subHalb + "e-1075", Art::zuKlein, 0x0},
        {subHalb + "1e-1076", Art::zahl, 0x1},
        {subDreiHalbe + "e-1075", Art::zahl, 0x2},
        {"-" + subHalb + "e-1075", Art::zuKlein, 0x8000000000000000},
        {"2.4703282292062327e-324", Art::zuKlein, 0x0},
        {"1e-400", Art::zuKlein, 0x0},
        {"-1e-400", Art::zuKlein, 0x8000000000000000},
        {"1e-99999999999999999999999", Art::zuKlein, 0x0},
        {"0." + std::string(400, '0') + "1", Art::zuKlein, 0x0},
        // The largest finite value; halfway to 2^1024 and beyond is too large.
        {"1.7976931348623157e308", Art::zahl, 0x7FEFFFFFFFFFFFFF},
        {"1.7976931348623158e308", Art::zahl, 0x7FEFFFFFFFFFFFFF},
        {maxDarunter, Art::zahl, 0x7FEFFFFFFFFFFFFF},
        {MAX_HALB, Art::zuGross, 0x7FF0000000000000},
        {"1.7976931348623159e308", Art::zuGross, 0x7FF0000000000000},
        {"-1e309", Art::zuGross, 0xFFF0000000000000},
        {"1e99999999999999999999999", Art::zuGross, 0x7FF0000000000000},
        {"1" + std::string(400, '0'), Art::zuGross, 0x7FF0000000000000},
        // Leading and trailing zeros, zeros with any exponent, the short forms.
        {"000123.4500", Art::zahl, 0x405EDCCCCCCCCCCD},
        {"0000.0000001", Art::zahl, 0x3E7AD7F29ABCAF48},
        {std::string(500, '0') + "1", Art::zahl, 0x3FF0000000000000},
        {std::string(500, '0') + "1.5e-1", Art::zahl, 0x3FC3333333333333},
        {"-0", Art::zahl, 0x8000000000000000},
        {"0e999999999999999999999", Art::zahl, 0x0},
        {"-0.000e-99999", Art::zahl, 0x8000000000000000},
        {".5", Art::zahl, 0x3FE0000000000000},
        {"5.", Art::zahl, 0x4014000000000000},
        {"1E+2", Art::zahl, 0x4059000000000000},
        // What strtod or from_chars would take but the grammar refuses.
        {"0x1p3", Art::ungueltig, 0},
        {"0x10", Art::ungueltig, 0},
        {"inf", Art::ungueltig, 0},
        {"-infinity", Art::ungueltig, 0},
        {"nan", Art::ungueltig, 0},
        {"nan(1)", Art::ungueltig, 0},
        {" 1", Art::ungueltig, 0},
        {"\t1", Art::ungueltig, 0},
        {"1 ", Art::ungueltig, 0},
        {"+1", Art::ungueltig, 0},
        {"--1", Art::ungueltig, 0},
        {"1e", Art::ungueltig, 0},
        {"1e+", Art::ungueltig, 0},
        {"1e5.5", Art::ungueltig, 0},
        {"1,5", Art::ungueltig, 0},
        {"1..2", Art::ungueltig, 0},
        {"", Art::ungueltig, 0},
        {"-", Art::ungueltig, 0},
        {".", Art::ungueltig, 0},
        {"-.e1", Art::ungueltig, 0},
        {"e5", Art::ungueltig, 0},
        {std::string("1\0" "2", 3), Art::ungueltig, 0},
        {"\xD9\xA1", Art::ungueltig, 0},
    };
}

void pruefe(const char* weg, Dezimalwert (*umwandeln)(std::string_view)) {
    for (const Fall& f : faelle()) {
        const Dezimalwert d = umwandeln(f.text);
        const std::string kurz = f.text.size() > 60 ? f.text.substr(0, 30) + "…" + f.text.substr(f.text.size() - 20) : f.text;
        EXPECT_EQ(d.art, f.art) << weg << ": „" << kurz << "“";
        EXPECT_EQ(bits(d.wert), f.bits) << weg << ": „" << kurz << "“ gibt " << d.wert;
    }
}

TEST(DezimalWert, GemeinsamerWeg) { pruefe("dezimalWert", dezimalWert); }

#if VELK_FROM_CHARS_DOUBLE
TEST(DezimalWert, UeberFromChars) { pruefe("from_chars", dezimalWertUeberFromChars); }
#endif

#if VELK_STRTOD_L
TEST(DezimalWert, UeberStrtod) { pruefe("strtod_l", dezimalWertUeberStrtod); }

// strtod sets ERANGE for every subnormal result; the caller's errno must not change.
TEST(DezimalWert, StrtodLaesstErrno) {
    errno = EINTR;
    EXPECT_EQ(dezimalWertUeberStrtod("4.9e-324").art, Art::zahl);
    EXPECT_EQ(dezimalWertUeberStrtod("1e-400").art, Art::zuKlein);
    EXPECT_EQ(errno, EINTR);
}
#endif

}  // namespace
}  // namespace velk
