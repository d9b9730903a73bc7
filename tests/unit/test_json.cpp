// The JSON reader of the invoice JSON and the writer of the answers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json.h"

namespace velk {
namespace {

std::string verschachtelt(int ebenen, std::string_view innen = "") {
    return std::string(ebenen, '[') + std::string(innen) + std::string(ebenen, ']');
}

// One reader case: `name` is streamed into the failure message, `eingabe` is passed to liesJson
// unchanged, and `gelesen` says whether a value must come back.
struct Lesefall {
    const char* name;
    std::string eingabe;
    bool gelesen;
};

// The table fixes the reader's rules: a byte-order mark only at the very start and only once, an
// array or object as root, one trailing comma allowed, strict number and word spelling, overflow
// to infinity refused while underflow to zero is accepted, raw control bytes refused but DEL
// allowed, surrogates only in pairs, and valid UTF-8 everywhere.
TEST(LiesJson, AnnahmeUndAblehnung) {
    const Lesefall faelle[] = {
        // Byte-order mark and white space
        {"BOM vor {}", "\xEF\xBB\xBF{}", true},
        {"nur BOM", "\xEF\xBB\xBF", false},
        {"BOM und Leerraum", "\xEF\xBB\xBF \r\n\t", false},
        {"BOM nach Leerraum", " \xEF\xBB\xBF{}", false},
        {"zwei BOM", "\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
        {"leer", "", false},
        {"Leerraum ringsum", " \t\r\n[ 1 , 2 ]\n", true},
        {"Seitenvorschub ist kein Leerraum", "\f[]", false},
        {"NBSP ist kein Leerraum", "[\xC2\xA0]", false},
        // Root kinds
        {"Wurzel Zahl", "5", false},
        {"Wurzel Text", "\"a\"", false},
        {"Wurzel true", "true", false},
        {"Wurzel null", "null", false},
        {"Wurzel Feld", "[]", true},
        {"Wurzel Objekt", "{}", true},
        {"zwei Wurzeln", "[] []", false},
        {"Rest nach Wurzel", "{}x", false},
        // Commas
        {"Komma vor ]", "[1,]", true},
        {"Komma vor }", "{\"a\":1,}", true},
        {"Komma mit Leerraum vor ]", "[1 , ]", true},
        {"nur Komma im Feld", "[,]", false},
        {"nur Komma im Objekt", "{,}", false},
        {"doppeltes Komma", "[1,,2]", false},
        {"doppeltes Komma vor }", "{\"a\":1,,}", false},
        {"fehlendes Komma", "[1 2]", false},
        {"fehlendes Komma im Objekt", "{\"a\":1 \"b\":2}", false},
        {"Schluessel ohne Wert", "{\"a\"}", false},
        {"Schluessel ohne Anfuehrung", "{a:1}", false},
        {"Zahl als Schluessel", "{1:2}", false},
        {"offenes Feld", "[1,", false},
        {"offenes Objekt", "{\"a\":", false},
        {"offener Text", "[\"abc", false},
        {"falsche Klammer", "[1}", false},
        // Words
        {"Worte", "[true,false,null]", true},
        {"Wort abgebrochen", "[tru]", false},
        {"Wort gross", "[True]", false},
        {"Wort mit Rest", "[truex]", false},
        {"Wort am Ende", "[nul", false},
        // Numbers
        {"01", "[01]", false},
        {"1.", "[1.]", false},
        {".5", "[.5]", false},
        {"+1", "[+1]", false},
        {"1e", "[1e]", false},
        {"1e+", "[1e+]", false},
        {"-", "[-]", false},
        {"-a", "[-a]", false},
        {"-0", "[-0]", true},
        {"0.5", "[0.5]", true},
        {"1E+2", "[1E+2]", true},
        {"1e-400", "[1e-400]", true},
        {"1e400", "[1e400]", false},
        {"-1e400", "[-1e400]", false},
        {"groesster Wert", "[1.7976931348623157e308]", true},
        {"knapp darueber", "[1.7976931348623159e308]", false},
        {"kleinster subnormaler", "[4.9e-324]", true},
        {"Nullen mit grossem Exponenten", "[0.000e99999]", true},
        {"0x10", "[0x10]", false},
        {"Infinity", "[Infinity]", false},
        {"NaN", "[NaN]", false},
        // Texts
        {"roher Tabulator", "[\"a\tb\"]", false},
        {"rohes NUL", std::string("[\"a\0b\"]", 7), false},
        {"DEL roh erlaubt", "[\"\x7F\"]", true},
        {"alle Escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e4\\u00C4\"]", true},
        {"Escape \\x", "[\"\\x\"]", false},
        {"Escape \\U", "[\"\\U00e4\"]", false},
        {"\\u kurz", "[\"\\u12\"]", false},
        {"\\u Nicht-Hex", "[\"\\u12g4\"]", false},
        {"\\u mit Vorzeichen", "[\"\\u+123\"]", false},
        {"Surrogatpaar", "[\"\\ud83d\\ude00\"]", true},
        {"hohes Surrogat dann Zeichen", "[\"\\ud83dx\"]", false},
        {"hohes Surrogat am Ende", "[\"\\ud83d\"]", false},
        {"hohes Surrogat dann hohes", "[\"\\ud83d\\ud83d\"]", false},
        {"tiefes Surrogat allein", "[\"\\ude00\"]", false},
        {"Backslash am Ende", "[\"\\", false},
        // UTF-8
        {"gueltiges UTF-8", "[\"K\xC3\xB6ln \xF0\x9F\x98\x80\"]", true},
        {"ungueltiges UTF-8 im Text", "[\"\xC3\x28\"]", false},
        {"ueberlanges UTF-8", "[\"\xC0\xAF\"]", false},
        {"UTF-8-Surrogat", "[\"\xED\xA0\x80\"]", false},
        {"ungueltiges UTF-8 ausserhalb", "[]\xFF", false},
    };
    // Only acceptance is checked here; the case name makes a failing row identifiable among the
    // many.
    for (const auto& f : faelle) EXPECT_EQ(liesJson(f.eingabe).has_value(), f.gelesen) << f.name;
}

TEST(LiesJson, Tiefe512UnterDerWurzelIstDieGrenze) {
    // 513 brackets are the root plus 512 nested arrays, accepted; one more bracket, 514, is
    // refused.
    EXPECT_TRUE(liesJson(verschachtelt(1 + 512)).has_value());
    EXPECT_FALSE(liesJson(verschachtelt(1 + 513)).has_value());
    // A scalar counts as a level too: the root, 511 arrays and the number reach depth 512 and
    // pass.
    EXPECT_TRUE(liesJson(verschachtelt(1 + 511, "1")).has_value());
    EXPECT_FALSE(liesJson(verschachtelt(1 + 512, "1")).has_value());  // the 1 sits at depth 513

    // The same with objects: 512 members deep below the root object is the limit.
    std::string objekte;
    // 512 prefixes open the root and 511 nested objects; the "{}" below adds one more, 512 below
    // the root, and the 512 closing braces match the prefixes only, since "{}" closes itself.
    for (int i = 0; i < 512; ++i) objekte += "{\"a\":";
    EXPECT_TRUE(liesJson(objekte + "{}" + std::string(512, '}')).has_value());
    // Here "{\"a\":{}}" adds two objects, so 514 in all, one level past the limit.
    EXPECT_FALSE(liesJson(objekte + "{\"a\":{}}" + std::string(512, '}')).has_value());

    // Far deeper input is refused without exhausting the stack.
    EXPECT_FALSE(liesJson(std::string(1'000'000, '[')).has_value());
}

TEST(LiesJson, WerteUndIhreTexte) {
    // The keys are given as z, a, leer, A, so the sorted order checked below cannot come from
    // input order.
    const auto w = liesJson(
        "\xEF\xBB\xBF{\"z\":1.50, \"a\":[-0, 1E+2, 1e-400, true, false, null, \"\\u00e4\\ud83d\\ude00\\/\\n\"],"
        " \"leer\":{}, \"A\":\"x\"}");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->art(), JsonWert::Art::objekt);

    std::vector<std::string> schluessel;
    for (const auto& m : w->objekt()) schluessel.push_back(m.schluessel);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"A", "a", "leer", "z"}));  // by bytes

    const JsonWert* z = w->finde("z");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->art(), JsonWert::Art::zahl);
    // The number keeps its source spelling, trailing zero included, while zahl() gives the parsed
    // double.
    EXPECT_EQ(z->zahlText(), "1.50");
    EXPECT_EQ(z->zahl(), 1.5);

    const auto& a = w->finde("a")->feld();
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a[0].zahlText(), "-0");
    // Equality cannot tell -0 from 0, so the sign bit is checked directly.
    EXPECT_TRUE(std::signbit(a[0].zahl()));
    EXPECT_EQ(a[1].zahl(), 100.0);
    EXPECT_EQ(a[1].zahlText(), "1E+2");
    // 1e-400 underflows to 0.0 yet keeps its text, matching the accepted row in the table above.
    EXPECT_EQ(a[2].zahl(), 0.0);
    EXPECT_EQ(a[2].zahlText(), "1e-400");
    EXPECT_EQ(a[3].art(), JsonWert::Art::wahrheit);
    EXPECT_TRUE(a[3].wahrheit());
    EXPECT_FALSE(a[4].wahrheit());
    EXPECT_TRUE(a[5].istNull());
    EXPECT_EQ(a[6].text(), "\xC3\xA4\xF0\x9F\x98\x80/\n");

    EXPECT_EQ(w->finde("leer")->art(), JsonWert::Art::objekt);
    EXPECT_EQ(w->finde("fehlt"), nullptr);
    EXPECT_EQ(w->finde("Z"), nullptr);  // keys are case-sensitive
}

