// The host-style JSON functions, through aufruf as the dispatcher calls them,
// and their parts where a case is easier to show there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmjson.h"

namespace velk::fmjson {
namespace {

// Tests the JSON host functions through aufruf, where function 1 sets values, 2 gets a value by
// path and 3 formats a document. setze, hole and formatiere wrap those numbers. Failures come back
// as text starting with "? ". Parse failures use the lesefehler form with a 1-based character
// position. Getting and formatting share one parser, so each broken input is checked through both.
// The parts liesDokument, schreibe, liesPfad and zahlAusFMText are also tested directly where a
// case is easier to show there.
std::string setze(std::vector<std::string> texte) { return aufruf(1, texte); }
std::string hole(const std::string& json, const std::string& schluessel) { return aufruf(2, {json, schluessel}); }
std::string formatiere(const std::string& json) { return aufruf(3, {json}); }

// Expected text of a parse failure. Positions count characters from 1, and end of input is one
// past the last character, so "[1,2" (4 characters) reports 5.
std::string lesefehler(const std::string& grund, int zeichen) {
    return "? JSON nicht lesbar (" + grund + ", Zeichen " + std::to_string(zeichen) + ")";
}

// name only labels the failing case in the test output.
struct Fall {
    const char* name;
    std::string eingabe;
    std::string erwartet;
};

// ---------------------------------------------------------------------------
// Parser messages and positions

TEST(FMJsonLesen, MeldungenMitPosition) {
    const Fall faelle[] = {
        {"leer", "", lesefehler("Ende unerwartet", 1)},
        {"nur Leerraum", " \t\r\n", lesefehler("Ende unerwartet", 5)},
        {"Feld offen", "[1,2", lesefehler("Ende unerwartet", 5)},
        {"Feld offen nach Komma", "[1,", lesefehler("Ende unerwartet", 4)},
        {"Objekt offen", "{\"a\":1", lesefehler("Ende unerwartet", 7)},
        {"Semikolon im Feld", "[1;2]", lesefehler("\u201E,\u201C oder \u201E]\u201C erwartet", 3)},
        {"Komma vor ]", "[1,]", lesefehler("Wert erwartet", 4)},
        {"Doppelpunkt fehlt", "{\"a\" 1}", lesefehler("\u201E:\u201C erwartet", 6)},
        {"Doppelpunkt am Ende", "{\"a\"", lesefehler("\u201E:\u201C erwartet", 5)},
        {"Komma vor }", "{\"a\":1,}", lesefehler("Schl\u00FCssel erwartet", 8)},
        {"Zahl als Schluessel", "{1:2}", lesefehler("Schl\u00FCssel erwartet", 2)},
        {"Schluessel am Ende", "{\"a\":1,", lesefehler("Schl\u00FCssel erwartet", 8)},
        {"Komma fehlt im Objekt", "{\"a\":1 \"b\":2}", lesefehler("\u201E,\u201C oder \u201E}\u201C erwartet", 8)},
        {"01", "01", lesefehler("Zeichen nach dem Ende", 2)},
        {"zwei Werte", "1 2", lesefehler("Zeichen nach dem Ende", 3)},
        {"1.", "1.", lesefehler("Ziffer erwartet", 3)},
        {"1.x", "[1.x]", lesefehler("Ziffer erwartet", 4)},
        {"1e", "1e", lesefehler("Ziffer erwartet", 3)},
        {"1e+", "1e+", lesefehler("Ziffer erwartet", 4)},
        {"-x", "-x", lesefehler("Wert erwartet", 2)},
        {"-", "-", lesefehler("Wert erwartet", 2)},
        {".5", ".5", lesefehler("Wert erwartet", 1)},
        {"tru", "tru", lesefehler("unbekanntes Wort", 1)},
        {"Tru", "Tru", lesefehler("Wert erwartet", 1)},
        {"nulL im Feld", "[true, nulL]", lesefehler("unbekanntes Wort", 8)},
        {"Wort mit Rest", "truex", lesefehler("Zeichen nach dem Ende", 5)},
        {"NBSP ist kein Leerraum", "\u00A01", lesefehler("Wert erwartet", 1)},
        {"rohes LF im Text", "\"a\nb\"", lesefehler("Steuerzeichen im Text", 4)},
        {"roher Tab im Schluessel", "{\"\t\":1}", lesefehler("Steuerzeichen im Text", 4)},
        {"Escape x", "\"\\x\"", lesefehler("unbekanntes Escape \\x", 4)},
        {"Escape Umlaut", "\"\\\u00E4\"", lesefehler("unbekanntes Escape \\\u00E4", 4)},
        {"u12 am Ende", "\"\\u12", lesefehler("\\u unvollst\u00E4ndig", 6)},
        {"u12G4", "\"\\u12G4\"", lesefehler("\\u unvollst\u00E4ndig", 6)},
        {"hohes Surrogat dann Zeichen", "\"\\ud83dx\"", lesefehler("Ersatzzeichen unvollst\u00E4ndig", 8)},
        {"hohes Surrogat am Ende", "\"\\ud83d", lesefehler("Ersatzzeichen unvollst\u00E4ndig", 8)},
        {"hohes Surrogat dann A", "\"\\ud83d\\u0041\"", lesefehler("Ersatzzeichen unvollst\u00E4ndig", 14)},
        {"hohes Surrogat dann kurzes u", "\"\\ud83d\\u00\"", lesefehler("\\u unvollst\u00E4ndig", 12)},
        {"tiefes Surrogat allein", "\"\\ude00\"", lesefehler("Ersatzzeichen unvollst\u00E4ndig", 8)},
        {"Text offen", "\"abc", lesefehler("Text nicht abgeschlossen", 5)},
        {"Backslash am Ende", "\"ab\\", lesefehler("Text nicht abgeschlossen", 5)},
        // Positions count characters, not bytes.
        {"Umlaut zaehlt eins", "\"\u00E4\" x", lesefehler("Zeichen nach dem Ende", 5)},
        {"Emoji zaehlt eins", "[\"\U0001F600\u20AC\" x]", lesefehler("\u201E,\u201C oder \u201E]\u201C erwartet", 7)},
        {"Umlaut am Anfang", "\u00E4", lesefehler("Wert erwartet", 1)},
    };
    // Both calls must give identical messages, so getting with an empty path parses the whole
    // document before it looks at the path.
    for (const auto& f : faelle) {
        EXPECT_EQ(formatiere(f.eingabe), f.erwartet) << f.name;
        EXPECT_EQ(hole(f.eingabe, ""), f.erwartet) << f.name;
    }
}

TEST(FMJsonLesen, TiefeGrenzeBei500Ebenen) {
    // feld(n) nests the number 1 in n arrays; the root array is at depth 0.
    auto feld = [](int n) { return std::string(n, '[') + "1" + std::string(n, ']'); };
    EXPECT_EQ(hole(feld(499), ""), feld(499));
    // With 500 brackets the number is the first value at depth 500, and the error points at it:
    // character 501.
    EXPECT_EQ(hole(feld(500), ""), lesefehler("zu tief verschachtelt", 501));
    // An empty array at depth 499 is still a value at that depth.
    EXPECT_EQ(hole(std::string(500, '[') + std::string(500, ']'), ""), std::string(500, '[') + std::string(500, ']'));
    // Here the refused value is the 501st bracket itself, again at character 501.
    EXPECT_EQ(hole(std::string(501, '[') + std::string(501, ']'), ""), lesefehler("zu tief verschachtelt", 501));
    // Far deeper input fails at the same place instead of exhausting the stack.
    EXPECT_EQ(hole(std::string(1'000'000, '['), ""), lesefehler("zu tief verschachtelt", 501));
}

TEST(FMJsonLesen, WurzelJederArtUndZahlenAlsText) {
    const Fall faelle[] = {
        {"Text", " \"x\" ", "\"x\""},
        {"Zahl", "-12.50e+3", "-12.50e+3"},
        {"true", "true", "true"},
        {"null", "null", "null"},
        {"Zahlen behalten ihren Text", "[1.50,1E3,-0,0]", "[\r  1.50,\r  1E3,\r  -0,\r  0\r]"},
        {"doppelter Schluessel: der erste bleibt", "{\"a\":1,\"a\":2}", "{\r  \"a\": 1\r}"},
    };
    // Formatted output breaks lines with CR and indents two spaces per level. Numbers keep their
    // source text, so "1.50" and "1E3" are not rewritten. A duplicate key keeps the first value
    // and drops the second.
    for (const auto& f : faelle) EXPECT_EQ(formatiere(f.eingabe), f.erwartet) << f.name;
    Wert w;
    // liesDokument returns nothing on success.
    ASSERT_FALSE(liesDokument("{\"b\":true,\"a\":null}", w));
    ASSERT_EQ(w.art(), Wert::Art::objekt);
    // Members come out sorted by key: "a" is first though "b" was written first.
    EXPECT_EQ(w.objekt()[0].schluessel, "a");
    EXPECT_EQ(w.finde("b")->art(), Wert::Art::wahrheit);
    // finde gives a null pointer for a missing key.
    EXPECT_EQ(w.finde("c"), nullptr);
}

// ---------------------------------------------------------------------------
// Writing

TEST(FMJsonFormatieren, EinrueckungUndReihenfolge) {
    const Fall faelle[] = {
        {"Beispiel", "{\"b\":1,\"a\":[true]}", "{\r  \"a\": [\r    true\r  ],\r  \"b\": 1\r}"},
        {"leere bleiben einzeilig", "{\"a\":[],\"b\":{}}", "{\r  \"a\": [],\r  \"b\": {}\r}"},
        {"leeres Feld", " [ ] ", "[]"},
        {"leeres Objekt", "{ }", "{}"},
        {"Schluessel nach Bytes", "{\"b\":1,\"B\":2,\"a\":3,\"\u00E4\":4}",
         "{\r  \"B\": 2,\r  \"a\": 3,\r  \"b\": 1,\r  \"\u00E4\": 4\r}"},
        {"Schraegstrich bleibt, Steuerzeichen werden maskiert", "[\"a/b\\u001f\\u0000\\b\\t\\n\\f\\r\\\"\\\\\u007F\"]",
         "[\r  \"a/b\\u001f\\u0000\\b\\t\\n\\f\\r\\\"\\\\\u007F\"\r]"},
        {"Escapes werden aufgeloest", "[\"\\u00e4\\ud83d\\ude00\\/\"]", "[\r  \"\u00E4\U0001F600/\"\r]"},
        {"drei Ebenen", "[[[1]]]", "[\r  [\r    [\r      1\r    ]\r  ]\r]"},
    };
    for (const auto& f : faelle) EXPECT_EQ(formatiere(f.eingabe), f.erwartet) << f.name;
}

TEST(FMJsonFormatieren, Parameteranzahl) {
    // Formatting accepts exactly one parameter, so both none and two give the same message.
    EXPECT_EQ(aufruf(3, {}), "? Parameter: JSON");
    EXPECT_EQ(aufruf(3, {"{}", "{}"}), "? Parameter: JSON");
}

TEST(FMJsonFormatieren, AntwortGrenze) {
    Wert w;
    ASSERT_FALSE(liesDokument("[[[[1,2,3,4,5,6,7,8,9]]]]", w));
    std::string aus;
    // schreibe returns nothing when the text fits within the limit, and a failure carrying a
    // message when it does not.
    EXPECT_FALSE(schreibe(w, "  ", aus, 1000));
    aus.clear();
    const auto f = schreibe(w, "  ", aus, 40);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text, "Ergebnis zu gro\u00DF");
    // Indenting deep nesting multiplies the size, yet stays within the limit.
    std::string tief = std::string(499, '[') + "0";
    for (int i = 0; i < 20000; ++i) tief += ",0";
    tief += std::string(499, ']');
    aus.clear();
    EXPECT_FALSE(liesDokument(tief, w));
    // That far exceeds the limit, so writing fails.
    EXPECT_TRUE(schreibe(w, "  ", aus, 1'000'000));
    // The partial buffer may exceed the limit only by a small slack, which shows the writer stops
    // once it crosses the limit instead of first building all 20 million characters.
    EXPECT_LT(aus.size(), 1'000'000u + 2'000u);
}

// ---------------------------------------------------------------------------
// Getting

TEST(FMJsonHolen, Pfade) {
    // The key " a" begins with a blank, and "t" holds escapes for a quote and "ä".
    const std::string d = "{\"a\":[10,20],\"t\":\"x\\\"y\\u00e4/\",\"w\":true,\"f\":false,\"n\":null,"
                          "\"o\":{\"z\":1,\"b\":[]},\" a\":\"blank\",\"z\":1.50}";
    // On get, a path that finds nothing yields empty text, not an error; this covers a too-large
    // index, a name on an array and an index on an object. "[+]" is refused only when reached.
    // Strings come out unquoted and unescaped, and booleans as 1 or 0. Containers come out compact
    // with sorted keys. Dots only separate names, and empty steps are skipped. Index text is
    // trimmed before the check, so "a[ ]" reports an empty index.
    const Fall faelle[] = {
        {"Index", "a[1]", "20"},
        {"Index mit Leerraum und Nullen", "a[ 01 ]", "20"},
        {"Index zu gross", "a[5]", ""},
        {"Index riesig", "a[99999999999999999999999]", ""},
        {"fehlender Schluessel", "b", ""},
        {"Name auf Feld", "a.x", ""},
        {"Index auf Objekt", "o[0]", ""},
        {"Anhaengen", "a[+]", "? [+] geht nur beim Setzen"},
        {"Anhaengen nicht erreicht", "b[+]", ""},
        {"Text ohne Anfuehrung", "t", "x\"y\u00E4/"},
        {"true", "w", "1"},
        {"false", "f", "0"},
        {"null", "n", ""},
        {"Zahl als Text", "z", "1.50"},
        {"Objekt kompakt und sortiert", "o", "{\"b\":[],\"z\":1}"},
        {"Feld kompakt", "a", "[10,20]"},
        {"Punkte ohne Wirkung", "..o..z.", "1"},
        {"Blank gehoert zum Namen", " a", "blank"},
        {"leerer Pfad", "", "{\" a\":\"blank\",\"a\":[10,20],\"f\":false,\"n\":null,\"o\":{\"b\":[],\"z\":1},"
                            "\"t\":\"x\\\"y\u00E4/\",\"w\":true,\"z\":1.50}"},
        {"Index keine Zahl", "a[x]", "? Schl\u00FCssel \u201Ea[x]\u201C: Index \u201Ex\u201C ist keine Zahl"},
        {"Index leer", "a[ ]", "? Schl\u00FCssel \u201Ea[ ]\u201C: Index \u201E\u201C ist keine Zahl"},
        {"Index negativ", "a[-1]", "? Schl\u00FCssel \u201Ea[-1]\u201C: Index \u201E-1\u201C ist keine Zahl"},
        {"Klammer fehlt", "a[1", "? Schl\u00FCssel \u201Ea[1\u201C: ] fehlt"},
    };
    for (const auto& f : faelle) EXPECT_EQ(hole(d, f.eingabe), f.erwartet) << f.name;
    // Each index descends one level: [0] gives [1,[2,3]], then [1] gives [2,3], then [1] gives 3.
    EXPECT_EQ(hole("[[1,[2,3]]]", "[0][1][1]"), "3");
    EXPECT_EQ(hole("\"text\"", ""), "text");
    // A "]" without an opening "[" stays part of the name.
    EXPECT_EQ(hole("{\"a]b\":1}", "a]b"), "1");
    // A broken document is reported before the path is used.
    EXPECT_EQ(hole("{\"a\"", "a"), lesefehler("\u201E:\u201C erwartet", 5));
}

TEST(FMJsonHolen, Parameteranzahl) {
    // Getting needs exactly two parameters.
    EXPECT_EQ(aufruf(2, {"{}"}), "? Parameter: JSON ; Schl\u00FCssel");
    EXPECT_EQ(aufruf(2, {"{}", "a", "b"}), "? Parameter: JSON ; Schl\u00FCssel");
}

TEST(FMJsonPfad, Schritte) {
    std::vector<Schritt> s;
    // liesPfad returns nothing on success. A name directly after "]" starts a new step without a
    // dot. Blanks stay in names, so " c" keeps its blank.
    ASSERT_FALSE(liesPfad("a.b[2][+]. c[007]x", s));
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0].art, Schritt::Art::name);
    EXPECT_EQ(s[0].name, "a");
    EXPECT_EQ(s[1].name, "b");
    EXPECT_EQ(s[2].art, Schritt::Art::index);
    EXPECT_EQ(s[2].index, 2u);
    EXPECT_EQ(s[3].art, Schritt::Art::anhaengen);
    EXPECT_EQ(s[4].name, " c");
    EXPECT_EQ(s[5].index, 7u);
    // indexText keeps the number without leading zeros, so "007" gives "7" and "000" gives "0".
    EXPECT_EQ(s[5].indexText, "7");
    EXPECT_EQ(s[6].name, "x");
    ASSERT_FALSE(liesPfad("[000]", s));
    EXPECT_EQ(s[0].indexText, "0");
    ASSERT_FALSE(liesPfad("...", s));
    // The vector is cleared before parsing, so a path of only dots leaves it empty even after
    // earlier use.
    EXPECT_TRUE(s.empty());
}

