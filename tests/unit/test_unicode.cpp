// The Unicode helpers: decoding and conversion, and the generated character
// tables checked code point by code point against the Unicode Character
// Database itself.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "unicode.h"

namespace velk {
namespace {

// Appends each code point in order through haengeUtf8An. The database tests use it to turn
// expected code point sequences into the byte form that inKleinbuchstaben and inGrossbuchstaben
// return; the caller keeps surrogates away from it.
std::string utf8(std::u32string_view zeichen) {
    std::string z;
    for (char32_t c : zeichen) haengeUtf8An(z, c);
    return z;
}

// ---------------------------------------------------------------------------
// Decoding, validation, UTF-16

struct Dekodierfall {
    // Printed with every failed expectation, so the failing case can be told apart inside the
    // loop.
    const char* name;
    // Raw bytes, which may be invalid UTF-8.
    std::string eingabe;
    // The bytes utf8Ersetzt must produce; equal to eingabe only when the input is valid.
    std::string erwartet;
};

TEST(Utf8, ErsetztJedesMaximaleUngueltigeTeilstueck) {
    // E is U+FFFD in UTF-8, the replacement for one maximal invalid subpart. The expected counts
    // follow from where a subpart ends. In "C3 28 41", C3 opens a two-byte sequence but 28 is no
    // continuation byte, so only C3 is replaced and "(A" stays. C0 can never start a sequence, so
    // "C0 AF" is two subparts and gives two E. "a E2 82" ends in a valid prefix cut off by the
    // end, which gives one E.
    const std::string E = "\xEF\xBF\xBD";
    const Dekodierfall faelle[] = {
        {"gueltig bleibt", "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80", "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"C3 28 41", "\xC3\x28\x41", E + "(A"},
        {"ueberlang C0 AF", "\xC0\xAF", E + E},
        {"ueberlang E0 80 AF", "\xE0\x80\xAF", E + E + E},
        {"Surrogat ED A0 80", "\xED\xA0\x80", E + E + E},
        {"jenseits F4 90 80 80", "\xF4\x90\x80\x80", E + E + E + E},
        {"abgebrochen am Ende", "a\xE2\x82", "a" + E},
        {"abgebrochen vor ASCII", "\xF0\x9F\x98" "b", E + "b"},
        {"Folgebyte allein", "\x80" "x", E + "x"},
        {"F5 und FF", "\xF5\xFF", E + E},
        // Table 3-8 of the Unicode standard: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64
        {"Tabelle 3-8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + E + E + E + "b" + E + "c" + E + E + "d"},
    };
    // Each case runs three checks that tie the functions together: the replaced text itself, that
    // replacement output is valid UTF-8 again, and that istGueltigesUtf8 accepts an input exactly
    // when replacement leaves it unchanged.
    for (const auto& f : faelle) {
        EXPECT_EQ(utf8Ersetzt(f.eingabe), f.erwartet) << f.name;
        EXPECT_TRUE(istGueltigesUtf8(utf8Ersetzt(f.eingabe))) << f.name;
        EXPECT_EQ(istGueltigesUtf8(f.eingabe), f.eingabe == f.erwartet) << f.name;
    }
}

// Validity is decided on the bytes, not on the decoded result: a real U+FFFD passes, while a cut
// sequence fails.
TEST(Utf8, GueltigkeitUnterscheidetEchtesErsatzzeichenVonFehlern) {
    EXPECT_TRUE(istGueltigesUtf8(""));
    EXPECT_TRUE(istGueltigesUtf8("\xEF\xBF\xBD"));           // U+FFFD written on purpose
    EXPECT_TRUE(istGueltigesUtf8("\xF4\x8F\xBF\xBF"));       // U+10FFFF
    EXPECT_FALSE(istGueltigesUtf8("\xF0\x90\x80" "A"));      // cut before its last byte
    EXPECT_FALSE(istGueltigesUtf8("\xEF\xBF"));
    // Built with an explicit length of 3, so the NUL sits inside the string instead of ending the
    // literal.
    EXPECT_TRUE(istGueltigesUtf8(std::string("a\0b", 3)));   // NUL is a character
}

// textAusBytes cuts at the first NUL before decoding, so the 0xFF after it never reaches the
// replacement step. Without a NUL, the invalid byte turns into U+FFFD as in utf8Ersetzt.
TEST(Utf8, TextAusBytesEndetAmErstenNul) {
    EXPECT_EQ(textAusBytes(std::string("ab\0\xFF", 4)), "ab");
    EXPECT_EQ(textAusBytes("\xFF" "c"), "\xEF\xBF\xBD" "c");
}

TEST(Utf16, HinUndZurueckMitErsatz) {
    // U+1F600 needs the surrogate pair D83D DE00 in UTF-16, and the reverse conversion must
    // rebuild its four-byte UTF-8 form.
    EXPECT_EQ(utf16AusUtf8("A\xC3\xA4\xF0\x9F\x98\x80"), (std::u16string{u'A', 0x00E4, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf8AusUtf16(u"A\u00E4\U0001F600"), "A\xC3\xA4\xF0\x9F\x98\x80");
    // Unpaired halves, also one at the very end and a low one first.
    EXPECT_EQ(utf8AusUtf16(std::u16string{0xD83D, u'x', 0xDE00, 0xD83D}),
              "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");
    // Invalid UTF-8 becomes the single code unit 0xFFFD, not a pair.
    EXPECT_EQ(utf16AusUtf8("\xFF"), std::u16string(1, char16_t(0xFFFD)));
}

// Into a prepared string: its old content, longer or shorter, is replaced
// whole, and prepared storage that is large enough is kept.
TEST(Utf16, InVorbereiteteZeichenkette) {
    // Prior contents of three lengths: empty, shorter than the result, and 300 characters long. A
    // leftover tail from the long one would show in the comparison.
    for (const std::string& vorher : {std::string(), std::string("x"), std::string(300, 'y')}) {
        std::u16string u(vorher.begin(), vorher.end());
        // The two-argument overload writes its result into u instead of returning a new string.
        utf16AusUtf8("A\xC3\xA4\xF0\x9F\x98\x80\xFF", u);
        EXPECT_EQ(u, (std::u16string{u'A', 0x00E4, 0xD83D, 0xDE00, 0xFFFD})) << vorher.size();
        std::string t = vorher;
        utf8AusUtf16(u"A\u00E4\U0001F600", t);
        EXPECT_EQ(t, "A\xC3\xA4\xF0\x9F\x98\x80") << vorher.size();
    }
    // Room for 1000 code units is reserved first. An unchanged data pointer after the call shows
    // that the conversion reused that storage instead of reallocating.
    std::u16string u;
    u.reserve(1000);
    const char16_t* speicher = u.data();
    utf16AusUtf8(std::string(1000, 'a'), u);
    EXPECT_EQ(u.data(), speicher);
    EXPECT_EQ(u, std::u16string(1000, u'a'));
}

// ohneWeissraum removes White_Space characters at both ends only, so the inner space of "a b"
// stays. The trailing run also holds characters outside ASCII.
TEST(Weissraum, SchneidetNurWhiteSpaceAb) {
    EXPECT_EQ(ohneWeissraum(" \t\r\n\v\f a b \xC2\x85\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"), "a b");
    EXPECT_EQ(ohneWeissraum("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // U+200B is no White_Space
    EXPECT_EQ(ohneWeissraum("\xEF\xBB\xBF" "x"), "\xEF\xBB\xBF" "x");  // nor is U+FEFF
    // A string made only of White_Space trims to empty.
    EXPECT_EQ(ohneWeissraum(" \xE2\x80\x83 "), "");
    EXPECT_EQ(ohneWeissraum("x\xE2\x80\x8A"), "x");                    // U+200A ends the range
}

// ---------------------------------------------------------------------------
// Categories and case mapping, chosen cases

TEST(Kategorie, EinVertreterJederKategorie) {
    // Each pair is a code point and its expected category. 0x110000 and 0xFFFFFFFF lie outside
    // Unicode and must still come out as Cn.
    const std::pair<char32_t, Kategorie> faelle[] = {
        {U'A', Kategorie::Lu},    {U'ä', Kategorie::Ll},    {0x01C5, Kategorie::Lt},  {0x02B0, Kategorie::Lm},
        {0x05D0, Kategorie::Lo},  {0x0301, Kategorie::Mn},  {0x0903, Kategorie::Mc},  {0x20DD, Kategorie::Me},
        {U'7', Kategorie::Nd},    {0x0663, Kategorie::Nd},  {0x2160, Kategorie::Nl},  {0x00BD, Kategorie::No},
        {U'_', Kategorie::Pc},    {U'-', Kategorie::Pd},    {U'(', Kategorie::Ps},    {U')', Kategorie::Pe},
        {0x00AB, Kategorie::Pi},  {0x00BB, Kategorie::Pf},  {U'!', Kategorie::Po},    {U'+', Kategorie::Sm},
        {0x20AC, Kategorie::Sc},  {U'^', Kategorie::Sk},    {0x00A9, Kategorie::So},  {U' ', Kategorie::Zs},
        {0x2028, Kategorie::Zl},  {0x2029, Kategorie::Zp},  {0x0000, Kategorie::Cc},  {0x200D, Kategorie::Cf},
        {0xD800, Kategorie::Cs},  {0xE000, Kategorie::Co},  {0x0378, Kategorie::Cn},
        // Ranges that UnicodeData.txt gives only by their first and last entry.
        {0x4E00, Kategorie::Lo},  {0x9FFF, Kategorie::Lo},  {0xAC00, Kategorie::Lo},  {0xD7A3, Kategorie::Lo},
        {0xD7A4, Kategorie::Cn},  {0x323AF, Kategorie::Lo}, {0x10FFFD, Kategorie::Co}, {0x10FFFF, Kategorie::Cn},
        {0x110000, Kategorie::Cn}, {0xFFFFFFFF, Kategorie::Cn},
    };
    // Compared as int so that a mismatch prints two numbers, with the code point shown in hex.
    for (const auto& [c, k] : faelle)
        EXPECT_EQ(static_cast<int>(allgemeineKategorie(c)), static_cast<int>(k)) << std::hex << "U+" << static_cast<std::uint32_t>(c);
}

TEST(Kategorie, AbgeleiteteFragen) {
    // Roman numeral one: a letter number, so alphabetic and numeric, yet no letter.
    EXPECT_TRUE(istAlphabetisch(0x2160));
    EXPECT_TRUE(istNumerisch(0x2160));
    EXPECT_FALSE(istBuchstabe(0x2160));
    // One half and a CJK numeral are numeric without being decimal digits.
    EXPECT_TRUE(istNumerisch(0x00BD));
    EXPECT_FALSE(istDezimalziffer(0x00BD));
    EXPECT_TRUE(istNumerisch(0x4E00));
    EXPECT_TRUE(istDezimalziffer(0x0663));
    // A combining mark that belongs to Greek letters is alphabetic; U+0301 is not.
    EXPECT_TRUE(istAlphabetisch(0x0345));
    EXPECT_FALSE(istAlphabetisch(0x0301));
    EXPECT_TRUE(istMarke(0x0301));
    EXPECT_FALSE(istMarke(U'a'));
    EXPECT_TRUE(istBuchstabe(U'ß'));
    // istLeerzeichen follows the category, not White_Space. U+202F is a space separator and
    // passes, while tab, a control character that ohneWeissraum does trim, does not.
    EXPECT_TRUE(istLeerzeichen(0x202F));
    EXPECT_FALSE(istLeerzeichen(U'\t'));
    // Beyond U+10FFFF the derived queries answer false.
    EXPECT_FALSE(istAlphabetisch(0x110000));
}

// One input with its expected lower-case and upper-case forms, all in UTF-8.
struct Fallabbildung {
    std::string eingabe, klein, gross;
};

// Full mappings may change the length: "ß" upper-cases to "SS" and U+0390 to three code points. No
// context is used, so the last Σ of ΌΣΟΣ lower-cases to σ like the inner one. Invalid bytes become
// U+FFFD in both directions, and empty input stays empty.
TEST(Fall, VolleAbbildungOhneKontext) {
    const Fallabbildung faelle[] = {
        {"Straße", "straße", "STRASSE"},
        {"\u1E9E", "ß", "\u1E9E"},                                  // capital sharp s
        {"\u0130", "i\u0307", "\u0130"},                            // İ lower-cases to two characters
        {"\uFB03", "\uFB03", "FFI"},                                // ligature ffi
        {"\u0390", "\u0390", "\u0399\u0308\u0301"},                 // three characters
        {"\u01C5", "\u01C6", "\u01C4"},                             // title-case Dž
        {"ΌΣΟΣ", "όσοσ", "ΌΣΟΣ"},                                   // no final sigma
        {"\u1F88", "\u1F80", "\u1F08\u0399"},
        {"\u212A", "k", "\u212A"},                                  // Kelvin sign
        {"\u00B5\u00FF", "\u00B5\u00FF", "\u039C\u0178"},
        {"\U00010400", "\U00010428", "\U00010400"},                 // Deseret, four bytes
        {"\u24B6", "\u24D0", "\u24B6"},                             // circled A is a symbol with case
        {"\u0100\u0101\u0102", "\u0101\u0101\u0103", "\u0100\u0100\u0102"},
        {"Köln ÄÖÜ 12", "köln äöü 12", "KÖLN ÄÖÜ 12"},
        {"\xC3(", "\xEF\xBF\xBD(", "\xEF\xBF\xBD("},
        {"", "", ""},
    };
    // Both directions are checked from the same original, never from each other's result.
    for (const auto& f : faelle) {
        EXPECT_EQ(inKleinbuchstaben(f.eingabe), f.klein) << f.eingabe;
        EXPECT_EQ(inGrossbuchstaben(f.eingabe), f.gross) << f.eingabe;
    }
}

// ---------------------------------------------------------------------------
// The whole tables against the Unicode Character Database

const char* const UCD = "/usr/share/unicode/";

// Splits one line of a UCD file into ';'-separated fields. It first drops everything from '#' on,
// then trims blanks from each field and a CR from its end. For "0041..005A ; Alphabetic # x" the
// result is {"0041..005A", "Alphabetic"}. A blank or comment-only line still yields one empty
// field, which the callers skip by field count or emptiness.
std::vector<std::string> felder(const std::string& zeile) {
    std::vector<std::string> f;
    const std::string ohneKommentar = zeile.substr(0, zeile.find('#'));
    std::size_t anfang = 0;
    while (true) {
        const std::size_t ende = ohneKommentar.find(';', anfang);
        std::string teil = ohneKommentar.substr(anfang, ende == std::string::npos ? std::string::npos : ende - anfang);
        const auto a = teil.find_first_not_of(" \t");
        const auto b = teil.find_last_not_of(" \t\r");
        f.push_back(a == std::string::npos ? std::string() : teil.substr(a, b - a + 1));
        if (ende == std::string::npos) break;
        anfang = ende + 1;
    }
    return f;
}

// Parses a hexadecimal field. A failed parse records a test failure and returns 0, since
// from_chars leaves the value untouched on error. Characters after the digits are not checked.
char32_t hex(const std::string& s) {
    std::uint32_t wert = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), wert, 16);
    EXPECT_EQ(r.ec, std::errc()) << s;
    return wert;
}

// Reads a space-separated list of hexadecimal code points, as SpecialCasing.txt writes them; "0069
// 0307" gives two code points. Empty pieces from runs of spaces are skipped, and an empty field
// gives an empty sequence.
std::u32string hexFolge(const std::string& s) {
    std::u32string z;
    std::size_t pos = 0;
    while (pos < s.size()) {
        // find returns npos after the last piece. min maps that to the end, so the last piece is
        // still taken and pos moves past the end.
        const std::size_t ende = std::min(s.find(' ', pos), s.size());
        if (ende > pos) z.push_back(hex(s.substr(pos, ende - pos)));
        pos = ende + 1;
    }
    return z;
}

// Code points listed in a property file under one of the given values.
std::set<char32_t> eigenschaftAusDatei(const std::string& datei, std::set<std::string> werte) {
    // Field 0 is one code point or an inclusive range "a..b", and every member is inserted. Field
    // 1 must match one of werte exactly after trimming. A file that does not open gives an empty
    // set, which the size assertions of the callers turn into a failure.
    std::ifstream in(UCD + datei);
    std::set<char32_t> menge;
    std::string zeile;
    while (std::getline(in, zeile)) {
        const auto f = felder(zeile);
        if (f.size() < 2 || !werte.count(f[1])) continue;
        const auto punkte = f[0].find("..");
        const char32_t a = hex(f[0].substr(0, punkte));
        const char32_t b = punkte == std::string::npos ? a : hex(f[0].substr(punkte + 2));
        for (char32_t c = a; c <= b; ++c) menge.insert(c);
    }
    return menge;
}

// Every test of this fixture is skipped, not failed, when UnicodeData.txt is absent under UCD. The
// other files are opened without such a check.
class Zeichendatenbank : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::ifstream(std::string(UCD) + "UnicodeData.txt"))
            GTEST_SKIP() << "Unicode Character Database not installed at " << UCD;
    }
};

// rfind with start 0 is a prefix test. The first line of PropList.txt must begin with the file
// name carrying the version that unicodeVersion reports.
TEST_F(Zeichendatenbank, VersionStimmtMitDenDatenUeberein) {
    std::ifstream in(std::string(UCD) + "PropList.txt");
    std::string kopf;
    std::getline(in, kopf);
    EXPECT_EQ(kopf.rfind("# PropList-" + std::string(unicodeVersion()) + ".txt", 0), 0u) << kopf;
}

// Builds reference tables for all 0x110000 code points from UnicodeData.txt and SpecialCasing.txt.
// It then compares every code point against allgemeineKategorie, inKleinbuchstaben and
// inGrossbuchstaben.
TEST_F(Zeichendatenbank, KategorienUndEinfacheFallabbildungJedesZeichens) {
    static const std::map<std::string, Kategorie> namen = {
        {"Lu", Kategorie::Lu}, {"Ll", Kategorie::Ll}, {"Lt", Kategorie::Lt}, {"Lm", Kategorie::Lm},
        {"Lo", Kategorie::Lo}, {"Mn", Kategorie::Mn}, {"Mc", Kategorie::Mc}, {"Me", Kategorie::Me},
        {"Nd", Kategorie::Nd}, {"Nl", Kategorie::Nl}, {"No", Kategorie::No}, {"Pc", Kategorie::Pc},
        {"Pd", Kategorie::Pd}, {"Ps", Kategorie::Ps}, {"Pe", Kategorie::Pe}, {"Pi", Kategorie::Pi},
        {"Pf", Kategorie::Pf}, {"Po", Kategorie::Po}, {"Sm", Kategorie::Sm}, {"Sc", Kategorie::Sc},
        {"Sk", Kategorie::Sk}, {"So", Kategorie::So}, {"Zs", Kategorie::Zs}, {"Zl", Kategorie::Zl},
        {"Zp", Kategorie::Zp}, {"Cc", Kategorie::Cc}, {"Cf", Kategorie::Cf}, {"Cs", Kategorie::Cs},
        {"Co", Kategorie::Co}, {"Cn", Kategorie::Cn},
    };
    // Code points absent from UnicodeData.txt are unassigned, so Cn is the default, and the case
    // maps default to identity.
    std::vector<Kategorie> kategorie(0x110000, Kategorie::Cn);
    std::vector<char32_t> klein(0x110000), gross(0x110000);
    for (char32_t c = 0; c < 0x110000; ++c) klein[c] = gross[c] = c;

    std::ifstream in(std::string(UCD) + "UnicodeData.txt");
    std::string zeile;
    char32_t bereichsAnfang = 0;
    std::size_t zeilen = 0;
    while (std::getline(in, zeile)) {
        const auto f = felder(zeile);
        // Each line has 15 fields. Field 12 is the simple upper-case mapping and field 13 the
        // simple lower-case one; each is empty when the character maps to itself.
        ASSERT_GE(f.size(), 15u) << zeile;
        const char32_t c = hex(f[0]);
        // at throws on a category name not in the map, which ends the test.
        const Kategorie k = namen.at(f[2]);
        ++zeilen;
        // A "First>" line only records where a range starts. The matching "Last>" line fills the
        // whole range with its category, which is how AC00 through D7A3 in the chosen cases become
        // Lo while D7A4 stays Cn.
        if (f[1].find(", First>") != std::string::npos) {
            bereichsAnfang = c;
            continue;
        }
        const char32_t von = f[1].find(", Last>") != std::string::npos ? bereichsAnfang : c;
        for (char32_t x = von; x <= c; ++x) kategorie[x] = k;
        if (!f[12].empty()) gross[c] = hex(f[12]);
        if (!f[13].empty()) klein[c] = hex(f[13]);
    }
    // Guards against a truncated or empty file passing by comparing nothing.
    ASSERT_GT(zeilen, 30000u);

    // Full mappings: the unconditional lines of SpecialCasing.txt win.
    std::map<char32_t, std::u32string> kleinVoll, grossVoll;
    std::ifstream sonder(std::string(UCD) + "SpecialCasing.txt");
    while (std::getline(sonder, zeile)) {
        const auto f = felder(zeile);
        // The fields are code; lower; title; upper; and an optional condition. Conditional lines
        // depend on context or language and are skipped, matching the context-free mappings tested
        // above.
        if (f.size() < 4 || f[0].empty() || (f.size() > 4 && !f[4].empty())) continue;
        kleinVoll[hex(f[0])] = hexFolge(f[1]);
        grossVoll[hex(f[0])] = hexFolge(f[3]);
    }
    // Ensures that the file was actually read.
    ASSERT_GT(grossVoll.size(), 90u);

    std::size_t fehler = 0;
    // Stops after 20 failures, so a broken table does not flood the output with over a million
    // messages.
    for (char32_t c = 0; c < 0x110000 && fehler < 20; ++c) {
        if (allgemeineKategorie(c) != kategorie[c]) {
            ADD_FAILURE() << "Kategorie von U+" << std::hex << static_cast<std::uint32_t>(c);
            ++fehler;
        }
        // Surrogates have no UTF-8 form, so only their category is checked.
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // not encodable
        const std::string text = utf8(std::u32string(1, c));
        const auto kv = kleinVoll.find(c);
        const auto gv = grossVoll.find(c);
        // A full mapping from SpecialCasing.txt wins over the simple one. U+00DF, which has no
        // simple upper-case mapping, thus expects "SS".
        const std::string sollKlein = utf8(kv != kleinVoll.end() ? kv->second : std::u32string(1, klein[c]));
        const std::string sollGross = utf8(gv != grossVoll.end() ? gv->second : std::u32string(1, gross[c]));
        if (inKleinbuchstaben(text) != sollKlein) {
            ADD_FAILURE() << "Kleinbuchstaben von U+" << std::hex << static_cast<std::uint32_t>(c);
            ++fehler;
        }
        if (inGrossbuchstaben(text) != sollGross) {
            ADD_FAILURE() << "Grossbuchstaben von U+" << std::hex << static_cast<std::uint32_t>(c);
            ++fehler;
        }
    }
}

// Compares istAlphabetisch, istNumerisch and istWeissraum against the sets read from the database,
// code point by code point. It stops after 20 code points that disagree.
TEST_F(Zeichendatenbank, AbgeleiteteEigenschaftenJedesZeichens) {
    const auto alphabetisch = eigenschaftAusDatei("DerivedCoreProperties.txt", {"Alphabetic"});
    // Any of the three numeric types counts, so a Digit or Numeric code point is numeric just like
    // a Decimal one.
    const auto numerisch = eigenschaftAusDatei("extracted/DerivedNumericType.txt", {"Decimal", "Digit", "Numeric"});
    const auto weissraum = eigenschaftAusDatei("PropList.txt", {"White_Space"});
    ASSERT_GT(alphabetisch.size(), 100000u);
    ASSERT_GT(numerisch.size(), 1000u);
    // The exact count of 25 catches a misread PropList.txt that a lower bound would let through.
    ASSERT_EQ(weissraum.size(), 25u);
    std::size_t fehler = 0;
    for (char32_t c = 0; c < 0x110000 && fehler < 20; ++c) {
        // Each flag is true when the library and the database disagree in either direction, and
        // all three go into one message.
        const bool a = istAlphabetisch(c) != (alphabetisch.count(c) != 0);
        const bool n = istNumerisch(c) != (numerisch.count(c) != 0);
        const bool w = istWeissraum(c) != (weissraum.count(c) != 0);
        if (a || n || w) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << (a ? " Alphabetic" : "") << (n ? " Numeric" : "")
                          << (w ? " White_Space" : "");
            ++fehler;
        }
    }
}

}  // namespace
}  // namespace velk