// Asking a value for the wrong kind yields zero, an empty text, false, an empty container or
// nullptr instead of failing; the text "1" is not converted to a number.
TEST(LiesJson, FalscheArtLiestSichLeer) {
    const auto w = liesJson("[\"1\", 2, {\"a\":1}]");
    ASSERT_TRUE(w);
    const auto& f = w->feld();
    EXPECT_EQ(f[0].zahl(), 0.0);
    EXPECT_EQ(f[0].zahlText(), "");
    EXPECT_EQ(f[1].text(), "");
    EXPECT_FALSE(f[1].wahrheit());
    EXPECT_TRUE(f[1].feld().empty());
    EXPECT_TRUE(f[1].objekt().empty());
    EXPECT_EQ(f[1].finde("a"), nullptr);
    // The root is an array, so its object view is empty even though it holds an object.
    EXPECT_TRUE(w->objekt().empty());
    EXPECT_EQ(f[2].finde("a")->zahl(), 1.0);
}

TEST(LiesJson, DoppelteSchluesselBehaltenDenErsten) {
    auto w = liesJson("{\"b\":0,\"a\":1,\"a\":2,\"c\":3,\"a\":{\"x\":4}}");
    ASSERT_TRUE(w);
    // Three members remain: b, a and c; the later "a" entries are dropped, not merged.
    EXPECT_EQ(w->objekt().size(), 3u);
    EXPECT_EQ(w->finde("a")->zahlText(), "1");
    EXPECT_EQ(w->finde("c")->zahlText(), "3");
    // The discarded value must still be valid.
    EXPECT_FALSE(liesJson("{\"a\":1,\"a\":[01]}"));
    // The second "a" holds 513 nested arrays under the root object, one level too deep, so the
    // whole input fails even though that value would be discarded.
    EXPECT_FALSE(liesJson("{\"a\":1,\"a\":" + verschachtelt(513) + "}"));
    // Keys are compared after unescaping.
    w = liesJson("{\"\\u0061\":1,\"a\":2}");
    ASSERT_TRUE(w);
    // Unescaping happens before the duplicate check, so both spellings collide and the first, 1,
    // is kept.
    EXPECT_EQ(w->objekt().size(), 1u);
    EXPECT_EQ(w->finde("a")->zahlText(), "1");
}