// ---------------------------------------------------------------------------
// Setting

TEST(FMJsonSetzen, Pfade) {
    // Arguments are the document, then triples of key, value and type, applied in order so that
    // later ones overwrite. Blank input starts as an empty object. A missing or wrongly shaped
    // container on the path is replaced; for example, 5 under "a" becomes {"b":1}. Indexes past
    // the end pad with null, and "[+]" appends, turning a non-array into an array. Output is
    // compact with byte-sorted keys, and a duplicate key keeps only its first value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> faelle = {
        {{"", "a.b", "1", "number"}, "{\"a\":{\"b\":1}}"},
        {{" \r\n ", "a", "1", "number"}, "{\"a\":1}"},
        {{"{}", "liste[2]", "x", "string"}, "{\"liste\":[null,null,\"x\"]}"},
        {{"[1]", "[+]", "2", "2"}, "[1,2]"},
        {{"{\"a\":1}", "a[+]", "x", "1"}, "{\"a\":[\"x\"]}"},
        {{"{\"a\":5}", "a.b", "1", "2"}, "{\"a\":{\"b\":1}}"},
        {{"{\"a\":{\"x\":1}}", "a[1]", "y", "1"}, "{\"a\":[null,\"y\"]}"},
        {{"[1,2,3]", "[1]", "egal", "null"}, "[1,null,3]"},
        {{"[1,2,3]", "x", "1", "2"}, "{\"x\":1}"},
        {{"5", "a", "1", "2"}, "{\"a\":1}"},
        {{"{\"b\":1}", "a", "2", "2"}, "{\"a\":2,\"b\":1}"},
        {{"{\"B\":1}", "a", "2", "2"}, "{\"B\":1,\"a\":2}"},
        {{"{\"a\":{\"b\":1,\"c\":2}}", "a.b", "3", "2"}, "{\"a\":{\"b\":3,\"c\":2}}"},
        {{"{\"a\":1,\"a\":2}", "b", "3", "2"}, "{\"a\":1,\"b\":3}"},
        {{"{}", "a[0][0].b", "x", "1"}, "{\"a\":[[{\"b\":\"x\"}]]}"},
        {{"{}", "a", "1", "2", "a", "2", "2", "b[+]", "x", "1", "b[+]", "y", "1"}, "{\"a\":2,\"b\":[\"x\",\"y\"]}"},
        {{"{}", "liste[0001]", "x", "1"}, "{\"liste\":[null,\"x\"]}"},
        {{"{}", "a/b", "x/y", "1"}, "{\"a/b\":\"x/y\"}"},
    };
    for (const auto& [texte, erwartet] : faelle) EXPECT_EQ(setze(texte), erwartet) << texte[1];
}

