// Number texts, rounding and amount texts, checked against a table computed
// independently with exact decimal arithmetic, and the cases that table cannot
// hold (tabs, line breaks, characters that are counted).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "beleg.h"
#include "referenz_tabelle.h"
#include "texte.h"
#include "zahlen.h"

namespace velk {
namespace {

// Each row holds the input text and either "none", meaning the text must be rejected, or the
// expected value as a hex float, which is compared through referenz::gleich.
TEST(ZahlAusText, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("zahl");
    // The size floor makes a table that failed to load or came out short fail here, since an empty
    // loop would otherwise pass.
    ASSERT_GT(faelle.size(), 500u);
    for (const auto& f : faelle) {
        const std::optional<double> x = zahlAusText(f[0]);
        if (f[1] == "none") {
            EXPECT_FALSE(x) << "„" << f[0] << "“";
        } else {
            // ASSERT ends the test before *x is read from an empty optional.
            ASSERT_TRUE(x) << "„" << f[0] << "“";
            EXPECT_TRUE(referenz::gleich(*x, referenz::hexDouble(f[1])))
                << "„" << f[0] << "“ gibt " << *x << ", erwartet " << f[1];
        }
    }
}

// Tab, line breaks and the listed multibyte sequences before or after the digits make the whole
// text invalid; the sign of a NaN text is kept in the result.
TEST(ZahlAusText, LeerraumUndVorzeichenVonNaN) {
    for (const char* t : {"\t1", "1\n", "\n", "1\r",
                          "\xE3\x80\x80"
                          "1",
                          "1\xC2\x85"})
        EXPECT_FALSE(zahlAusText(t)) << t;
    EXPECT_TRUE(std::signbit(*zahlAusText("-nan")));
    EXPECT_FALSE(std::signbit(*zahlAusText("NaN")));
}

TEST(GanzzahlAusText, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("ganz");
    ASSERT_GT(faelle.size(), 10u);
    for (const auto& f : faelle) {
        const auto x = ganzzahlAusText(f[0]);
        if (f[1] == "none") {
            EXPECT_FALSE(x) << "„" << f[0] << "“";
        } else {
            ASSERT_TRUE(x) << "„" << f[0] << "“";
            EXPECT_EQ(*x, referenz::ganz(f[1])) << f[0];
        }
    }
}

TEST(GanzzahlText, GrenzenUndVorzeichen) {
    EXPECT_EQ(ganzzahlText(0), "0");
    EXPECT_EQ(ganzzahlText(-17), "-17");
    // The int64 minimum has no positive counterpart in int64, so this case checks that its text
    // comes out in full.
    EXPECT_EQ(ganzzahlText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(ganzzahlText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

// Only horizontal blanks are removed, and only at both ends: line feeds, the vertical separators,
// U+200B and invalid or cut UTF-8 at an edge all stay, as does the blank inside "a b".
TEST(OhneLeerraum, NurWaagrechteLeerzeichen) {
    struct Fall {
        std::string ein, aus;
    };
    const Fall faelle[] = {
        {"\xC2\xA0"
         "a b\t",
         "a b"},             // no-break space and tab go
        {"\na\n", "\na\n"},  // line feeds stay
        {"\r\x0B\x0C\xC2\x85\xE2\x80\xA8x", "\r\x0B\x0C\xC2\x85\xE2\x80\xA8x"},
        {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80x\xE3\x80\x80", "x"},
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B is no blank
        {"   ", ""},
        {"", ""},
        {"x\x80 ", "x\x80"},        // an invalid byte before the blank stays
        {" \xE3\x80", "\xE3\x80"},  // a cut sequence at the end stays
    };
    for (const auto& f : faelle) EXPECT_EQ(ohneLeerraum(f.ein), f.aus) << f.ein;
}

// Combining marks join the character before them, and CR merges only with a following LF: "a\r\nb"
// is 3, "a\n\rb" is 4 and "\r\r\n" is 2. Each invalid byte counts once.
TEST(ZeichenAnzahl, WieEinMenschZaehlt) {
    struct Fall {
        std::string text;
        std::size_t anzahl;
    };
    const Fall faelle[] = {
        {"", 0},
        {"e\xCC\x81", 1},  // e + U+0301
        {"\xCC\x81", 1},   // a lone combining mark
        {"\xCC\x81\xCC\x81x", 2},
        {"a\r\nb", 3},
        {"a\n\rb", 4},
        {"\r\r\n", 2},
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 2},  // woman ZWJ laptop
        {"\xE2\x9D\xA4\xEF\xB8\x8F", 1},                      // heart + variation selector
        {"x\xE1\xAA\xB0\xE1\xB7\x80\xE2\x83\x90\xEF\xB8\xA0", 1},
        {"Stra\xC3\x9F"
         "e",
         6},
        {"\xFF\xFE", 2},  // invalid bytes count as characters
    };
    for (const auto& f : faelle) EXPECT_EQ(zeichenAnzahl(f.text), f.anzahl) << f.text;
}

TEST(Runde, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("runde");
    ASSERT_GT(faelle.size(), 1000u);
    // Only the first 20 mismatches are reported, so a broken rounding does not flood the output;
    // the final check still fails on any mismatch.
    int fehler = 0;
    for (const auto& f : faelle) {
        const double x = referenz::hexDouble(f[0]);
        // Each row holds the value as a hex float, the number of decimal places and the expected
        // result as a hex float.
        const unsigned n = static_cast<unsigned>(referenz::ganz(f[1]));
        const double r = runde(x, n);
        if (!referenz::gleich(r, referenz::hexDouble(f[2])) && ++fehler <= 20)
            ADD_FAILURE() << "runde(" << f[0] << ", " << n << ") = " << std::hexfloat << r << ", erwartet " << f[2];
    }
    EXPECT_EQ(fehler, 0);
}

TEST(Runde, BeispieleUndNull) {
    // Ties round away from zero even where the double lies just below the decimal tie. Here
    // 1.0049999999 gives 1.01, 1.0049 gives 1.0, and 9.995 carries over to 10.0.
    EXPECT_EQ(runde(1.005, 2), 1.01);
    EXPECT_EQ(runde(2.675, 2), 2.68);
    EXPECT_EQ(runde(1.0049999999, 2), 1.01);
    EXPECT_EQ(runde(-1.005, 2), -1.01);
    EXPECT_EQ(runde(9.995, 2), 10.0);
    EXPECT_EQ(runde(1.0049, 2), 1.0);
    EXPECT_EQ(runde(2.5, 0), 3.0);
    EXPECT_EQ(runde(-2.5, 0), -3.0);
    // A zero from the tie rule is +0 even for a negative input.
    const double null = runde(-0.4999999, 0);
    EXPECT_EQ(null, 0.0);
    EXPECT_FALSE(std::signbit(null));
    // Infinity and NaN pass through, and the largest double comes back unchanged rather than as
    // infinity.
    EXPECT_TRUE(std::isinf(runde(std::numeric_limits<double>::infinity(), 2)));
    EXPECT_TRUE(std::isnan(runde(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(runde(std::numeric_limits<double>::max(), 2), std::numeric_limits<double>::max());
}

TEST(BetragText, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("betrag");
    ASSERT_GT(faelle.size(), 100u);
    for (const auto& f : faelle) EXPECT_EQ(betragText(referenz::hexDouble(f[0])), f[1]) << f[0];
}

TEST(ZahlTextAusJson, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("jsonzahl");
    ASSERT_GT(faelle.size(), 100u);
    for (const auto& f : faelle) {
        // value() throws if a table text does not parse. zahlTextAusJson gets both the original
        // text and its parsed value.
        const double wert = zahlAusText(f[0]).value();
        EXPECT_EQ(zahlTextAusJson(f[0], wert), f[1]) << f[0];
    }
}

}  // namespace
}  // namespace velk