TEST(LiesJson, BytesUndTextGleich) {
    const std::string t = "{\"a\":[1]}";
    // Reading the byte form must build the same tree as reading the text.
    const auto w = liesJson(alsBytes(t));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->finde("a")->feld().size(), 1u);
}

// ---------------------------------------------------------------------------
// Writer

TEST(SchreibeJson, Schluesselreihenfolge) {
    // The writer sorts object keys: "b" and "B" tie when lower-cased, and the lower-case spelling
    // comes first, so B, inserted first, is written last.
    auto o = JsonAusgabe::neuesObjekt();
    o.mitglied("B", 1);
    o.mitglied("a", 2);
    o.mitglied("b", 3);
    EXPECT_EQ(schreibeJson(o), "{\"a\":2,\"b\":3,\"B\":1}");

    auto u = JsonAusgabe::neuesObjekt();
    u.mitglied("\xC3\xA4", 1);   // ä sorts after z by its bytes
    u.mitglied("Z", 2);
    u.mitglied("\xC3\x84", 3);   // Ä lower-cases to ä, has smaller bytes, comes later
    u.mitglied("\xC4\xB0", 4);   // İ lower-cases to i + U+0307, after i
    u.mitglied("i", 5);
    u.mitglied("x", 6);
    u.mitglied("x", 7);          // identical keys keep their order
    u.mitglied("", 8);
    // The empty key sorts first, and the two "x" members stay in insertion order, 6 before 7.
    EXPECT_EQ(schreibeJson(u),
              "{\"\":8,\"i\":5,\"\xC4\xB0\":4,\"x\":6,\"x\":7,\"Z\":2,\"\xC3\xA4\":1,\"\xC3\x84\":3}");
}