// String values are kept verbatim and escaped on output. "raw" parses the value and stores it
// compactly, but stores empty or unreadable text as a string. "object" and "array" turn blank text
// into an empty container and reject the other kind. A value that fails to parse reports its own
// position. "null" ignores the value.
TEST(FMJsonSetzen, Werte) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> faelle = {
        {{"{}", "a", " x ", "string"}, "{\"a\":\" x \"}"},
        {{"{}", "a", "\"q\"\n", "string"}, "{\"a\":\"\\\"q\\\"\\n\"}"},
        {{"{}", "a", "[1, {\"b\" : 2}]", "raw"}, "{\"a\":[1,{\"b\":2}]}"},
        {{"{}", "a", " 1.50 ", "raw"}, "{\"a\":1.50}"},
        {{"{}", "a", "[1,", "raw"}, "{\"a\":\"[1,\"}"},
        {{"{}", "a", "", "raw"}, "{\"a\":\"\"}"},
        {{"{}", "a", "", "object"}, "{\"a\":{}}"},
        {{"{}", "a", "  ", "array"}, "{\"a\":[]}"},
        {{"{}", "a", "{\"x\":[1]}", "object"}, "{\"a\":{\"x\":[1]}}"},
        {{"{}", "a", "[1]", "object"}, "? Wert ist kein JSON-Objekt"},
        {{"{}", "a", "{}", "array"}, "? Wert ist kein JSON-Feld (Array)"},
        {{"{}", "a", "\"x\"", "array"}, "? Wert ist kein JSON-Feld (Array)"},
        {{"{}", "a", "{bad", "object"}, lesefehler("Schl\u00FCssel erwartet", 2)},
        {{"{}", "a", "x", "null"}, "{\"a\":null}"},
        {{"{\"a\":", "a", "1", "2"}, lesefehler("Ende unerwartet", 6)},
    };
    for (const auto& [texte, erwartet] : faelle) EXPECT_EQ(setze(texte), erwartet) << texte[2] << " " << texte[3];
}

