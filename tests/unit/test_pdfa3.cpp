// The PDF/A-3 writer: reading and checking the input, the kept and patched
// bytes, the appended objects with the new table and trailer, the date and
// string texts, the document identifier, the XMP packet and the colour
// profile. Byte-level only, so these run under wine as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "pdfa3.h"
#include "test_pdfa3_hilfe.h"
#include "test_plattform_fake.h"

using namespace velk;
using namespace velk::MVPdfA3;
using namespace pdfa3test;

namespace {

// Checks the hybrid writer from its smallest parts up to whole conversions: refusal texts, the
// readers for startxref, cross-reference tables, trailers and the catalog, the in-place blanking
// patches, text and date formatting, the document identifier, the XMP packet, the colour profile,
// and finally the output for built and stored inputs. Most inputs come from PdfBau, whose text d
// and map objekte of offsets let a case predict where each object must sit afterwards;
// pruefeAufbau reads the output back so offsets, generations, /Size and the root can be compared.
// The identifier key is shared state, so cases that expect fixed identifiers first call
// dokumentIdSchluesselVergessen.
const std::string kein = "Die Datei ist kein PDF.";
const std::string nichtLesbar = "Der Aufbau des PDF ist nicht lesbar.";
const std::string katalogFehlt = "Der Katalog des PDF fehlt.";
// Builds the text for Fehler::nichtUnterstuetzt with the reason in parentheses, the same form
// pdfFehlerText produces in the cases of TexteDerFehler.
std::string nicht(const std::string& was) { return "Dieser PDF-Aufbau wird nicht unterstützt (" + was + ")."; }

// Replaces only the first occurrence; a missing pattern is recorded as a failure naming the
// pattern, and the string comes back unchanged so the remaining cases still run.
std::string ersetze(std::string s, const std::string& alt, const std::string& neu) {
    const auto p = s.find(alt);
    EXPECT_NE(p, std::string::npos) << alt;
    if (p != std::string::npos) s.replace(p, alt.size(), neu);
    return s;
}

// Restarts each search one byte after the previous hit, so overlapping matches count too: "aa"
// occurs three times in "aaaa".
std::size_t anzahl(const std::string& t, const std::string& was) {
    std::size_t n = 0;
    for (std::size_t p = t.find(was); p != std::string::npos; p = t.find(was, p + 1)) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Failure texts

TEST(PdfA3Fehler, TexteDerFehler) {
    // Each case pairs an error kind and its detail text with the exact sentence shown to the user.
    struct Fall {
        Fehler f;
        std::string text;
    } faelle[] = {
        {{Fehler::keinPDF, ""}, "Die Datei ist kein PDF."},
        {{Fehler::querverweisNichtLesbar, ""}, "Der Aufbau des PDF ist nicht lesbar."},
        {{Fehler::katalogNichtGefunden, ""}, "Der Katalog des PDF fehlt."},
        {{Fehler::nichtUnterstuetzt, "Querverweis-Stream"}, "Dieser PDF-Aufbau wird nicht unterstützt (Querverweis-Stream)."},
        {{Fehler::nichtUnterstuetzt, "Katalog enthält bereits /AF"},
         "Dieser PDF-Aufbau wird nicht unterstützt (Katalog enthält bereits /AF)."},
    };
    // The detail text only appears for nichtUnterstuetzt, inside the parentheses; the other kinds
    // have fixed sentences.
    for (const auto& f : faelle) EXPECT_EQ(pdfFehlerText(f.f), f.text);
}

// Every refusal, through the whole conversion, with its exact text.
TEST(PdfA3Fehler, AbweisungenMitText) {
    // Appends a table with the given trailer dictionary to the built input and returns the whole
    // text; the default names five entries and object 1 as the root.
    auto mitTabelle = [](PdfBau p, const std::string& trailer = "/Size 5 /Root 1 0 R") {
        p.tabelle(trailer);
        return p.d;
    };
    // This accepted input is the base for the cases below that change it by one substring at a
    // time.
    const std::string einfach = mitTabelle(einfachesPdf());
    // s is the table's offset, so the cases below can rewrite exactly the number behind startxref.
    const std::size_t s = einfach.find("xref\n0 5\n");

    // A linearized file: the last startxref names the first-page section
    // near the start; the objects it lists lie behind it.
    PdfBau lin;
    // Object 5 carries a linearization dictionary, the marker the reader must recognise once it
    // has followed the table chain.
    lin.objekt(5, "<< /Linearized 1 /L 999 /O 3 /E 500 /N 1 /T 900 /H [100 50] >>");
    // Remembered because the final startxref must point back here, to a section near the start of
    // the file.
    const std::size_t ersteTabelle = lin.d.size();
    // The /Prev value is ten zeros so it can be replaced by another ten-digit number later without
    // moving any byte.
    lin.d += "xref\n1 4\n0000000400 00000 n\r\n0000000450 00000 n\r\n0000000500 00000 n\r\n0000000550 00000 n\r\n"
             "trailer\n<< /Size 6 /Root 1 0 R /Prev 0000000000 >>\nstartxref\n0\n%%EOF\n";
    {
        // The first-page objects would follow here; the main table ends the file.
        const std::size_t haupt = lin.d.size();
        // The main table ends the file, and its startxref names the first table, as a linearized
        // layout does.
        lin.d += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 6 >>\nstartxref\n" + std::to_string(ersteTabelle) +
                 "\n%%EOF\n";
        // mitNullen pads the main table's offset to ten digits, keeping the length equal to the
        // placeholder so every offset recorded earlier stays valid.
        lin.d = ersetze(lin.d, "/Prev 0000000000", "/Prev " + mitNullen(haupt, 10));
    }

    // An older section, reached by /Prev, that is a cross-reference stream.
    PdfBau mitStrom = einfachesPdf();
    // The offset where object 9 begins; the later table's /Prev and a startxref both name it.
    const std::size_t stromAbschnitt = mitStrom.d.size();
    // An object dictionary of /Type /XRef stands where a classic table was expected, so reading
    // this older section must be refused as a stream.
    mitStrom.objekt(9, "<< /Type /XRef /Size 5 /W [1 2 1] /Length 0 >>\nstream\n\nendstream");
    mitStrom.d += "startxref\n" + std::to_string(stromAbschnitt) + "\n%%EOF\n";
    // The second argument lists which objects the new table names; here only object 1, all others
    // must be found through /Prev.
    mitStrom.tabelle("/Size 10 /Root 1 0 R /Prev " + std::to_string(stromAbschnitt), {1});

    // /Prev pointing at its own section.
    PdfBau schleife = einfachesPdf();
    // The table is written at exactly this offset, so /Prev names the section itself and following
    // it would never end.
    const std::size_t eigene = schleife.d.size();
    schleife.tabelle("/Size 5 /Root 1 0 R /Prev " + std::to_string(eigene));

    // /Prev pointing forward, behind the cut.
    PdfBau vorwaerts = einfachesPdf();
    // The placeholder "/Prev 0" is replaced below once the final length is known.
    vorwaerts.tabelle("/Size 5 /Root 1 0 R /Prev 0");
    {
        const std::string erste = vorwaerts.d;
        // Places a second table 200 bytes past the current end, behind the cut at the last
        // startxref's table.
        const std::size_t hinten = erste.size() + 200;
        vorwaerts.d = ersetze(erste, "/Prev 0", "/Prev " + std::to_string(hinten));
        // Fills with line ends up to that offset; the replacement made the text only a few bytes
        // longer, so the count stays positive.
        vorwaerts.d += std::string(hinten - vorwaerts.d.size(), '\n');
        vorwaerts.d += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 5 >>\n";
    }

    // Object 1 written with generation 1 while the table says 0.
    PdfBau falscheGeneration = einfachesPdf();
    // "1 1 obj" has the same length as "1 0 obj", so only the generation differs while every
    // offset still matches.
    falscheGeneration.d = ersetze(falscheGeneration.d, "1 0 obj", "1 1 obj");

    // An object written after the table, so the cut would drop it.
    std::string hinterDemSchnitt;
    {
        PdfBau p = einfachesPdf();
        // Records object 5 at an offset 1000 bytes past the current end, behind the table that
        // tabelle appends next.
        p.objekte[5] = {p.d.size() + 1000, 0};
        p.tabelle("/Size 6 /Root 1 0 R");
        // The object text is appended after the trailer, so it lies behind the table and the entry
        // cannot name an object the writer keeps.
        hinterDemSchnitt = p.d + "5 0 obj\n<< >>\nendobj\n";
    }

    // Replacements of this catalog keep its length by padding with blanks, so the table's offsets
    // still fit.
    const std::string katalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // name only labels a failing case in the message; pdf is the whole input and text the exact
    // refusal expected.
    struct Fall {
        std::string name;
        std::string pdf;
        std::string text;
    } faelle[] = {
        {"leer", "", kein},
        {"nur der Anfang des Kopfes", "%PDF-1.", kein},
        {"kürzer als 17 Bytes", "%PDF-1.4\n%%EOF\n", kein},
        {"Version 2.0", ersetze(einfach, "%PDF-1.4", "%PDF-2.0"), kein},
        {"Leerzeichen vor dem Kopf", " " + einfach, kein},
        {"kein startxref", ersetze(einfach, "startxref", "startxreF"), nichtLesbar},
        {"startxref ohne Zahl", ersetze(einfach, "startxref\n" + std::to_string(s), "startxref\nabc"), nichtLesbar},
        {"startxref negativ", ersetze(einfach, "startxref\n" + std::to_string(s), "startxref\n-5"), nichtLesbar},
        {"startxref zu weit hinten für die 40 Bytes",
         ersetze(einfach, "startxref\n" + std::to_string(s), "startxref" + std::string(40, ' ') + std::to_string(s)),
         nichtLesbar},
        {"startxref hinter dem Dateiende", ersetze(einfach, "startxref\n" + std::to_string(s), "startxref\n999999"),
         nicht("Querverweis-Stream")},
        {"startxref zeigt auf ein Objekt", ersetze(einfach, "startxref\n" + std::to_string(s), "startxref\n15"),
         nicht("Querverweis-Stream")},
        {"Kopfzeile mit drei Teilen", ersetze(einfach, "xref\n0 5\n", "xref\n0 5 0\n"), nichtLesbar},
        {"Kopfzeile mit einem Teil", ersetze(einfach, "xref\n0 5\n", "xref\n05\n"), nichtLesbar},
        {"negative Anzahl", ersetze(einfach, "xref\n0 5\n", "xref\n0 -5\n"), nichtLesbar},
        {"negative erste Nummer", ersetze(einfach, "xref\n0 5\n", "xref\n-1 5\n"), nichtLesbar},
        {"weniger Einträge als angekündigt", ersetze(einfach, "xref\n0 5\n", "xref\n0 6\n"), nichtLesbar},
        {"Eintrag mit zwei Teilen", ersetze(einfach, "0000000000 65535 f\r\n", "0000000000 f\r\n"), nichtLesbar},
        {"Eintrag mit unlesbarem Offset", ersetze(einfach, "0000000000 65535 f\r\n", "00000000x0 65535 f\r\n"), nichtLesbar},
        {"Generation zu groß", ersetze(einfach, " 00000 n\r\n", " 65536 n\r\n"), nichtLesbar},
        {"Objektnummer jenseits der Grenze", ersetze(einfach, "xref\n0 5\n", "xref\n8388607 5\n"), nichtLesbar},
        {"kein trailer", ersetze(einfach, "trailer", "trailex"), nichtLesbar},
        {"ohne /Size", mitTabelle(einfachesPdf(), "/Root 1 0 R"), nichtLesbar},
        {"ohne /Root", mitTabelle(einfachesPdf(), "/Size 5"), nichtLesbar},
        {"/Root ohne Referenz", mitTabelle(einfachesPdf(), "/Size 5 /Root 1"), nichtLesbar},
        {"/Size über der PDF/A-Grenze", mitTabelle(einfachesPdf(), "/Size 8388603 /Root 1 0 R"), nichtLesbar},
        {"Offset um eins verschoben", ersetze(einfach, "0000000015 00000 n", "0000000016 00000 n"), nichtLesbar},
        {"Offset zeigt auf anderes Objekt", ersetze(einfach, "0000000015 00000 n", "0000000000 00000 n"), nichtLesbar},
        {"Objekt hinter dem Schnitt", hinterDemSchnitt, nichtLesbar},
        {"Generation des Objekts passt nicht", mitTabelle(falscheGeneration), nichtLesbar},
        {"/Prev auf sich selbst", schleife.d, nichtLesbar},
        {"/Prev hinter den Schnitt", vorwaerts.d, nichtLesbar},
        {"/Prev ohne Zahl", mitTabelle(einfachesPdf(), "/Size 5 /Root 1 0 R /Prev /X"), nichtLesbar},
        {"linearisiert", lin.d, nicht("linearisiert")},
        {"älterer Abschnitt ist ein Querverweis-Stream", mitStrom.d, nicht("Querverweis-Stream")},
        {"hybride Querverweise /XRefStm", mitTabelle(einfachesPdf(), "/Size 5 /Root 1 0 R /XRefStm 300"),
         nicht("Querverweis-Stream")},
        {"verschlüsselt", mitTabelle(einfachesPdf(), "/Size 5 /Root 1 0 R /Encrypt 9 0 R"), nicht("verschlüsselt")},
        {"/Root nicht in der Tabelle", mitTabelle(einfachesPdf(), "/Size 5 /Root 7 0 R"), katalogFehlt},
        {"/Root auf freien Eintrag", mitTabelle(einfachesPdf(), "/Size 5 /Root 0 0 R"), katalogFehlt},
        {"/Root mit anderer Generation", mitTabelle(einfachesPdf(), "/Size 5 /Root 1 1 R"), katalogFehlt},
        {"Katalog ohne Wörterbuch", ersetze(einfach, katalog, "42" + std::string(katalog.size() - 2, ' ')), katalogFehlt},
        {"Katalog nicht geschlossen", ersetze(einfach, katalog, katalog.substr(0, katalog.size() - 2) + "  "), katalogFehlt},
        {"Katalog mit /Names", mitTabelle(einfachesPdf(" /Names 9 0 R")), nicht("Katalog enthält bereits /Names")},
        {"Katalog mit /AF", mitTabelle(einfachesPdf(" /AF [9 0 R]")), nicht("Katalog enthält bereits /AF")},
        {"Katalog mit /AFRelationship", mitTabelle(einfachesPdf(" /AFRelationship /Data")),
         nicht("Katalog enthält bereits /AF")},
        {"Katalog mit /Metadata", mitTabelle(einfachesPdf(" /Metadata 9 0 R")), nicht("Katalog enthält bereits /Metadata")},
        {"Katalog mit /OutputIntents", mitTabelle(einfachesPdf(" /OutputIntents [9 0 R]")),
         nicht("Katalog enthält bereits /OutputIntents")},
        {"erst /Names, dann /Metadata geprüft", mitTabelle(einfachesPdf(" /Metadata 9 0 R /Names 8 0 R")),
         nicht("Katalog enthält bereits /Names")},
        {"/Names tief im Katalog", mitTabelle(einfachesPdf(" /PageLabels << /Nums [0 << /S /D >>] /Names 1 >>")),
         nicht("Katalog enthält bereits /Names")},
    };
    // The cases pin down the order of checks: the header and version first, then startxref within
    // the last bytes, the table rows, the trailer keys, the object offsets and generations, the
    // /Prev chain, then linearization, streams and encryption, and last the catalog and its keys,
    // with /Names checked before /Metadata even when /Metadata comes first in the text.
    for (const auto& f : faelle) EXPECT_EQ(abweisung(bytesVon(f.pdf)), f.text) << f.name;
    // An empty text from abweisung means the input was accepted, so the unchanged base input must
    // yield it.
    EXPECT_EQ(abweisung(bytesVon(einfach)), "") << "the unchanged input is accepted";
}

// ---------------------------------------------------------------------------
// Reading the input

TEST(PdfA3Lesen, StartxrefDerLetzteZaehlt) {
    // An empty optional in s means the reader must fail with querverweisNichtLesbar.
    struct Fall {
        std::string text;
        std::optional<std::uint64_t> s;
    } faelle[] = {
        {"%PDF-1.4\nstartxref\n12\n%%EOF\nstartxref\n34\n%%EOF\n", 34},
        {"%PDF-1.4\nstartxref 77 %%EOF", 77},
        {"%PDF-1.4\nstartxref\r\n\t+0012\r\n", 12},
        {"%PDF-1.4\nstartxref\n12%%EOF", std::nullopt},
        {"%PDF-1.4\nstartxref\n", std::nullopt},
        {"startxre", std::nullopt},
        {"startxref 9", 9},
    };
    // The cases show that the last startxref counts, blanks, CR, LF and tabs and a plus sign may
    // come before the number, and a number running straight into "%%EOF" is refused.
    for (const auto& f : faelle) {
        const auto r = findeStartxref(bytesVon(f.text));
        if (f.s) {
            ASSERT_TRUE(std::holds_alternative<std::uint64_t>(r)) << f.text;
            EXPECT_EQ(std::get<std::uint64_t>(r), *f.s) << f.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<Fehler>(r)) << f.text;
            EXPECT_EQ(std::get<Fehler>(r).art, Fehler::querverweisNichtLesbar) << f.text;
        }
    }
    // The keyword as the whole input leaves no number behind it and must fail.
    EXPECT_TRUE(std::holds_alternative<Fehler>(findeStartxref(bytesVon("startxref"))));
}

// The table below mixes LF, CR and CRLF line ends, trailing blanks, two subsections naming object
// 4, and a type letter other than n or f.
TEST(PdfA3Lesen, QuerverweiseEintraegeUndUnterabschnitte) {
    const std::string datei =
        "xref\n"
        "0 1\n"
        "0000000000 65535 f\r\n"
        "3 2\n"
        "0000000017 00000 n\r\n"
        "0000000099 00002 n \n"          // generation kept, trailing blank trimmed
        "7 1\r"
        "0000000120 00000 f\r"           // a free entry keeps nothing
        "\xC2\x85  4 1 \xC2\xA0\n"      // NEL breaks the line; no-break spaces are trimmed
        "0000000200 00000 n\n"           // replaces the earlier entry for 4
        "9 1\n"
        "0000000300 00000 x\n"           // any type but n is free
        "trailer\n<< /Size 10 >>\n";
    // Offset 0 is where "xref" begins in this text; the result maps each object number to its
    // entry.
    const auto r = liesQuerverweise(bytesVon(datei), 0);
    ASSERT_TRUE(std::holds_alternative<Querverweise>(r)) << pdfFehlerText(std::get<Fehler>(r));
    // Entries hold offset, whether in use, and generation; free entries keep their offset but
    // report generation 0, and the later row for 4 replaced the one with generation 2.
    const Querverweise erwartet = {
        {0, {0, false, 0}}, {3, {17, true, 0}}, {4, {200, true, 0}}, {7, {120, false, 0}}, {9, {300, false, 0}},
    };
    EXPECT_EQ(std::get<Querverweise>(r), erwartet);

    // A used entry keeps its generation: 00003 becomes 3.
    const auto g = liesQuerverweise(bytesVon("xref\n5 1\n0000000042 00003 n\ntrailer"), 0);
    ASSERT_TRUE(std::holds_alternative<Querverweise>(g));
    EXPECT_EQ(std::get<Querverweise>(g).at(5), (Eintrag{42, true, 3}));
}

// Three startxref values that do not land on "xref": inside an object, two bytes before the end,
// and past the end; each is reported as a cross-reference stream.
TEST(PdfA3Lesen, QuerverweiseOhneXrefIstStream) {
    const std::string datei = "%PDF-1.5\n1 0 obj\n<< /Type /XRef >>\nendobj\n";
    for (std::uint64_t s : {std::uint64_t{9}, std::uint64_t{datei.size() - 2}, std::uint64_t{datei.size() + 10}}) {
        const auto r = liesQuerverweise(bytesVon(datei), s);
        ASSERT_TRUE(std::holds_alternative<Fehler>(r));
        EXPECT_EQ(std::get<Fehler>(r), (Fehler{Fehler::nichtUnterstuetzt, "Querverweis-Stream"}));
    }
    // Without "trailer" the section runs to the end of the file.
    const auto r = liesQuerverweise(bytesVon("xref\n1 1\n0000000005 00000 n\n"), 0);
    ASSERT_TRUE(std::holds_alternative<Querverweise>(r));
    EXPECT_EQ(std::get<Querverweise>(r).size(), 1u);
}

TEST(PdfA3Lesen, TrailerWerte) {
    // trailerText takes the text from "trailer" up to, not including, "startxref".
    EXPECT_EQ(bytesVon(std::get<std::string>(trailerText(bytesVon("xref\ntrailer\n<< /Size 3 >>\nstartxref\n9\n"), 0))),
              bytesVon("trailer\n<< /Size 3 >>\n"));
    // A section with no trailer keyword gives an error.
    EXPECT_TRUE(std::holds_alternative<Fehler>(trailerText(bytesVon("xref\n0 0\n"), 0)));

    // wert is the number after the key, or empty when the key is missing, not followed by a number
    // or not inside a closed top-level dictionary.
    struct Fall {
        std::string schluessel;
        std::string text;
        std::optional<std::int64_t> wert;
    } faelle[] = {
        {"/Size", "trailer\n<< /Size 10 /Root 1 0 R >>", 10},
        {"/Root", "trailer\n<< /Size 10 /Root 1 0 R >>", 1},
        {"/Size", "trailer<</Root 1 0 R/Size 6>>", 6},              // ends at the delimiter
        {"/Root", "trailer<</Size 6/Root 12 0 R>>", 12},
        {"/Size", "trailer << /SizeX 5 /Size 7 >>", 7},             // a longer key is another key
        {"/Size", "trailer << /Info << /Size 99 >> /Size 4 >>", 4}, // only the top level counts
        {"/Size", "trailer << /ID [(/Size 1)(x)] /Size 8 >>", 8},   // nor a string's text
        {"/Size", "trailer % a comment <<\n<< /Size 9 >>", 9},
        {"/Size", "trailer << /Root 1 0 R >>", std::nullopt},
        {"/Size", "trailer << /Size x >>", std::nullopt},
        {"/Size", "trailer /Size 5", std::nullopt},
        {"/Size", "trailer << /Size 5", std::nullopt},
    };
    // For /Root the value is the object number of the reference: "12 0 R" gives 12.
    for (const auto& f : faelle) EXPECT_EQ(zahlNachSchluessel(f.schluessel, f.text), f.wert) << f.text;
}

// id is the array text as it will be written, or empty when the trailer's identifier cannot be
// carried over.
TEST(PdfA3Lesen, TrailerId) {
    struct Fall {
        std::string trailer;
        std::optional<std::string> id;
    } faelle[] = {
        {"trailer\n<< /Size 3 /ID [<AB12><CD34>] >>", "[<AB12><CD34>]"},
        {"trailer\n<< /Size 3 /ID [<AB12>\n<CD34>\r\n] >>", "[<AB12> <CD34>  ]"},
        {"trailer\n<< /ID [(a]b) (c\nd)] /Size 3 >>", "[(a]b) (c\nd)]"},  // strings keep their bytes
        {"trailer\n<< /ID [(\x01\xFF\x80) <00>] >>", "[(\x01\xFF\x80) <00>]"},
        {"trailer\n<< /Size 3 >>", std::nullopt},
        {"trailer\n<< /ID [<AB12>] >>", std::nullopt},
        {"trailer\n<< /ID [<AB12> <CD34> <EF56>] >>", std::nullopt},
        {"trailer\n<< /ID 5 0 R >>", std::nullopt},
        {"trailer\n<< /ID [<AB12> % note\n<CD34>] >>", std::nullopt},
    };
    // Line ends between the two strings turn into blanks one for one, so CR LF becomes two blanks,
    // while bytes inside strings stay; an identifier not made of exactly two strings, a reference,
    // or a comment inside the array gives none.
    for (const auto& f : faelle) EXPECT_EQ(trailerId(f.trailer), f.id) << f.trailer;
}

// The cases accept only a line directly after the header that holds a percent sign and four high
// bytes; three bytes, one byte below 0x80, a blank line in between or the same line as the header
// do not count.
TEST(PdfA3Lesen, BinaerKommentar) {
    struct Fall {
        std::string text;
        bool hat;
    } faelle[] = {
        {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", true},
        {"%PDF-1.7\r\n%\x80\x81\x82\x83", true},
        {"%PDF-1.7\r%\xC7\xEC\x8F\xA2\r", true},
        {"%PDF-1.7\n%\xE2\xE3\xCF", false},
        {"%PDF-1.7\n%\xE2\xE3\x4F\xD3\n", false},
        {"%PDF-1.7\n\n%\xE2\xE3\xCF\xD3\n", false},
        {"%PDF-1.7 %\xE2\xE3\xCF\xD3", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(hatBinaerKommentar(bytesVon(f.text)), f.hat) << f.text;
}

// inhalt is the text between the catalog's outer dictionary delimiters, or empty when it must fail
// with katalogNichtGefunden.
TEST(PdfA3Lesen, KatalogText) {
    struct Fall {
        std::string objekt;
        std::optional<std::string> inhalt;
    } faelle[] = {
        {"1 0 obj\n<< /Type /Catalog >>\nendobj", " /Type /Catalog "},
        {"1 0 obj<</A<</B 1>>/C[<</D 2>>]>>endobj", "/A<</B 1>>/C[<</D 2>>]"},
        {"1 0 obj << /Lang (a>>b) /X <AB>>> endobj", " /Lang (a>>b) /X <AB>"},
        {"1 0 obj << /Lang (a\\)>>b) >> endobj", " /Lang (a\\)>>b) "},
        {"1 0 obj << /X 1 % >> not the end\n>> endobj", " /X 1 % >> not the end\n"},
        {"1 0 obj\n[<< /A 1 >>]\nendobj", std::nullopt},
        {"1 0 obj << /A 1 endobj 2 0 obj << /B 2 >> endobj", std::nullopt},
        {"1 0 obj << /A 1 endobj 2 0 obj << /B 2 >> >> endobj", std::nullopt},  // never reaches into the next object
        {"1 0 obj << /A (unclosed >> endobj", std::nullopt},
        {"<< /A 1 >>", std::nullopt},
    };
    // The scan skips nested dictionaries, literal strings with escaped parentheses, hex strings
    // and comments when looking for the closing delimiter, and stops at endobj.
    for (const auto& f : faelle) {
        const auto r = katalogText(bytesVon(f.objekt), 0);
        if (f.inhalt) {
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << f.objekt;
            EXPECT_EQ(std::get<std::string>(r), *f.inhalt);
        } else {
            ASSERT_TRUE(std::holds_alternative<Fehler>(r)) << f.objekt;
            EXPECT_EQ(std::get<Fehler>(r).art, Fehler::katalogNichtGefunden) << f.objekt;
        }
    }
}

// ---------------------------------------------------------------------------
// In-place patches

TEST(PdfA3Patch, InterpolateNurImWoerterbuch) {
    // Object 1 has the flag in its dictionary and the same text in its stream data; object 2 only
    // in stream data; object 3 only behind its endobj.
    PdfBau p;
    p.objekt(1, "<< /Type /XObject /Subtype /Image /Interpolate true /Width 1 /Height 1 /Length 21 >>\nstream\n"
                "/Interpolate true 123\nendstream");
    p.objekt(2, "<< /Length 17 >>\nstream\n/Interpolate true\nendstream");
    p.objekt(3, "<< /A 1 >>\nendobj\n<< /Interpolate true >>");  // after the object's end
    Bytes b = p.bytes();
    Querverweise q;
    // Marks every built object as used with generation 0, which is what the patch looks at.
    for (const auto& [n, o] : p.objekte) q[n] = {o.offset, true, 0};
    entferneInterpolate(b, q);
    const std::string t = alsString(b);
    // Only the dictionary occurrence in object 1 is blanked, so the three others remain.
    EXPECT_EQ(anzahl(t, "/Interpolate true"), 3u);
    // The 17 bytes become blanks between the existing blanks, giving a run of 19 blanks between
    // the two names.
    EXPECT_NE(t.find("/Image                   /Width"), std::string::npos);
    // Blanking never changes the length, so no offset in the file moves.
    EXPECT_EQ(t.size(), p.d.size());
}

TEST(PdfA3Patch, InterpolateAnDerFenstergrenze) {
    // The window is 4096 bytes from the offset; a match must lie wholly inside.
    for (std::size_t luecke : {4096u - 17u - 8u, 4096u - 16u - 8u}) {
        std::string obj = "1 0 obj\n" + std::string(luecke, ' ') + "/Interpolate true\nendobj\n";
        Bytes b = bytesVon(obj);
        entferneInterpolate(b, Querverweise{{1, {0, true, 0}}});
        const bool geblankt = alsString(b).find("/Interpolate") == std::string::npos;
        EXPECT_EQ(geblankt, luecke + 8 + 17 <= 4096) << luecke;
    }
    // Free entries are not patched.
    Bytes b = bytesVon("1 0 obj << /Interpolate true >> endobj");
    entferneInterpolate(b, Querverweise{{1, {0, false, 0}}});
    EXPECT_NE(alsString(b).find("/Interpolate true"), std::string::npos);
}

TEST(PdfA3Patch, CidSetUndCharSet) {
    // geblankt is the substring expected to become blanks; every other byte must stay.
    struct Fall {
        std::string vor;
        std::string geblankt;  // what becomes blanks; empty: nothing changes
    } faelle[] = {
        {"<< /CIDSet 12 0 R /X 1 >>", "/CIDSet 12 0 R"},
        {"<< /CIDSet\n12\n0\nR>>", "/CIDSet\n12\n0\nR"},
        {"<< /CIDSet 120 R >>", ""},  // the digit runs are taken whole
        {"<< /CIDSet 12 0 Q >>", ""},
        {"<< /CharSet (/a/b) >>", "/CharSet (/a/b)"},
        {"<< /CharSet(/a\\)/b)/F 1 >>", "/CharSet(/a\\)/b)"},  // escaped parenthesis
        {"<< /CharSet (/a(/b)/c) >>", "/CharSet (/a(/b)/c)"},  // nested parentheses
        {"<< /CharSet 7 0 R >>", ""},
        {"<< /CharSet (/a/b >>", ""},  // never closed inside the window
    };
    // The cases show /CIDSet is blanked only with a full "number number R" reference whose digit
    // runs are read whole, and /CharSet only with a literal string whose escaped and nested
    // parentheses balance inside the window.
    for (const auto& f : faelle) {
        Bytes b = bytesVon("1 0 obj\n" + f.vor + "\nendobj\n");
        entferneCidSetCharSet(b, Querverweise{{1, {0, true, 0}}});
        // Builds the expected text by replacing the blanked part with as many blanks, keeping the
        // object's length.
        const std::string nach = f.geblankt.empty() ? f.vor : ersetze(f.vor, f.geblankt, std::string(f.geblankt.size(), ' '));
        EXPECT_EQ(alsString(b), "1 0 obj\n" + nach + "\nendobj\n") << f.vor;
    }
    // A string that runs past "stream" is not a match inside the window.
    Bytes b = bytesVon("1 0 obj\n<< /CharSet (/a /Length 3 >>\nstream\n/b)\nendstream\nendobj\n");
    const Bytes vorher = b;
    entferneCidSetCharSet(b, Querverweise{{1, {0, true, 0}}});
    EXPECT_EQ(b, vorher);
}

// The writer blanks in one walk what the two patches blank one after the
// other: interactions between the kinds (a blanked /Interpolate letting a
// /CIDSet or /CharSet match), overlapping windows visited out of file order,
// a match running into the next window's end, and many generated mixtures.
TEST(PdfA3Patch, EinGangWieZweiGaenge) {
    // Runs the two patches one after the other on one copy and the combined walk on another,
    // expects equal bytes, and returns the combined result so exact checks can follow.
    auto vergleiche = [](const std::string& text, const Querverweise& q) {
        Bytes einzeln = bytesVon(text);
        entferneInterpolate(einzeln, q);
        entferneCidSetCharSet(einzeln, q);
        Bytes zusammen = bytesVon(text);
        entferneUnzulaessiges(zusammen, q);
        EXPECT_EQ(alsString(zusammen), alsString(einzeln)) << text;
        return alsString(zusammen);
    };
    // Object 1 in use at offset 0, the common layout for the small cases.
    const Querverweise eins{{1, {0, true, 0}}};
    // Blanking the 17 flag bytes leaves "/CIDSet", blanks, "5 0 R", which now matches as well: 7 +
    // 17 + 5 bytes plus the two blanks around them give 31 blanks.
    EXPECT_EQ(vergleiche("1 0 obj << /CIDSet/Interpolate true5 0 R >> endobj", eins),
              "1 0 obj <<" + std::string(31, ' ') + ">> endobj");
    // The same chain for /CharSet: 8 + 17 + 4 bytes of "(/a)" plus two blanks make 31.
    EXPECT_EQ(vergleiche("1 0 obj << /CharSet/Interpolate true(/a) >> endobj", eins),
              "1 0 obj <<" + std::string(31, ' ') + ">> endobj");
    // A flag inside the /CharSet string and a last flag running into the text of endobj must come
    // out alike in both forms.
    vergleiche("1 0 obj << /CharSet (/Interpolate true) /Interpolate truendobj", eins);
    // Object 2 lies in front of object 1 and its window reaches over it.
    const std::string zwei = "2 0 obj << /CIDSet 4 0 R /X 1 0 obj << /Interpolate true/CharSet (a) >> endobj";
    // The map visits object 1 first, although its offset lies inside the window of object 2 at
    // offset 0.
    vergleiche(zwei, Querverweise{{1, {zwei.find("1 0 obj"), true, 0}}, {2, {0, true, 0}}});

    // Fragments chosen to form near-matches, keywords, escapes and references when joined at
    // random.
    const std::string_view teile[] = {"/CIDSet", "/Interpolate true", "/CharSet", "(", ")", "\\", " ", "\n",
                                      "5 0 R", "7", "R", "stream", "endobj", "/A", "true", "ndobj"};
    // A fixed seed makes every run build the same texts, so a failure can be reproduced.
    std::uint32_t zustand = 12345;
    auto zufall = [&](std::uint32_t n) {
        // A linear congruential step; the result uses the bits from 16 upward, which vary more
        // than the low ones.
        zustand = zustand * 1103515245u + 12345u;
        return (zustand >> 16) % n;
    };
    for (int runde = 0; runde < 2000; ++runde) {
        std::string text;
        Querverweise q;
        // One to four objects, numbered 1 to 6, so numbers may repeat and a later object's offset
        // replaces the earlier entry.
        const std::uint32_t objekte = 1 + zufall(4);
        for (std::uint32_t o = 0; o < objekte; ++o) {
            const std::int64_t nummer = 1 + static_cast<std::int64_t>(zufall(6));
            // zufall(5) is 0 in one case of five, which marks the entry free.
            q[nummer] = {text.size(), zufall(5) != 0, 0};
            text += std::to_string(nummer) + " 0 obj ";
            // Each object body has zero to eleven fragments.
            for (std::uint32_t k = zufall(12); k > 0; --k) text += teile[zufall(std::size(teile))];
        }
        vergleiche(text, q);
        // Stops at the first failing text so a single fault does not flood the output with 2000
        // reports.
        if (::testing::Test::HasFailure()) break;
    }
}

// ---------------------------------------------------------------------------
// Texts of the writer

TEST(PdfA3Texte, TextLiteral) {
    // Parentheses and backslashes get a backslash in front; other bytes, multi-byte UTF-8
    // included, pass through unchanged.
    struct Fall {
        std::string ein, aus;
    } faelle[] = {
        {"factur-x.xml", "(factur-x.xml)"},
        {"Rechnung (Kopie)", "(Rechnung \\(Kopie\\))"},
        {"a\\b", "(a\\\\b)"},
        {"\\(", "(\\\\\\()"},
        {"Überweisung.xml", "(\xC3\x9C" "berweisung.xml)"},
        {"", "()"},
    };
    for (const auto& f : faelle) EXPECT_EQ(pdfTextLiteral(f.ein), f.aus) << f.ein;
}

// versatz is the zone offset in seconds, added to datum before the fields are formed and written
// as hours and minutes: 3600 gives +01'00', 19800 gives +05'30', -1800 gives -00'30'.
TEST(PdfA3Texte, Daten) {
    struct Fall {
        std::int64_t datum, versatz;
        std::string pdf, xmp;
    } faelle[] = {
        {0, 3600, "(D:19700101010000+01'00')", "1970-01-01T01:00:00+01:00"},
        {0, 0, "(D:19700101000000+00'00')", "1970-01-01T00:00:00Z"},
        {0, -18000, "(D:19691231190000-05'00')", "1969-12-31T19:00:00-05:00"},
        {1765000000, 3600, "(D:20251206064640+01'00')", "2025-12-06T06:46:40+01:00"},
        {1709164800, 7200, "(D:20240229020000+02'00')", "2024-02-29T02:00:00+02:00"},   // leap day
        {951782400, 0, "(D:20000229000000+00'00')", "2000-02-29T00:00:00Z"},            // 400-year leap
        {4107542400, 19800, "(D:21000301053000+05'30')", "2100-03-01T05:30:00+05:30"},  // 2100 is no leap year
        {-1, 0, "(D:19691231235959+00'00')", "1969-12-31T23:59:59Z"},
        {-86400 * 365, -1800, "(D:19681231233000-00'30')", "1968-12-31T23:30:00-00:30"},
        {253402300799, 0, "(D:99991231235959+00'00')", "9999-12-31T23:59:59Z"},
        {INT64_MAX, INT64_MAX, "(D:99991231235959+99'59')", "9999-12-31T23:59:59+99:59"},  // held to the fields
        {INT64_MIN, INT64_MIN, "(D:00000101000000-99'59')", "0000-01-01T00:00:00-99:59"},
    };
    // The PDF form always writes the offset, also +00'00', while the XMP form writes Z for offset
    // 0; values beyond the fields' range are held at the largest or smallest year and at 99 hours
    // 59 minutes.
    for (const auto& f : faelle) {
        EXPECT_EQ(pdfDatum(f.datum, f.versatz), f.pdf) << f.datum << " " << f.versatz;
        EXPECT_EQ(xmpDatum(f.datum, f.versatz), f.xmp) << f.datum << " " << f.versatz;
    }
}

TEST(PdfA3Texte, StreamUndObjekt) {
    // streamObjekt adds /Length with the data's byte count after the given keys.
    EXPECT_EQ(alsString(streamObjekt("/A 1", bytesVon("xy"))), "<< /A 1 /Length 2 >>\nstream\nxy\nendstream");
    Bytes aus = bytesVon("abc\r");
    Querverweise q;
    // Writes object 7 behind output that ends in CR and records its entry in q.
    schreibeObjekt(7, bytesVon("<< >>"), aus, q);
    // A line feed is added because the output did not end in one, so "7 0 obj" starts at offset 5.
    EXPECT_EQ(alsString(aus), "abc\r\n7 0 obj\n<< >>\nendobj\n");
    EXPECT_EQ(q.at(7), (Eintrag{5, true, 0}));
    Bytes leer;
    // Empty output also gets a line feed first, which puts object 1 at offset 1.
    schreibeObjekt(1, bytesVon("1"), leer, q);
    EXPECT_EQ(alsString(leer), "\n1 0 obj\n1\nendobj\n");
    EXPECT_EQ(q.at(1).offset, 1u);
}

// ---------------------------------------------------------------------------
// Document identifier

TEST(PdfA3Id, SipHash13) {
    // Published value for the all-zero key and the empty message.
    EXPECT_EQ(sipHash13(0, 0, {}), 0xd1fba762150c532cULL);
    // Two one-byte messages and key halves that differ in one bit; each must change the hash.
    const std::uint8_t a[] = {0};
    const std::uint8_t b[] = {1};
    EXPECT_NE(sipHash13(0, 0, a), sipHash13(0, 0, b));
    EXPECT_NE(sipHash13(0, 0, a), sipHash13(1, 0, a));
    EXPECT_NE(sipHash13(0, 0, a), sipHash13(0, 1, a));
}

TEST(PdfA3Id, FesterSchluesselUndZeit) {
    // Values from tests/daten/pdf/referenz.py (SipHash-1-3 written out in Python)
    // for the test platform's key bytes i * 37 + 11 and its clock.
    TestPlattform p;
    // Forgets the process key so this hash starts from the platform's fixed key bytes and clock.
    dokumentIdSchluesselVergessen();
    EXPECT_EQ(dokumentIdHex(p), "D188CA9D3D977B27B95343F78F7E7B9D");
    // The key's first half counts on per hash: the next document differs.
    EXPECT_EQ(dokumentIdHex(p), "8029701B384B5B29EAEFFB439E576D0F");
    dokumentIdSchluesselVergessen();
    p.uhr.sekundenUtc = 0;
    EXPECT_EQ(dokumentIdHex(p), "BAC37BA6A2DA9FC2F7F293D8446745E4");
    dokumentIdSchluesselVergessen();
    // A negative clock is taken as 0, giving the same identifier as the case above.
    p.uhr.sekundenUtc = -5;  // a clock before 1970 counts as 0
    EXPECT_EQ(dokumentIdHex(p), "BAC37BA6A2DA9FC2F7F293D8446745E4");
    dokumentIdSchluesselVergessen();
    // With the key reset again this clock value gives the same identifier as the first call in
    // this case.
    p.uhr.sekundenUtc = 1765000000;
    const std::string id = neueDokumentId(p);
    // neueDokumentId writes the hex value twice as the two strings of an /ID array.
    EXPECT_EQ(id, "[<D188CA9D3D977B27B95343F78F7E7B9D> <D188CA9D3D977B27B95343F78F7E7B9D>]");
}

namespace {
// A platform whose random source always fails and counts how often it was asked.
class OhneZufall : public TestPlattform {
public:
    int gezogen = 0;
    bool zufall(std::span<std::uint8_t>) override {
        ++gezogen;
        return false;
    }
};
// Counts calls but passes them on to the test platform's own random bytes.
class ZaehlenderZufall : public TestPlattform {
public:
    int gezogen = 0;
    bool zufall(std::span<std::uint8_t> z) override {
        ++gezogen;
        return TestPlattform::zufall(z);
    }
};
}  // namespace

// Fifty identifiers within one clock second must all differ and all be 32 upper-case hex digits.
TEST(PdfA3Id, SchluesselEinmalJeThread) {
    ZaehlenderZufall p;
    dokumentIdSchluesselVergessen();
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        const std::string h = dokumentIdHex(p);
        ASSERT_EQ(h.size(), 32u);
        EXPECT_TRUE(std::all_of(h.begin(), h.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }))
            << h;
        ids.insert(h);
    }
    EXPECT_EQ(ids.size(), 50u) << "identifiers differ at the same second";
    // The random key is drawn once and then reused, so the source is asked a single time.
    EXPECT_EQ(p.gezogen, 1);

    // Without a random source the identifiers still differ from each other.
    OhneZufall o;
    dokumentIdSchluesselVergessen();
    const std::string a = dokumentIdHex(o);
    const std::string b = dokumentIdHex(o);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(o.gezogen, 1);
    // Leaves the key forgotten so later cases do not start from this case's key state.
    dokumentIdSchluesselVergessen();
}

// ---------------------------------------------------------------------------
// XMP packet

TEST(PdfA3Xmp, ZeilenUndWerte) {
    Metadaten m = testMetadaten();
    m.titel = "Rechnung R-17 für Müller & Söhne <GmbH>";
    m.datum = 0;
    m.zonenVersatz = 0;
    const std::string x = xmpPaket(m, testAnhang());
    // 46 line feeds and none at the end give 47 lines.
    EXPECT_EQ(std::count(x.begin(), x.end(), '\n'), 46) << "47 lines";
    EXPECT_NE(x.back(), '\n');
    EXPECT_EQ(x.substr(0, x.find('\n')), "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    EXPECT_EQ(x.substr(x.rfind('\n') + 1), "<?xpacket end=\"w\"?>");
    // The title's &, < and > are written as XML entities, while UTF-8 letters stay as they are.
    EXPECT_NE(x.find("\n   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Rechnung R-17 für Müller &amp; Söhne "
                     "&lt;GmbH&gt;</rdf:li></rdf:Alt></dc:title>\n"),
              std::string::npos);
    // With zone offset 0 both dates end in Z.
    EXPECT_NE(x.find("\n   <xmp:CreateDate>1970-01-01T00:00:00Z</xmp:CreateDate>\n"
                     "   <xmp:ModifyDate>1970-01-01T00:00:00Z</xmp:ModifyDate>\n"),
              std::string::npos);
    for (const char* zeile : {
             "\n   <pdfaid:part>3</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n",
             "\n   <dc:creator><rdf:Seq><rdf:li>Mireva</rdf:li></rdf:Seq></dc:creator>\n",
             "\n   <xmp:CreatorTool>Mireva</xmp:CreatorTool>\n",
             "\n   <pdf:Producer>Mireva</pdf:Producer>\n",
             "\n  <rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
             "   <fx:DocumentType>INVOICE</fx:DocumentType>\n"
             "   <fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>\n"
             "   <fx:Version>1.0</fx:Version>\n"
             "   <fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>\n  </rdf:Description>\n",
             "\n        <rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>DocumentFileName</pdfaProperty:name>"
             "<pdfaProperty:valueType>Text</pdfaProperty:valueType><pdfaProperty:category>external"
             "</pdfaProperty:category><pdfaProperty:description>name of the embedded XML invoice file"
             "</pdfaProperty:description></rdf:li>\n",
         })
        EXPECT_NE(x.find(zeile), std::string::npos) << zeile;

    // Every line opens at its depth: as many blanks as open elements before it.
    int tiefe = 0;
    std::size_t anfang = 0;
    int zeilenNr = 0;
    // The condition runs one more round after the last line feed, so the last line, which has
    // none, is checked too.
    while (anfang <= x.size()) {
        // find gives npos on the last line; min turns that into the text's end.
        const std::size_t ende = std::min(x.find('\n', anfang), x.size());
        const std::string z = x.substr(anfang, ende - anfang);
        ++zeilenNr;
        const std::size_t blanks = z.find_first_not_of(' ');
        // A closing line belongs one level out, so the depth drops before its blanks are compared.
        const bool schliesst = z.compare(blanks, 2, "</") == 0;
        if (schliesst) --tiefe;
        EXPECT_EQ(static_cast<int>(blanks), tiefe) << "line " << zeilenNr << ": " << z;
        // A line opens a level when it starts with an element that is not a processing
        // instruction, does not close on the same line and does not end in "/>".
        const bool oeffnet = !schliesst && z[blanks] == '<' && z[blanks + 1] != '?' && z.find("</") == std::string::npos &&
                             z.compare(z.size() - 2, 2, "/>") != 0;
        if (oeffnet) ++tiefe;
        anfang = ende + 1;
    }
    // Depth back to 0 means every opened element was closed.
    EXPECT_EQ(tiefe, 0);
}

TEST(PdfA3Xmp, OrtszeitUndName) {
    // The default metadata and attachment are used unchanged apart from the file name.
    Metadaten m = testMetadaten();
    Anhang a = testAnhang();
    a.dateiname = "zugferd-invoice.xml";
    const std::string x = xmpPaket(m, a);
    // The date carries the default zone offset of one hour and the matching local time.
    EXPECT_NE(x.find("<xmp:CreateDate>2025-12-06T06:46:40+01:00</xmp:CreateDate>"), std::string::npos);
    EXPECT_NE(x.find("<fx:DocumentFileName>zugferd-invoice.xml</fx:DocumentFileName>"), std::string::npos);
    EXPECT_NE(x.find("<pdfaProperty:description>INVOICE</pdfaProperty:description>"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Colour profile

namespace {
// Reads a 32-bit big-endian value at offset o, as the profile stores its numbers.
std::uint32_t be32(const Bytes& b, std::size_t o) {
    return (std::uint32_t{b[o]} << 24) | (std::uint32_t{b[o + 1]} << 16) | (std::uint32_t{b[o + 2]} << 8) | b[o + 3];
}
// Reads a 16-bit big-endian value at offset o.
std::uint32_t be16(const Bytes& b, std::size_t o) { return (std::uint32_t{b[o]} << 8) | b[o + 1]; }
// The four bytes at offset o as text, for signatures and type names.
std::string sig(const Bytes& b, std::size_t o) { return std::string(b.begin() + static_cast<long>(o), b.begin() + static_cast<long>(o + 4)); }
}  // namespace

TEST(PdfA3Profil, KopfUndTagTabelle) {
    const Bytes p = srgbProfil();
    // The size field at byte 0 must equal the real length of 2604 bytes.
    ASSERT_EQ(p.size(), 2604u);
    EXPECT_EQ(be32(p, 0), 2604u);
    EXPECT_EQ(be32(p, 4), 0u);
    EXPECT_EQ(be32(p, 8), 0x02100000u);
    EXPECT_EQ(sig(p, 12), "mntr");
    EXPECT_EQ(sig(p, 16), "RGB ");
    EXPECT_EQ(sig(p, 20), "XYZ ");
    // Six 16-bit fields from byte 24 hold the profile's creation date.
    const std::uint32_t datum[] = {2026, 12, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(be16(p, 24 + 2 * static_cast<std::size_t>(i)), datum[i]);
    EXPECT_EQ(sig(p, 36), "acsp");
    // Bytes 40 to 67 must be zero.
    for (std::size_t o = 40; o < 68; ++o) EXPECT_EQ(p[o], 0) << o;
    EXPECT_EQ(be32(p, 68), 63190u);
    EXPECT_EQ(be32(p, 72), 65536u);
    EXPECT_EQ(be32(p, 76), 54061u);
    EXPECT_EQ(sig(p, 80), "velk");
    for (std::size_t o = 84; o < 128; ++o) EXPECT_EQ(p[o], 0) << o;
    // Byte 128 holds the tag count; the table of nine 12-byte rows then fills bytes 132 to 239, so
    // the first tag starts at 240.
    EXPECT_EQ(be32(p, 128), 9u);

    // Each row holds signature, offset and size, and the bytes at that offset must start with the
    // named type.
    struct Tag {
        std::string sig;
        std::uint32_t offset, groesse;
        std::string typ;
    } tags[] = {
        {"desc", 240, 118, "desc"}, {"cprt", 360, 102, "text"}, {"wtpt", 464, 20, "XYZ "},
        {"rXYZ", 484, 20, "XYZ "},  {"gXYZ", 504, 20, "XYZ "},  {"bXYZ", 524, 20, "XYZ "},
        {"rTRC", 544, 2060, "curv"}, {"gTRC", 544, 2060, "curv"}, {"bTRC", 544, 2060, "curv"},
    };
    // Sizes with padding to multiples of four: 240 + 118 = 358 rounds to 360, 360 + 102 = 462 to
    // 464, then four 20-byte tags to 544, and the curve's 2060 bytes end at 2604; the three curve
    // rows share one block.
    for (std::size_t i = 0; i < 9; ++i) {
        const std::size_t e = 132 + 12 * i;
        EXPECT_EQ(sig(p, e), tags[i].sig);
        EXPECT_EQ(be32(p, e + 4), tags[i].offset) << tags[i].sig;
        EXPECT_EQ(be32(p, e + 8), tags[i].groesse) << tags[i].sig;
        EXPECT_EQ(be32(p, e + 4) % 4, 0u) << tags[i].sig;
        EXPECT_EQ(sig(p, tags[i].offset), tags[i].typ);
    }
}

TEST(PdfA3Profil, TagDaten) {
    const Bytes d = beschreibungTag();
    ASSERT_EQ(d.size(), 118u);
    // The length field counts the 27 characters from byte 12 to 38 and the terminating zero.
    EXPECT_EQ(be32(d, 8), 28u);
    EXPECT_EQ(std::string(d.begin() + 12, d.begin() + 39), "sRGB IEC61966-2.1 (Velkora)");
    // Everything behind the text is zero up to the tag's 118 bytes.
    EXPECT_TRUE(std::all_of(d.begin() + 39, d.end(), [](std::uint8_t c) { return c == 0; }));

    const Bytes c = cprtTag();
    ASSERT_EQ(c.size(), 102u);
    EXPECT_EQ(sig(c, 0), "text");
    EXPECT_EQ(c.back(), 0);
    // The text from byte 8 is printable ASCII, ending in one zero byte.
    EXPECT_TRUE(std::all_of(c.begin() + 8, c.end() - 1, [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; }));
    EXPECT_NE(std::string(c.begin(), c.end()).find("Velkora"), std::string::npos);

    // Each value is multiplied by 65536 and rounded to the nearest integer, halves away from zero,
    // and stored as a signed 32-bit number: -0.5 gives -32768, written as 0xFFFF8000, and
    // -1.5/65536 gives -2.
    struct Xyz {
        double x, y, z;
        std::uint32_t gx, gy, gz;
    } xyz[] = {
        {0.9504559270516716, 1.0, 1.0890577507598784, 62289, 65536, 71372},
        {0.4360412516160509, 0.22248454022947742, 0.013920187471375375, 28576, 14581, 912},
        {0.3851129107981555, 0.7169050786084575, 0.09706723869712403, 25239, 46983, 6361},
        {0.14304583758579356, 0.06061038116206527, 0.7139125738315008, 9375, 3972, 46787},
        {-0.5, 0.5 / 65536, -1.5 / 65536, 0xFFFF8000u, 1, 0xFFFFFFFEu},  // halves away from zero
    };
    for (const auto& v : xyz) {
        const Bytes t = xyzTag(v.x, v.y, v.z);
        ASSERT_EQ(t.size(), 20u);
        EXPECT_EQ(sig(t, 0), "XYZ ");
        EXPECT_EQ(be32(t, 8), v.gx);
        EXPECT_EQ(be32(t, 12), v.gy);
        EXPECT_EQ(be32(t, 16), v.gz);
    }

    // 12 bytes of header and count plus 1024 entries of two bytes make 2060.
    const Bytes k = kurveTag();
    ASSERT_EQ(k.size(), 2060u);
    EXPECT_EQ(sig(k, 0), "curv");
    EXPECT_EQ(be32(k, 8), 1024u);
    auto eintrag = [&](std::size_t i) { return be16(k, 12 + 2 * i); };
    // The curve starts at 0, ends at 65535 and every entry is larger than the one before.
    EXPECT_EQ(eintrag(0), 0u);
    EXPECT_EQ(eintrag(1), 5u);
    EXPECT_EQ(eintrag(2), 10u);
    EXPECT_EQ(eintrag(512), 14057u);
    EXPECT_EQ(eintrag(1021), 65244u);
    EXPECT_EQ(eintrag(1022), 65389u);
    EXPECT_EQ(eintrag(1023), 65535u);
    for (std::size_t i = 1; i < 1024; ++i) EXPECT_GT(eintrag(i), eintrag(i - 1)) << i;
}

// The whole profile against one built field by field in Python from the same
// rules, with the curve in 50-digit decimal arithmetic (tests/daten/pdf/referenz.py).
TEST(PdfA3Profil, GleichDerUnabhaengigenReferenz) {
    const Bytes referenz = leseDatei(quelle("tests/daten/pdf/srgb_referenz.icc"));
    const Bytes p = srgbProfil();
    // Compares byte by byte so the first differing offset is reported, not just inequality.
    ASSERT_EQ(p.size(), referenz.size());
    for (std::size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], referenz[i]) << "first difference at byte " << i;
    // A second call must give the same bytes.
    EXPECT_EQ(srgbProfil(), p) << "the same bytes every time";
}

// ---------------------------------------------------------------------------
// The conversion

TEST(PdfA3Erzeugen, EinseitigesPdfMitSize10) {
    PdfBau p = einfachesPdf();
    // Objects 5 to 9 fill the numbers up to /Size 10, and the trailer's /Info names object 5.
    for (int n = 5; n <= 9; ++n) p.objekt(n, "<< /N " + std::to_string(n) + " >>");
    p.tabelle("/Size 10 /Root 1 0 R /Info 5 0 R");
    const Bytes ein = p.bytes();
    // erzeuge converts with the shared default attachment, metadata and test platform.
    const Bytes aus = erzeuge(ein);
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // Six new objects numbered 10 to 15 raise /Size to 16, and the new catalog, object 15, becomes
    // the root.
    EXPECT_EQ(a.groesse, 16);
    EXPECT_EQ(a.wurzel, 15);
    EXPECT_EQ(a.benutzt.size(), 15u);
    // The input's objects keep their offsets because the patches only blank bytes and this input
    // already has its comment line.
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(a.benutzt.at(n).first, p.objekte.at(n).offset) << "kept in place " << n;

    // The input's bytes are kept up to its table; only the version changes.
    std::string erwartet = p.d.substr(0, p.d.find("xref\n0 10\n"));
    // Byte 7 is the minor version digit of "%PDF-1.4", set to 7 in the output.
    erwartet[7] = '7';
    EXPECT_EQ(alsString(aus).substr(0, erwartet.size()), erwartet);
    EXPECT_EQ(alsString(ein)[7], '4') << "the input is not changed";

    const std::string o10 = objektText(aus, a, 10);
    // The profile's stream declares three components, an RGB alternate and the profile's 2604
    // bytes.
    EXPECT_EQ(o10.substr(0, o10.find("stream\n") + 7), "10 0 obj\n<< /N 3 /Alternate /DeviceRGB /Length 2604 >>\nstream\n");
    EXPECT_EQ(bytesVon(stromDaten(aus, a, 10)), srgbProfil());
    EXPECT_EQ(objektText(aus, a, 11),
              "11 0 obj\n<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
              "/Info (sRGB IEC61966-2.1) /DestOutputProfile 10 0 R >>\nendobj");
    EXPECT_NE(objektText(aus, a, 12).find("12 0 obj\n<< /Type /Metadata /Subtype /XML /Length "), std::string::npos);
    EXPECT_EQ(stromDaten(aus, a, 12), xmpPaket(testMetadaten(), testAnhang()));
    const std::string laenge = std::to_string(testAnhang().daten.size());
    // The media type "text/xml" is written as a name with #2F for the slash, and both sizes are
    // the attachment's byte count.
    EXPECT_NE(objektText(aus, a, 13).find("13 0 obj\n<< /Type /EmbeddedFile /Subtype /text#2Fxml /Params << /Size " + laenge +
                                          " /ModDate (D:20251206064640+01'00') >> /Length " + laenge + " >>\nstream\n"),
              std::string::npos);
    EXPECT_EQ(bytesVon(stromDaten(aus, a, 13)), testAnhang().daten);
    EXPECT_EQ(objektText(aus, a, 14),
              "14 0 obj\n<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) /Desc (Factur-X/ZUGFeRD Invoice) "
              "/AFRelationship /Alternative /EF << /F 13 0 R /UF 13 0 R >> >>\nendobj");
    // The old catalog's text is copied with its trailing blank, then the four new keys follow,
    // which gives the double blank before /Metadata.
    EXPECT_EQ(objektText(aus, a, 15),
              "15 0 obj\n<< /Type /Catalog /Pages 2 0 R  /Metadata 12 0 R /OutputIntents [11 0 R] /AF [14 0 R] "
              "/Names << /EmbeddedFiles << /Names [(factur-x.xml) 14 0 R] >> >> >>\nendobj");
    // A new identifier: two equal strings of 32 hexadecimal digits.
    EXPECT_EQ(a.id, "[<D188CA9D3D977B27B95343F78F7E7B9D> <D188CA9D3D977B27B95343F78F7E7B9D>]");
    // The only /Info left is the output intent's string, so the new trailer does not name the old
    // one.
    EXPECT_EQ(alsString(aus).find("/Info"), alsString(aus).find("/Info (sRGB")) << "the old /Info is not carried over";
}

TEST(PdfA3Erzeugen, FreieUndUngenannteNummern) {
    PdfBau p = einfachesPdf();
    p.objekt(6, "<< /Unbenutzt true >>");
    p.objekt(8, "<< /X 1 >>");
    p.tabelle("/Size 9 /Root 1 0 R");
    // Object 6 is freed in the table; 5 and 7 were never listed.
    std::string d = ersetze(p.d, mitNullen(p.objekte.at(6).offset, 10) + " 00000 n", "0000000000 00001 f");
    const Bytes aus = erzeuge(bytesVon(d));
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // /Size 9 plus six new objects gives 15; freed and unlisted numbers are not taken back into
    // use.
    EXPECT_EQ(a.groesse, 15);
    for (int n : {5, 6, 7}) EXPECT_EQ(a.benutzt.count(n), 0u) << n;
    EXPECT_EQ(a.benutzt.count(8), 1u);
}

TEST(PdfA3Erzeugen, NeueNummernHinterDerHoechstenGenannten) {
    // /Size says 3, the table lists up to 4: the new objects must not take 3 or 4.
    PdfBau p = einfachesPdf();
    p.tabelle("/Size 3 /Root 1 0 R");
    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // The highest listed number is 4, so new objects start at 5 despite /Size 3, and 5 + 6 gives
    // 11.
    EXPECT_EQ(a.groesse, 11);
    EXPECT_EQ(a.benutzt.at(4).first, p.objekte.at(4).offset);
    EXPECT_NE(objektText(aus, a, 5).find("/N 3 /Alternate"), std::string::npos);
}

TEST(PdfA3Erzeugen, ZeilenumbruchVorDemErstenNeuenObjekt) {
    PdfBau p = einfachesPdf();
    // The fourth argument is the line end after the object, so CR is the last byte before the
    // table.
    p.objekt(5, "<< /Letztes true >>", 0, "\r");  // the last byte before the table is CR
    p.tabelle("/Size 6 /Root 1 0 R");
    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    const std::size_t neu = a.benutzt.at(6).first;
    // A line feed is added after that CR, so the first new object follows "endobj\r\n".
    EXPECT_EQ(alsString(aus).substr(neu - 8, 8), "endobj\r\n");
}

TEST(PdfA3Erzeugen, IdBleibtErhalten) {
    PdfBau p = einfachesPdf();
    p.tabelle("/Size 5 /Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF>\n<FEDCBA9876543210FEDCBA9876543210>]");
    const Aufbau a = pruefeAufbau(erzeuge(p.bytes()));
    // The existing identifier is kept, with the line feed between its strings written as a blank.
    EXPECT_EQ(a.id, "[<0123456789ABCDEF0123456789ABCDEF> <FEDCBA9876543210FEDCBA9876543210>]");
}

TEST(PdfA3Erzeugen, BinaerKommentarNachDerKopfzeile) {
    struct Fall {
        std::string kopf;
        std::string neuerKopf;
        // verschiebung is how many bytes the header change inserts; offsets before ab stay.
        std::size_t verschiebung;
        std::string eol = "\n";
        std::size_t ab = 0;  // offsets in front of this stay
    } faelle[] = {
        {"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 0},
        {"%PDF-1.5\n", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 6},
        {"%PDF-1.3\r\n", "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\n", 6},
        {"%PDF-1.3\r%kommentar\r", "%PDF-1.7\r%\xE2\xE3\xCF\xD3\n%kommentar\r", 6},
        {"%PDF-1.4\n\n%\xE2\xE3\xCF\xD3\n", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n\n%\xE2\xE3\xCF\xD3\n", 6},
        // No line end at all in front of the table: the header gets one.
        {"%PDF-1.4 ", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n 1 0 obj ", 7, " "},
        // An object on the header line stays where it is.
        {"%PDF-1.4 ", "%PDF-1.7 1 0 obj\n%\xE2\xE3\xCF\xD3\n<<", 6, "\n", 17},
    };
    for (const auto& f : faelle) {
        // The constructor's argument becomes the header text in front of the first object.
        PdfBau p(f.kopf);
        p.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>", 0, f.eol);
        p.objekt(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 0, f.eol);
        p.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", 0, f.eol);
        p.strom(4, "0 0 1 rg 10 10 50 50 re f", f.eol);
        p.tabelle("/Size 5 /Root 1 0 R");
        const Bytes aus = erzeuge(p.bytes());
        const Aufbau a = pruefeAufbau(aus);
        ASSERT_TRUE(a.gelesen) << f.kopf;
        EXPECT_EQ(alsString(aus).substr(0, f.neuerKopf.size()), f.neuerKopf) << f.kopf;
        for (int n = 1; n <= 4; ++n) {
            const std::size_t alt = p.objekte.at(n).offset;
            // Offsets of kept objects grow by exactly the inserted bytes, except those in front of
            // the insertion point.
            EXPECT_EQ(a.benutzt.at(n).first, alt < f.ab ? alt : alt + f.verschiebung) << f.kopf << " " << n;
        }
        // With a blank as line end the input's last byte before the table is no line feed, so one
        // is added in front of the first new object.
        const std::size_t lf = f.eol == "\n" ? 0 : 1;  // a LF goes in front of the first new object
        // The first new object, number 5, starts where the table stood, shifted by the insertion
        // and that extra line feed.
        EXPECT_EQ(a.benutzt.at(5).first, p.d.find("xref\n0 5\n") + f.verschiebung + lf) << f.kopf;
    }
}

TEST(PdfA3Erzeugen, ZeilenendenNurCr) {
    // Classic Mac line ends: the first LF is the one after "stream", so the
    // comment must go after the CR of the header line, not into the data.
    PdfBau p("%PDF-1.3\r");
    // Every line ends in CR alone, so the first line feed of the file is the one after "stream".
    p.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>", 0, "\r");
    p.objekt(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 0, "\r");
    p.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", 0, "\r");
    const std::string inhalt = "0 0 1 rg\n10 10 50 50 re\nf";
    // /Length 25 covers the content with its two line feeds.
    p.objekt(4, "<< /Length 25 >>\rstream\r\n" + inhalt + "\rendstream", 0, "\r");
    p.tabelle("/Size 5 /Root 1 0 R", {}, " \r");
    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // The comment goes after the header's CR: 9 header bytes, 5 comment bytes and a line feed make
    // 15.
    EXPECT_EQ(alsString(aus).substr(0, 15), "%PDF-1.7\r%\xE2\xE3\xCF\xD3\n");
    EXPECT_NE(alsString(aus).find("stream\r\n" + inhalt + "\rendstream"), std::string::npos);
    // Object 4 moves by the 6 inserted bytes while its stream data stays intact.
    EXPECT_EQ(a.benutzt.at(4).first, p.objekte.at(4).offset + 6);
}

TEST(PdfA3Erzeugen, GenerationenBleiben) {
    // Object 3 was freed and its number reused with generation 1; the catalog
    // itself carries generation 2.
    PdfBau p;
    // The third argument is the generation written in "1 2 obj"; the trailer's root reference
    // below names the same generation.
    p.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>", 2);
    p.objekt(2, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
    p.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>", 1);
    p.tabelle("/Size 4 /Root 1 2 R");
    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);  // checks "1 2 obj" and "3 1 obj" at their offsets
    ASSERT_TRUE(a.gelesen);
    // Kept objects keep their generations and new ones start at 0.
    EXPECT_EQ(a.benutzt.at(1).second, 2);
    EXPECT_EQ(a.benutzt.at(3).second, 1);
    EXPECT_EQ(a.benutzt.at(4).second, 0);
}

TEST(PdfA3Erzeugen, InkrementelleAktualisierungen) {
    // First version: objects 1 to 5. First update: page 3 replaced and 5
    // freed. Second update: 5 reused with generation 1, 6 added. The newest
    // table lists only 5 and 6; every other object lives in older sections.
    PdfBau p = einfachesPdf();
    p.objekt(5, "<< /Alt true >>");
    // tabelle returns the table's offset, which the next section's /Prev names.
    const std::size_t x1 = p.tabelle("/Size 6 /Root 1 0 R /ID [<AA> <AA>]");
    const std::size_t altesObjekt3 = p.objekte.at(3).offset;
    p.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>");
    // Dropping 5 from the map makes the next table list it as free.
    p.objekte.erase(5);
    const std::size_t x2 = p.tabelle("/Size 6 /Root 1 0 R /ID [<AA> <BB>] /Prev " + std::to_string(x1), {3, 5});
    p.objekt(5, "<< /Neu true >>", 1);
    p.objekt(6, "<< /Auch neu >>");
    p.tabelle("/Size 7 /Root 1 0 R /ID [<AA> <CC>] /Prev " + std::to_string(x2), {5, 6});

    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // Newest /Size 7 plus six new objects gives 13.
    EXPECT_EQ(a.groesse, 13);
    for (int n : {1, 2, 4, 6}) EXPECT_EQ(a.benutzt.at(n).first, p.objekte.at(n).offset) << n;
    EXPECT_EQ(a.benutzt.at(3).first, p.objekte.at(3).offset) << "the newest object 3 wins";
    EXPECT_NE(a.benutzt.at(3).first, altesObjekt3);
    // The reused number 5 is kept at its newest offset with generation 1.
    EXPECT_EQ(a.benutzt.at(5), (std::pair<std::size_t, int>{p.objekte.at(5).offset, 1}));
    EXPECT_EQ(a.id, "[<AA> <CC>]") << "the newest trailer's identifier";
}

TEST(PdfA3Erzeugen, KatalogWirdUnveraendertUebernommen) {
    PdfBau p;
    // The /Lang string contains an escaped parenthesis and ">>", and the comment contains ">>"
    // too; neither may end the dictionary early.
    p.objekt(1, "<</Type/Catalog/Pages 2 0 R/Lang(de-DE \\) >>)/ViewerPreferences<</DisplayDocTitle true>>\n"
                "% ein Kommentar >>\n>>");
    p.objekt(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    p.tabelle("/Size 3 /Root 1 0 R");
    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // New numbers start at 3 after /Size 3: profile 3, output intent 4, metadata 5, embedded file
    // 6, file specification 7, catalog 8.
    EXPECT_EQ(objektText(aus, a, 8),
              "8 0 obj\n<</Type/Catalog/Pages 2 0 R/Lang(de-DE \\) >>)/ViewerPreferences<</DisplayDocTitle true>>\n"
              "% ein Kommentar >>\n /Metadata 5 0 R /OutputIntents [4 0 R] /AF [7 0 R] /Names << /EmbeddedFiles << "
              "/Names [(factur-x.xml) 7 0 R] >> >> >>\nendobj");
}

TEST(PdfA3Erzeugen, PatchesBewegenKeinByte) {
    PdfBau p;
    p.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>");
    p.objekt(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // /Interpolate in the image dictionary, /CIDSet and /CharSet in the font descriptor must all
    // be blanked.
    p.objekt(3, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                "/Interpolate true /Length 1 >>\nstream\nA\nendstream");
    p.objekt(4, "<< /Type /FontDescriptor /FontName /X /CIDSet 5 0 R /CharSet (/a/b\\)) /Flags 4 >>");
    p.strom(5, "\xFF");
    p.tabelle("/Size 6 /Root 1 0 R");
    const Bytes aus = erzeuge(p.bytes());
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    const std::string t = alsString(aus);
    EXPECT_EQ(t.find("/Interpolate"), std::string::npos);
    EXPECT_EQ(t.find("/CIDSet"), std::string::npos);
    EXPECT_EQ(t.find("/CharSet"), std::string::npos);
    // Object 4's bytes up to object 5, with both patched keys turned into equal runs of blanks.
    std::string erwartet = p.d.substr(p.objekte.at(4).offset, p.objekte.at(5).offset - p.objekte.at(4).offset);
    erwartet = ersetze(erwartet, "/CIDSet 5 0 R", std::string(13, ' '));
    const std::string charSet = "/CharSet (/a/b\\))";
    erwartet = ersetze(erwartet, charSet, std::string(charSet.size(), ' '));
    EXPECT_EQ(t.substr(a.benutzt.at(4).first, erwartet.size()), erwartet);
    // Blanking moves no byte, so every object keeps its offset.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(a.benutzt.at(n).first, p.objekte.at(n).offset) << n;
}

TEST(PdfA3Erzeugen, AnhangMitSonderzeichen) {
    Anhang anh = testAnhang();
    anh.beschreibung = "Rechnung (Original) \\ Kopie";
    anh.dateiname = "Übersicht.xml";
    anh.mime = "application/xml; charset=utf-8";
    anh.beziehung = "Data";
    PdfBau p = einfachesPdf();
    p.tabelle("/Size 5 /Root 1 0 R");
    const Bytes aus = erzeuge(p.bytes(), anh);
    const Aufbau a = pruefeAufbau(aus);
    ASSERT_TRUE(a.gelesen);
    // Parentheses and backslash in the description are escaped, the UTF-8 file name stays as it
    // is, and the relationship is written as a name.
    EXPECT_EQ(objektText(aus, a, 9),
              "9 0 obj\n<< /Type /Filespec /F (\xC3\x9C" "bersicht.xml) /UF (\xC3\x9C" "bersicht.xml) "
              "/Desc (Rechnung \\(Original\\) \\\\ Kopie) /AFRelationship /Data /EF << /F 8 0 R /UF 8 0 R >> >>\nendobj");
    // The slash of the media type becomes #2F and the blank #20 in the subtype name.
    EXPECT_NE(objektText(aus, a, 8).find("/Subtype /application#2Fxml;#20charset=utf-8 /Params"), std::string::npos);
    EXPECT_NE(objektText(aus, a, 10).find("/Names [(\xC3\x9C" "bersicht.xml) 9 0 R]"), std::string::npos);
}

TEST(PdfA3Erzeugen, LeererAnhangUndBinaereDaten) {
    // An empty attachment still gives an embedded file stream, number 8 after /Size 5.
    Anhang anh = testAnhang("");
    PdfBau p = einfachesPdf();
    p.tabelle("/Size 5 /Root 1 0 R");
    Aufbau a;
    Bytes aus = erzeuge(p.bytes(), anh);
    a = pruefeAufbau(aus);
    EXPECT_EQ(stromDaten(aus, a, 8), "");
    std::string binaer;
    // Every byte value plus the text of stream and table keywords inside the data; it must read
    // back whole.
    for (int i = 0; i < 256; ++i) binaer += static_cast<char>(i);
    binaer += "\nendstream\nendobj\nxref\n";
    anh = testAnhang(binaer);
    aus = erzeuge(p.bytes(), anh);
    a = pruefeAufbau(aus);
    EXPECT_EQ(stromDaten(aus, a, 8), binaer);
}

// A small input with a fixed clock, offset and key gives the reviewed
// golden hybrid, byte for byte.
TEST(PdfA3Erzeugen, GoldenesBeispiel) {
    PdfBau p = einfachesPdf();
    p.tabelle("/Size 5 /Root 1 0 R");
    const Bytes aus = erzeuge(p.bytes());
    const std::string pfad = quelle("tests/daten/pdf/klein_hybrid.pdf");
    // With this variable set the current output is written as the expected file first, so the
    // comparison that follows then passes.
    if (std::getenv("VELK_GOLDEN_SCHREIBEN")) {
        std::ofstream(pfad, std::ios::binary).write(reinterpret_cast<const char*>(aus.data()), static_cast<std::streamsize>(aus.size()));
    }
    const Bytes golden = leseDatei(pfad);
    ASSERT_EQ(aus.size(), golden.size());
    // Stops at the first differing byte and names its offset.
    for (std::size_t i = 0; i < aus.size(); ++i) ASSERT_EQ(aus[i], golden[i]) << "first difference at byte " << i;
}

// ---------------------------------------------------------------------------
// Files of real producers (committed; see tests/daten/pdf/erzeuge.sh)

TEST(PdfA3Erzeuger, AngenommeneDateien) {
    // A real invoice as attachment, read from the test data directory.
    const Bytes xml = leseDatei(std::string(VELK_TESTDATEN) + "/examples/en16931/cii/CII_example1.xml");
    ASSERT_FALSE(xml.empty());
    Anhang anh = testAnhang();
    anh.daten = xml;
    for (const char* name : {"ghostscript", "ghostscript_bild", "qpdf", "cairo", "inkrementell", "linearisiert_nachtrag"}) {
        SCOPED_TRACE(name);
        const Bytes ein = leseDatei(quelle(std::string("tests/daten/pdf/") + name + ".pdf"));
        const Bytes aus = erzeuge(ein, anh);
        const Aufbau a = pruefeAufbau(aus);
        ASSERT_TRUE(a.gelesen);
        // Counting back from the new catalog: the embedded file is two numbers below it and the
        // profile five.
        EXPECT_EQ(bytesVon(stromDaten(aus, a, a.wurzel - 2)), xml);
        EXPECT_EQ(bytesVon(stromDaten(aus, a, a.wurzel - 5)), srgbProfil());
        const std::string t = alsString(aus);
        EXPECT_EQ(t.find("/Interpolate true"), std::string::npos);
        EXPECT_EQ(t.find("/CharSet"), std::string::npos);
        // Every object the input listed in any of its sections is still in use.
        const std::string e = alsString(ein);
        // Finds each "N G obj" whose number starts a line or the file, with one blank before the
        // generation and any blanks before "obj", and requires that number to be in use in the
        // output.
        for (std::size_t p = e.find("obj"); p != std::string::npos; p = e.find("obj", p + 1)) {
            std::size_t k = p;
            while (k > 0 && e[k - 1] == ' ') --k;
            std::size_t g = k;
            while (g > 0 && std::isdigit(static_cast<unsigned char>(e[g - 1]))) --g;
            if (g == k || g == 0 || e[g - 1] != ' ') continue;
            std::size_t n = g - 1;
            while (n > 0 && std::isdigit(static_cast<unsigned char>(e[n - 1]))) --n;
            // Skips when no digits precede the generation or the number does not begin a line.
            if (n == g - 1 || (n > 0 && e[n - 1] != '\n' && e[n - 1] != '\r')) continue;
            EXPECT_EQ(a.benutzt.count(std::stoll(e.substr(n, g - 1 - n))), 1u) << e.substr(n, p + 3 - n);
        }
    }
}

TEST(PdfA3Erzeuger, AbgewieseneDateien) {
    struct Fall {
        std::string datei, text;
    } faelle[] = {
        {"tests/daten/pdf/ghostscript_metadata.pdf", nicht("Katalog enthält bereits /Metadata")},
        {"tests/daten/pdf/linearisiert.pdf", nicht("linearisiert")},
        {"tests/daten/pdf/querverweis_stream.pdf", nicht("Querverweis-Stream")},
        {"tests/daten/pdf/verschluesselt.pdf", nicht("verschlüsselt")},
        {"tests/daten/pdf/klein_hybrid.pdf", nicht("Katalog enthält bereits /Names")},
    };
    for (const auto& f : faelle) EXPECT_EQ(abweisung(leseDatei(quelle(f.datei))), f.text) << f.datei;

    // The public hybrid samples are invoices already: refused, never converted twice.
    const std::string beispiele = std::string(VELK_TESTDATEN) + "/examples/hybrid-pdf/";
    for (const char* name : {"basicwl-facture.pdf", "en16931-beispiel-508.pdf", "en16931-einfach-factur-x.pdf",
                             "en16931-elektron-zugferd-invoice-mit-anhaengen.pdf", "xrechnung-reisekosten.pdf",
                             "zugferd1-invoice.pdf"}) {
        const std::string text = abweisung(leseDatei(beispiele + name));
        // Only the start of the refusal is compared, so any catalog key already present counts.
        EXPECT_EQ(text.rfind(nicht("Katalog enthält bereits /").substr(0, 63), 0), 0u) << name << ": " << text;
    }
}

// The hybrid of a hybrid: the writer's own output is refused as well.
TEST(PdfA3Erzeuger, EigeneAusgabeWirdAbgewiesen) {
    PdfBau p = einfachesPdf();
    p.tabelle("/Size 5 /Root 1 0 R");
    // The writer's output carries /Names in its catalog, the first key checked, so converting it
    // again is refused.
    EXPECT_EQ(abweisung(erzeuge(p.bytes())), nicht("Katalog enthält bereits /Names"));
}

// A buffer moved in becomes the hybrid itself: same bytes as the copying
// form, and with room reserved behind the file no second buffer is made,
// whether the comment line is inserted (bytes move inside the buffer) or not.
TEST(PdfA3Puffer, GleicheBytesImSelbenPuffer) {
    PdfBau mitKommentar("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    PdfBau ohneKommentar("%PDF-1.5\n");
    // 300000 bytes are more than the fixed room after the file, so reserving enough needs the
    // attachment's size as well.
    const Bytes xml = bytesVon(std::string(300000, 'x'));  // larger than the fixed reserve
    for (PdfBau* p : {&mitKommentar, &ohneKommentar}) {
        p->objekt(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p->objekt(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        p->objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Interpolate true >>");
        p->tabelle("/Size 4 /Root 1 0 R");
        Anhang anh = testAnhang();
        anh.daten = xml;
        const Bytes erwartet = erzeuge(p->bytes(), anh);
        ASSERT_FALSE(erwartet.empty());

        for (const bool mitPlatz : {true, false}) {
            SCOPED_TRACE(mitPlatz ? "mit Platz" : "knapp");
            const Bytes ein = p->bytes();
            Bytes puffer;
            // Reserves the input plus the writer's room plus the attachment so the moved buffer
            // never has to grow.
            if (mitPlatz) reserviereGross(puffer, ein.size() + platzHinterPdf(ein.size()) + anh.daten.size());
            puffer.assign(ein.begin(), ein.end());
            // Kept to check below that the output still uses this buffer's memory.
            const std::uint8_t* vorher = puffer.data();
            TestPlattform plattform;
            // Resets the identifier key so this run hashes from the same state as the run that
            // made erwartet; equal bytes depend on it.
            dokumentIdSchluesselVergessen();
            auto r = erzeugePdfA3(std::move(puffer), anh, testMetadaten(), plattform);
            ASSERT_TRUE(std::holds_alternative<Bytes>(r));
            const Bytes& aus = std::get<Bytes>(r);
            EXPECT_TRUE(aus == erwartet);
            if (mitPlatz) {
                // The same data pointer shows the buffer was neither reallocated nor replaced.
                EXPECT_EQ(aus.data(), vorher);
            }
        }
    }
}

// A refused buffer gives the same answer as the copying form.
TEST(PdfA3Puffer, AbweisungWieBeimKopieren) {
    for (const std::string& d : {std::string("%PDF-2.0\nkein PDF der Reihe 1\n"), std::string("%PDF-1.4\nohne startxref\n")}) {
        TestPlattform plattform;
        // The copying form gets a view of the bytes, the other takes them by move; both must
        // refuse with the same error.
        const auto kopiert = erzeugePdfA3(BytesView(bytesVon(d)), testAnhang(), testMetadaten(), plattform);
        auto bewegt = erzeugePdfA3(bytesVon(d), testAnhang(), testMetadaten(), plattform);
        ASSERT_TRUE(std::holds_alternative<Fehler>(kopiert)) << d;
        ASSERT_TRUE(std::holds_alternative<Fehler>(bewegt)) << d;
        EXPECT_EQ(std::get<Fehler>(kopiert), std::get<Fehler>(bewegt)) << d;
    }
}