TEST(SchreibeJson, VerschachteltUndKompakt) {
    auto wurzel = JsonAusgabe::neuesObjekt();
    // mitglied and element return a reference to the inserted child, which is how the nested array
    // and object are filled after insertion.
    auto& zeilen = wurzel.mitglied("zeilen", JsonAusgabe::neuesFeld());
    auto& z = zeilen.element(JsonAusgabe::neuesObjekt());
    z.mitglied("menge", std::int64_t{-3});
    z.mitglied("aktiv", true);
    zeilen.element(false);
    zeilen.element(JsonAusgabe::neuesFeld());
    zeilen.element(JsonAusgabe::neuesObjekt());
    wurzel.mitglied("max", std::numeric_limits<std::int64_t>::max());
    wurzel.mitglied("min", std::numeric_limits<std::int64_t>::min());
    wurzel.mitglied("null", 0);
    wurzel.mitglied("gross", std::numeric_limits<std::uint64_t>::max());
    // Output has no spaces, keys are sorted at every level, and the largest unsigned 64-bit value
    // is expected to come out as the largest signed one.
    EXPECT_EQ(schreibeJson(wurzel),
              "{\"gross\":9223372036854775807,\"max\":9223372036854775807,\"min\":-9223372036854775808,"
              "\"null\":0,\"zeilen\":[{\"aktiv\":true,\"menge\":-3},false,[],{}]}");

    std::string angehaengt = "x";
    // The two-argument form appends to the given string instead of replacing it, so the "x" stays
    // in front.
    schreibeJson(JsonAusgabe(true), angehaengt);
    EXPECT_EQ(angehaengt, "xtrue");
}

TEST(SchreibeJson, Maskierung) {
    const std::pair<std::string, std::string> faelle[] = {
        {"a/b", "\"a\\/b\""},
        {"\x1F", "\"\\u001f\""},
        {std::string("\0", 1), "\"\\u0000\""},
        {"\"\\", "\"\\\"\\\\\""},
        {"\b\t\n\f\r\x0B", "\"\\b\\t\\n\\f\\r\\u000b\""},
        {"\x7F", "\"\x7F\""},
        {"K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8", "\"K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
        {"a\xC3(", "\"a\xEF\xBF\xBD(\""},
    };
    for (const auto& [text, erwartet] : faelle) {
        EXPECT_EQ(schreibeJson(JsonAusgabe(text)), erwartet) << text;
        std::string aus;
        // maskiereJson also writes the surrounding quotes, so its output must equal the whole
        // written text value.
        maskiereJson(text, aus);
        EXPECT_EQ(aus, erwartet);
    }
}

TEST(SchreibeJson, LeserLiestWiederWasDerSchreiberSchrieb) {
    std::string alle;
    // Every ASCII byte, NUL and all control bytes included, goes into both a key and a value to
    // cover each escape path.
    for (int c = 0; c < 0x80; ++c) alle.push_back(static_cast<char>(c));
    alle += "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    auto o = JsonAusgabe::neuesObjekt();
    o.mitglied(alle, JsonAusgabe::Feld{alle, 42, true});
    const auto gelesen = liesJson(schreibeJson(o));
    ASSERT_TRUE(gelesen);
    ASSERT_EQ(gelesen->objekt().size(), 1u);
    // The reader must restore the exact bytes the writer escaped, in the key as well as in the
    // array text.
    EXPECT_EQ(gelesen->objekt()[0].schluessel, alle);
    const auto& f = gelesen->objekt()[0].wert.feld();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].text(), alle);
    EXPECT_EQ(f[1].zahlText(), "42");
    EXPECT_TRUE(f[2].wahrheit());
}

// ---------------------------------------------------------------------------
// Number texts

TEST(JsonZahlText, FormenUndGrenzen) {
    // Shortest digits that round-trip, as 0.1 + 0.2 shows; plain notation while the decimal
    // exponent lies between -4 and 15, so 0.0001 and 1e15 are plain but 0.00009999 and 1e16 are
    // not; exponents carry a sign and at least two digits, and -0 keeps its minus.
    const std::pair<double, const char*> faelle[] = {
        {12.0, "12"},
        {0.1, "0.1"},
        {0.00000015, "1.5e-07"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1.5, "1.5"},
        {1000.0, "1000"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00009999, "9.999e-05"},
        {0.00001, "1e-05"},
        {-1e-7, "-1e-07"},
        {9999999999999998.0, "9999999999999998"},
        {1e15, "1000000000000000"},
        {1234567890123.25, "1234567890123.25"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {-1e300, "-1e+300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& [x, text] : faelle) EXPECT_EQ(jsonZahlText(x), text) << text;
}

TEST(JsonZahlText, TexteDerRechnungszahlen) {
    // Reading and then formatting normalizes invoice spellings: 1.50 becomes 1.5, 1e3 becomes
    // 1000, 2.0 becomes 2 and -0.0 keeps its sign as -0.
    for (const auto& [eingabe, text] : {std::pair{"[1.50]", "1.5"}, {"[1e3]", "1000"}, {"[2.0]", "2"}, {"[-0.0]", "-0"}}) {
        const auto w = liesJson(eingabe);
        ASSERT_TRUE(w);
        EXPECT_EQ(jsonZahlText(w->feld()[0].zahl()), text) << eingabe;
    }
}

}  // namespace
}  // namespace velk