// Setting a number and zahlAusFMText must agree on every case. A decimal comma becomes a point,
// and a sign or leading zero that changes nothing is dropped: "-0.00" gives "0.00" and "00.10"
// gives "0.10". Fraction digits and the exponent's own digits stay, but E becomes e. Blank text
// gives 0, and outer non-breaking and ideographic spaces are trimmed.
TEST(FMJsonSetzen, Zahlen) {
    const std::pair<std::string, std::string> faelle[] = {
        {"1,5", "1.5"},         {"-0", "0"},         {"007", "7"},          {",5", "0.5"},
        {"", "0"},              {"  ", "0"},         {" -1.50e+3 ", "-1.50e+3"}, {"1E5", "1e5"},
        {"+7", "7"},            {"-.5", "-0.5"},     {"-0.00", "0.00"},     {"-0e5", "0e5"},
        {"5.", "5"},            {"00.10", "0.10"},   {"1e-07", "1e-07"},    {"\u00A012\u3000", "12"},
    };
    for (const auto& [eingabe, zahl] : faelle) {
        EXPECT_EQ(setze({"", "a", eingabe, "number"}), "{\"a\":" + zahl + "}") << eingabe;
        EXPECT_EQ(zahlAusFMText(eingabe), zahl) << eingabe;
    }
    // Refused forms include thousands grouping, a second separator, hex, an inner blank, a
    // fullwidth digit and an exponent without digits.
    const std::string keine[] = {"1.234,56", "1,2,3", "1..2", ".", "-", "+-5", "abc", "1e", "1e+", "1e5e5",
                                 "0x10", "1 000", "\uFF11", "1.5.", "e5", "--1"};
    for (const auto& eingabe : keine) {
        EXPECT_EQ(setze({"", "a", eingabe, "number"}), "? \u201E" + eingabe + "\u201C ist keine Zahl") << eingabe;
        EXPECT_FALSE(zahlAusFMText(eingabe)) << eingabe;
    }
}

TEST(FMJsonSetzen, Wahrheitswerte) {
    // Words "true" and "false" match in any case after trimming. Any other text counts as a
    // number, true when non-zero: "0,5" and "-3" are true, while "0e5" and "-0" are false.
    // Unreadable words such as "ja" and "wahr" are false.
    const std::pair<std::string, bool> faelle[] = {
        {"ja", false}, {"1", true},  {"2", true},    {"true", true},  {" TRUE ", true}, {"0", false},
        {"", false},   {"-0", false}, {"0,5", true}, {"wahr", false}, {"0e5", false},  {"0.000", false},
        {"-3", true},  {"false", false},
    };
    for (const auto& [eingabe, wahr] : faelle)
        EXPECT_EQ(setze({"", "a", eingabe, "boolean"}), wahr ? "{\"a\":true}" : "{\"a\":false}") << eingabe;
}

TEST(FMJsonSetzen, Typwoerter) {
    // A type is a single digit 0 to 6, a name, or the name with a "json" prefix, in any case and
    // trimmed. The same value "[1]" becomes an array as raw, a quoted string as string and false
    // as boolean.
    const std::pair<std::vector<std::string>, std::string> woerter[] = {
        {{"0", "raw", "jsonraw", " JSONRaw "}, "[1]"},
        {{"1", "string", "jsonstring", " JSONString\t"}, "\"[1]\""},
        {{"3", "object", "jsonobject", "JSONOBJECT"}, "? Wert ist kein JSON-Objekt"},
        {{"4", "array", "jsonarray", "Array"}, "[1]"},
        {{"5", "boolean", "jsonboolean", "Boolean"}, "false"},
        {{"6", "null", "jsonnull", "NULL"}, "null"},
    };
    for (const auto& [liste, wert] : woerter) {
        for (const auto& typ : liste) {
            const std::string antwort = setze({"{}", "a", "[1]", typ});
            // rfind at position 0 tests whether the expected answer starts with "? ", marking an
            // error case.
            if (wert.rfind("? ", 0) == 0) EXPECT_EQ(antwort, wert) << typ;
            else EXPECT_EQ(antwort, "{\"a\":" + wert + "}") << typ;
        }
    }
    for (const std::string typ : {"2", "number", "jsonnumber", " JsonNumber "})
        EXPECT_EQ(setze({"{}", "a", "3", typ}), "{\"a\":3}") << typ;
    // "02" and "7" are refused, so the digit form must be one character within range.
    for (const std::string typ : {"text", " Text ", "7", "", "json", "02", "jsonstrings"})
        EXPECT_EQ(setze({"{}", "a", "1", typ}), "? Unbekannter Typ \u201E" + typ + "\u201C") << typ;
}

TEST(FMJsonSetzen, FehlerUndIhreReihenfolge) {
    // The parameter count must be 1 plus a positive multiple of 3. A key that is empty after
    // dropping dots is missing. An index above 1,000,000 is refused. An error returns no partial
    // document.
    const std::vector<std::pair<std::vector<std::string>, std::string>> faelle = {
        {{"{}", "a", "1"}, "? Parameter: JSON, dann je Angabe Schl\u00FCssel ; Wert ; Typ"},
        {{"{}", "a", "1", "2", "b"}, "? Parameter: JSON, dann je Angabe Schl\u00FCssel ; Wert ; Typ"},
        {{"{}", "a", "1", "2", "b", "2"}, "? Parameter: JSON, dann je Angabe Schl\u00FCssel ; Wert ; Typ"},
        {{"{}", "", "1", "2"}, "? Schl\u00FCssel fehlt"},
        {{"{}", "..", "1", "2"}, "? Schl\u00FCssel fehlt"},
        {{"{}", "liste[1000001]", "x", "1"}, "? Index 1000001 zu gro\u00DF"},
        {{"{}", "liste[99999999999999999999]", "x", "1"}, "? Index 99999999999999999999 zu gro\u00DF"},
        {{"{}", "a[x]", "1", "2"}, "? Schl\u00FCssel \u201Ea[x]\u201C: Index \u201Ex\u201C ist keine Zahl"},
        {{"{}", "a[", "1", "2"}, "? Schl\u00FCssel \u201Ea[\u201C: ] fehlt"},
        // The type is checked before the key, the key before the value.
        {{"{}", "a[", "x", "zahl"}, "? Unbekannter Typ \u201Ezahl\u201C"},
        {{"{}", "", "x", "number"}, "? Schl\u00FCssel fehlt"},
        // The first failing triple ends the call.
        {{"{}", "a", "1", "number", "b", "x", "number", "c", "", "typ"}, "? \u201Ex\u201C ist keine Zahl"},
        {{"kein json", "a", "1", "2"}, lesefehler("Wert erwartet", 1)},
        {{"nicht json", "a", "1", "2"}, lesefehler("unbekanntes Wort", 1)},
    };
    for (const auto& [texte, erwartet] : faelle) EXPECT_EQ(setze(texte), erwartet) << texte.size();
}

TEST(FMJsonSetzen, GroessterIndex) {
    // Index 1,000,000 is the largest allowed: it gives 1,000,000 nulls of 5 characters each
    // ("null,") before "x".
    const std::string antwort = setze({"{}", "liste[1000000]", "x", "1"});
    ASSERT_EQ(antwort.size(), std::string("{\"liste\":[").size() + 1'000'000 * 5 + std::string("\"x\"]}").size());
    EXPECT_EQ(antwort.substr(antwort.size() - 15), "null,null,\"x\"]}");
    // Padding is limited over the whole call, not only per index.
    EXPECT_EQ(setze({"{}", "a[1000000]", "1", "2", "b[1000000]", "1", "2"}),
              "? Index 1000000 zu gro\u00DF (insgesamt zu viele Elemente)");
    // Setting inside what exists already adds nothing.
    EXPECT_EQ(setze({"{}", "a[1000000]", "1", "2", "a[999999]", "1", "2", "a[+]", "1", "2"}).size(),
              std::string("{\"a\":[]}").size() + 999'999 * std::string("null,").size() + std::string("1,1,1").size());
}

TEST(FMJsonSetzen, TiefeDesErgebnissesBleibtLesbar) {
    std::string pfad;
    // The trailing dot adds only an empty step, which is skipped.
    for (int i = 0; i < 499; ++i) pfad += "a.";
    // 499 steps put the value at depth 499: the deepest the parser reads.
    const std::string antwort = setze({"", pfad, "1", "2"});
    ASSERT_EQ(antwort.rfind("{\"a\":", 0), 0u);
    // The result must read back through the same parser, which refuses depth 500.
    EXPECT_EQ(hole(antwort, pfad), "1");
    EXPECT_EQ(setze({"", pfad + "a", "1", "2"}),
              "? Schl\u00FCssel \u201E" + pfad + "a\u201C: zu tief verschachtelt");
    // The new value's own levels count too.
    std::string kurz;
    // 497 steps put [[1]] at depth 497, so its innermost 1 lies at depth 499; one more bracket
    // reaches 500 and is refused under both raw and array.
    for (int i = 0; i < 497; ++i) kurz += "a.";
    EXPECT_EQ(setze({"", kurz, "[[1]]", "raw"}).rfind("{\"a\":", 0), 0u);
    EXPECT_EQ(setze({"", kurz, "[[[1]]]", "raw"}),
              "? Schl\u00FCssel \u201E" + kurz + "\u201C: zu tief verschachtelt");
    EXPECT_EQ(setze({"", kurz, "[[[1]]]", "array"}),
              "? Schl\u00FCssel \u201E" + kurz + "\u201C: zu tief verschachtelt");
    // A long path is refused before anything is built.
    std::string lang;
    for (int i = 0; i < 100'000; ++i) lang += "[0]";
    // Each "[0]" is one step, so 100,000 steps far exceed the depth limit, and the message quotes
    // the whole path.
    EXPECT_EQ(setze({"", lang, "1", "2"}), "? Schl\u00FCssel \u201E" + lang + "\u201C: zu tief verschachtelt");
}

}  // namespace
}  // namespace velk::fmjson
