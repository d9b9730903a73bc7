// The UBL reader against an independent reading of the same files
// (tools/referenz/ubl_referenz.py with lxml, committed under
// tests/daten/ubl/erwartet), and the cases the examples do not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bytes.h"
#include "json.h"
#include "leser.h"
#include "xml.h"
#include "zugferd.h"

namespace {

using namespace velk;
namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings and bytes reach the reader and the table
// comparison exactly as stored; the two istreambuf_iterators copy every character up to the end of
// the stream.
std::string ladeDatei(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- the table format of the reference script --------------------------------

std::string esc(std::string_view s) {
    // Backslash is doubled before anything else is written, so the absence marker "\0" that the
    // optional overloads emit can never come out of real text: a text reading \0 becomes \\0. Tab
    // and the two line breaks become two-character escapes, which keeps each table row on one line
    // with its fields split only by real tabs; "a<TAB>b", for example, turns into a\tb.
    std::string aus;
    for (char c : s) {
        switch (c) {
            case '\\': aus += "\\\\"; break;
            case '\t': aus += "\\t"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            default: aus += c;
        }
    }
    return aus;
}
// A std::string argument would otherwise convert both to string_view and to optional<string>, two
// user-defined conversions of equal rank, and the call would be ambiguous; this exact match
// forwards to the string_view version.
std::string esc(const std::string& s) { return esc(std::string_view(s)); }
// An absent text becomes the two characters backslash and zero, the same marker the numeric
// overload and the attachment data column use.
std::string esc(const std::optional<std::string>& s) { return s ? esc(*s) : "\\0"; }
// Numbers are printed with at most ten significant digits and no trailing zeros: -29.75 gives
// "-29.75", 100.0 gives "100" and 1.0/3 gives "0.3333333333". The expected tables must use the
// same form for the string comparison to hold.
std::string esc(const std::optional<double>& x) {
    if (!x) return "\\0";
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%.10g", *x);
    return puffer;
}

// Attachment content is reduced to its byte count and a 64-bit hash, so a table row stays short
// and text-only while a changed byte still changes the row. Each byte is first xored into the hash
// and the result then multiplied, with unsigned overflow wrapping modulo 2^64. The output is the
// size, a colon and sixteen lower-case hex digits, such as "5:" followed by the digits for a
// five-byte attachment.
std::string fnv(const Bytes& d) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : d) h = (h ^ b) * 0x100000001b3ULL;
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%zu:%016llx", d.size(), static_cast<unsigned long long>(h));
    return puffer;
}

// Joins its arguments with tabs and ends the row with a newline; the fold appends left to right. A
// tab is left out only while the row is still empty, so the first part must be non-empty for the
// columns to line up. That holds because every caller starts with a row tag such as "feld" or
// "pos". Each part must convert to std::string.
template <typename... T>
std::string zeile(const T&... teile) {
    std::string z;
    ((z += (z.empty() ? "" : "\t") + std::string(teile)), ...);
    return z + "\n";
}

// Renders one allowance or charge as eight tab-separated columns in a single string, which zeile
// then treats as one part. The charge flag is "1" or "0", and each empty optional column shows the
// absence marker.
std::string zuAbText(const MVEZuAbschlag& z) {
    return std::string(z.zuschlag ? "1" : "0") + "\t" + esc(z.betrag) + "\t" + esc(z.basis) + "\t" +
           esc(z.prozent) + "\t" + esc(z.kategorie) + "\t" + esc(z.satz) + "\t" + esc(z.grund) + "\t" +
           esc(z.grundCode);
}

// Builds the canonical text of a read invoice in the row format the expected .tsv files hold. The
// row order is fixed: the syntax row, then document fields, notes, further seller identifiers,
// document allowances, tax rows and attachments, then each position with its own rows. The
// comparison is on the whole string, so any reordering counts as a difference.
std::string tabelle(const MVERechnung& r) {
    std::string t = zeile("syntax", r.syntax == Syntax::ubl ? "ubl" : "cii");
    // Field rows follow the iteration order of the felder container, and the expected files are
    // written in that same order.
    for (const auto& [k, w] : r.felder) t += zeile("feld", esc(k), esc(w));
    for (std::size_t i = 0; i < r.notizen.size(); ++i)
        t += zeile("notiz", std::to_string(i), esc(r.notizCodes.at(i)), esc(r.notizen[i]));
    for (const MVEKennung& k : r.weitereVerkaeuferKennungen) t += zeile("kennung", esc(k.wert), esc(k.schema));
    for (std::size_t i = 0; i < r.zuAbschlaege.size(); ++i)
        t += zeile("zuab", std::to_string(i), zuAbText(r.zuAbschlaege[i]));
    for (std::size_t i = 0; i < r.steuern.size(); ++i) {
        const MVESteuer& s = r.steuern[i];
        t += zeile("steuer", std::to_string(i), esc(s.kategorie), esc(s.satz), esc(s.basis), esc(s.betrag),
                   esc(s.grund), esc(s.grundCode));
    }
    for (std::size_t i = 0; i < r.anhaenge.size(); ++i) {
        const MVEAnhang& a = r.anhaenge[i];
        t += zeile("anhang", std::to_string(i), esc(a.kennung), esc(a.beschreibung), esc(a.url), esc(a.mime),
                   esc(a.dateiname), a.daten ? fnv(*a.daten) : std::string("\\0"));
    }
    // Each position opens with a "pos" row carrying its index, and every sub-row repeats that
    // index. Rows of different positions therefore stay distinct after the sorting done in the
    // cross-syntax test.
    for (std::size_t i = 0; i < r.positionen.size(); ++i) {
        const MVEPosition& p = r.positionen[i];
        const std::string n = std::to_string(i);
        t += zeile("pos", n);
        for (const auto& [k, w] : p.felder) t += zeile("pfeld", n, esc(k), esc(w));
        for (std::size_t j = 0; j < p.zuAbschlaege.size(); ++j)
            t += zeile("pzuab", n, std::to_string(j), zuAbText(p.zuAbschlaege[j]));
        for (const MVEKlassifikation& k : p.klassifikationen)
            t += zeile("klass", n, esc(k.code), esc(k.schema), esc(k.version));
        for (const MVEMerkmal& m : p.merkmale) t += zeile("merkmal", n, esc(m.name), esc(m.wert));
    }
    return t;
}

// Reads and parses a file, failing the test without stopping it when the reader returns an error.
// The default-constructed invoice returned then lets the caller's checks run on and report what is
// missing.
MVERechnung liesDatei(const fs::path& p) {
    const std::string inhalt = ladeDatei(p);
    auto ergebnis = liesRechnung(alsBytes(inhalt));
    if (const auto* f = std::get_if<MVERechnungFehler>(&ergebnis)) {
        // The message carries the error kind and the root element the reader saw.
        ADD_FAILURE() << p << " nicht gelesen, Fehler " << f->art << " " << f->wurzel;
        return {};
    }
    // Moving out of the variant avoids copying a whole invoice.
    return std::get<MVERechnung>(std::move(ergebnis));
}

// Works like liesDatei for inline XML; the failure message prints the XML itself, since there is
// no file name to show.
MVERechnung liesText(std::string_view xml) {
    auto ergebnis = liesRechnung(alsBytes(xml));
    if (!std::holds_alternative<MVERechnung>(ergebnis)) {
        ADD_FAILURE() << "nicht gelesen:\n" << xml;
        return {};
    }
    return std::get<MVERechnung>(std::move(ergebnis));
}

// Every UBL document the tests read: the shared examples and our own fixtures.
std::vector<fs::path> ublDateien() {
    std::vector<fs::path> liste;
    // VELK_TESTDATEN is a path the build supplies; every entry in this directory counts, whatever
    // its extension.
    for (const auto& e : fs::directory_iterator(fs::path(VELK_TESTDATEN) / "examples/en16931/ubl")) liste.push_back(e.path());
    for (const auto& e : fs::directory_iterator(fs::path(VELK_TESTDATEN) / "examples/xrechnung")) {
        const std::string name = e.path().filename().string();
        // The length check keeps a file named only "_ubl.xml", with no stem before the
        // eight-character suffix, out of the list.
        if (name.size() > 8 && name.ends_with("_ubl.xml")) liste.push_back(e.path());
    }
    // This path is relative, so the test needs the repository root as its working directory. Only
    // regular .xml files count, which leaves out the erwartet subdirectory.
    for (const auto& e : fs::directory_iterator("tests/daten/ubl"))
        if (e.is_regular_file() && e.path().extension() == ".xml") liste.push_back(e.path());
    // Directory order is unspecified, so sorting gives a stable order for the loop and its trace
    // output.
    std::sort(liste.begin(), liste.end());
    return liste;
}

// The first line where two tables part, for a readable failure.
std::string ersterUnterschied(const std::string& ist, const std::string& soll) {
    // One offset serves both strings. That is sound only while every earlier line matched, and the
    // function returns at the first mismatch, so both strings hold identical text before the
    // offset.
    std::size_t a = 0, zeilenNr = 1;
    while (a < ist.size() && a < soll.size()) {
        const std::size_t ei = ist.find('\n', a), es = soll.find('\n', a);
        // With no further newline, find gives npos and substr takes the rest of the string.
        const std::string zi = ist.substr(a, ei - a), zs = soll.substr(a, es - a);
        if (zi != zs) return "Zeile " + std::to_string(zeilenNr) + "\n  gelesen: " + zi + "\n  erwartet: " + zs;
        // Once either side has no line after this one, there is nothing more to compare line by
        // line.
        if (ei == std::string::npos || es == std::string::npos) break;
        a = ei + 1;
        ++zeilenNr;
    }
    // Reached when all shared lines agree but the lengths differ, as when one table has extra rows
    // at its end.
    return "Länge " + std::to_string(ist.size()) + " statt " + std::to_string(soll.size());
}

TEST(LeserUbl, JedesBeispielWieDieUnabhaengigeLesung) {
    const std::vector<fs::path> dateien = ublDateien();
    // A floor on the number of documents found, so a wrong working directory or an empty example
    // folder fails here instead of passing with nothing compared.
    ASSERT_GE(dateien.size(), 37u);
    std::size_t tabellen = 0;
    // Adding the bool counts each .tsv file once. Together with the check below, this makes
    // examples and tables correspond one to one.
    for (const auto& e : fs::directory_iterator("tests/daten/ubl/erwartet")) tabellen += e.path().extension() == ".tsv";
    EXPECT_EQ(tabellen, dateien.size()) << "eine erwartete Tabelle ohne Beispiel oder ein Beispiel ohne Tabelle";
    for (const fs::path& p : dateien) {
        SCOPED_TRACE(p.string());
        // The expected table is found by file stem alone, so stems must be unique across the three
        // source directories.
        const fs::path erwartet = fs::path("tests/daten/ubl/erwartet") / (p.stem().string() + ".tsv");
        ASSERT_TRUE(fs::exists(erwartet));
        const MVERechnung r = liesDatei(p);
        EXPECT_EQ(r.syntax, Syntax::ubl);
        // A code list shorter than the notes would also make tabelle throw below.
        EXPECT_EQ(r.notizen.size(), r.notizCodes.size());
        const std::string ist = tabelle(r), soll = ladeDatei(erwartet);
        // Using EXPECT_TRUE on the comparison keeps gtest from printing both whole tables; the
        // streamed message shows just the first differing line.
        EXPECT_TRUE(ist == soll) << ersterUnterschied(ist, soll);
    }
}

// The examples are valid invoices: their stated totals add up, so the
// reader must have put every amount under the term the check expects.
TEST(LeserUbl, BeispieleOhneRechenabweichung) {
    for (const fs::path& p : ublDateien()) {
        SCOPED_TRACE(p.string());
        const MVERechnung r = liesDatei(p);
        // A document read as empty, for example after a parse failure, would pass the sum check
        // trivially, so at least one position is required.
        ASSERT_FALSE(r.positionen.empty());
        for (const MVERechenAbweichung& a : pruefeLeseSummen(r))
            ADD_FAILURE() << a.regel << " soll " << a.soll << " ist " << a.ist;
    }
}

// ---- small documents ---------------------------------------------------------

constexpr std::string_view kopfRechnung =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
 xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
 xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">)";

// Wraps the given elements in an Invoice root whose default namespace is the UBL invoice one, with
// the cac and cbc prefixes declared. The inner text is pasted in unchanged, so it must be
// well-formed XML using those prefixes.
std::string rechnung(std::string_view innen) {
    return std::string(kopfRechnung) + std::string(innen) + "</Invoice>";
}

// Turns the same header into a credit note. The first "<Invoice" (eight characters) is the root
// start tag, and the first "Invoice-2" (nine characters) ends the default namespace URI. Each is
// replaced in place, and the closing tag is written to match.
std::string gutschrift(std::string_view innen) {
    std::string k(kopfRechnung);
    k.replace(k.find("<Invoice"), 8, "<CreditNote");
    k.replace(k.find("Invoice-2"), 9, "CreditNote-2");
    return k + std::string(innen) + "</CreditNote>";
}

// Returns a copy of the field's text or nullopt, so one EXPECT_EQ can compare against a string
// literal or nullopt. The lookup passes a string_view key directly, which needs the container to
// accept heterogeneous lookup.
std::optional<std::string> feld(const MVEFelder& f, std::string_view key) {
    const auto it = f.find(key);
    if (it == f.end()) return std::nullopt;
    return it->second;
}

TEST(LeserUbl, GutschriftMitNegativenMengen) {
    // Reads a fixture file rather than inline XML, so the expected values below come from that
    // file.
    const MVERechnung r = liesDatei("tests/daten/ubl/gutschrift-negativ.xml");
    EXPECT_EQ(feld(r.felder, "BT-3"), "381");
    // A credit note has no DueDate: its due date stands in the payment means.
    EXPECT_EQ(feld(r.felder, "BT-9"), "2024-03-19");
    ASSERT_EQ(r.positionen.size(), 2u);
    EXPECT_EQ(feld(r.positionen[0].felder, "BT-129"), "-2");
    EXPECT_EQ(feld(r.positionen[0].felder, "BT-130"), "H87");
    // zahl gives the field as a number, so the line amount is checked numerically while the
    // quantity above is checked as text.
    EXPECT_EQ(r.positionen[0].zahl("BT-131"), -20.0);
    EXPECT_EQ(feld(r.positionen[1].felder, "BT-129"), "-1");
    EXPECT_EQ(r.zahl("BT-115"), -29.75);
    // The accounting-currency total comes first and has no subtotals.
    EXPECT_EQ(feld(r.felder, "BT-110"), "-4.75");
    EXPECT_EQ(feld(r.felder, "BT-111"), "-5.13");
    ASSERT_EQ(r.steuern.size(), 1u);
    EXPECT_EQ(r.steuern[0].basis, -25.0);
    EXPECT_EQ(r.steuern[0].betrag, -4.75);
    // Negative amounts must still add up under the reader's own sum check.
    EXPECT_TRUE(pruefeLeseSummen(r).empty());
}

TEST(LeserUbl, GutschriftLiestNurIhreEigenenElementnamen) {
    // Invoice element names inside a credit note are not its terms.
    const MVERechnung falsch = liesText(gutschrift(R"(<cbc:ID>G1</cbc:ID>
 <cbc:InvoiceTypeCode>381</cbc:InvoiceTypeCode>
 <cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode="C62">1</cbc:InvoicedQuantity></cac:InvoiceLine>)"));
    // Both document types share the document ID element name, so a credit note reads it too.
    EXPECT_EQ(feld(falsch.felder, "BT-1"), "G1");
    EXPECT_FALSE(feld(falsch.felder, "BT-3"));
    // An InvoiceLine inside a credit note yields no position at all.
    EXPECT_TRUE(falsch.positionen.empty());

    const MVERechnung richtig = liesText(gutschrift(R"(<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>
 <cac:CreditNoteLine><cbc:ID>1</cbc:ID><cbc:CreditedQuantity unitCode="C62">4</cbc:CreditedQuantity>
 <cbc:InvoicedQuantity unitCode="XPP">9</cbc:InvoicedQuantity></cac:CreditNoteLine>
 <cac:InvoiceLine><cbc:ID>2</cbc:ID></cac:InvoiceLine>)"));
    EXPECT_EQ(feld(richtig.felder, "BT-3"), "381");
    ASSERT_EQ(richtig.positionen.size(), 1u);
    EXPECT_EQ(feld(richtig.positionen[0].felder, "BT-129"), "4");
    EXPECT_EQ(feld(richtig.positionen[0].felder, "BT-130"), "C62");

    // And the other way round: an invoice ignores the credit-note names.
    const MVERechnung rechnungMitGutschriftNamen = liesText(rechnung(R"(<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>
 <cac:CreditNoteLine><cbc:ID>1</cbc:ID></cac:CreditNoteLine>)"));
    EXPECT_FALSE(feld(rechnungMitGutschriftNamen.felder, "BT-3"));
    EXPECT_TRUE(rechnungMitGutschriftNamen.positionen.empty());
}

TEST(LeserUbl, PraefixeSpielenKeineRolle) {
    // The child elements sit in an unrelated namespace under a prefix of their own and are still
    // read. Below the root, the reader therefore matches these elements by local name.
    const MVERechnung r = liesText(R"(<u:Invoice xmlns:u="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
 xmlns:b="urn:x"><b:ID>P-1</b:ID><b:InvoiceTypeCode>380</b:InvoiceTypeCode></u:Invoice>)");
    // The root is recognized through its namespace URI, not the prefix u.
    EXPECT_EQ(r.syntax, Syntax::ubl);
    EXPECT_EQ(feld(r.felder, "BT-1"), "P-1");
    EXPECT_EQ(feld(r.felder, "BT-3"), "380");
}

TEST(LeserUbl, FaelligkeitFaelltAufDieZahlungsartZurueck) {
    struct Fall {
        const char* innen;
        std::optional<std::string> bt9;
    };
    // Each case gives the inner XML and the expected due date. DueDate wins over PaymentDueDate,
    // and without DueDate the payment means supply it. A DueDate of only spaces and a line break
    // counts as absent, and the fallback is trimmed. A lone no-break space also counts as blank
    // and, with no payment means, leaves no due date.
    const Fall faelle[] = {
        {"<cbc:DueDate>2024-05-01</cbc:DueDate><cac:PaymentMeans><cbc:PaymentDueDate>2024-06-01</cbc:PaymentDueDate></cac:PaymentMeans>",
         "2024-05-01"},
        {"<cac:PaymentMeans><cbc:PaymentDueDate>2024-06-01</cbc:PaymentDueDate></cac:PaymentMeans>", "2024-06-01"},
        {"<cbc:DueDate> \n </cbc:DueDate><cac:PaymentMeans><cbc:PaymentDueDate> 2024-06-01 </cbc:PaymentDueDate></cac:PaymentMeans>",
         "2024-06-01"},
        {"<cbc:DueDate>\u00a0</cbc:DueDate>", std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.innen);
        EXPECT_EQ(feld(liesText(rechnung(f.innen)).felder, "BT-9"), f.bt9);
    }
}

TEST(LeserUbl, NotizenMitThemenCode) {
    const MVERechnung r = liesText(rechnung(R"(<cbc:Note>#AAI#  Lieferung frei Haus </cbc:Note>
 <cbc:Note>   </cbc:Note><cbc:Note>#AAI#</cbc:Note><cbc:Note>#abc#klein</cbc:Note><cbc:Note>#REG#</cbc:Note>)"));
    // Five notes are given and four kept: the note of only spaces is dropped, and notes and codes
    // stay the same length.
    ASSERT_EQ(r.notizen.size(), 4u);
    ASSERT_EQ(r.notizCodes.size(), 4u);
    // A leading #AAI# is split off as the code and the rest is trimmed. With nothing after it,
    // #AAI# keeps its whole text and gets no code, and the lower-case #abc# is not split off
    // either.
    EXPECT_EQ(r.notizCodes[0], "AAI");
    EXPECT_EQ(r.notizen[0], "Lieferung frei Haus");
    EXPECT_EQ(r.notizCodes[1], std::nullopt);
    EXPECT_EQ(r.notizen[1], "#AAI#");
    EXPECT_EQ(r.notizCodes[2], std::nullopt);
    EXPECT_EQ(r.notizen[2], "#abc#klein");
    EXPECT_EQ(r.notizen[3], "#REG#");
}

// Builds a party element of the given role with a cac:Party inside; role and inner text are pasted
// in unescaped.
std::string partei(std::string_view rolle, std::string_view innen) {
    return "<cac:" + std::string(rolle) + "><cac:Party>" + std::string(innen) + "</cac:Party></cac:" +
           std::string(rolle) + ">";
}

// Builds one PartyIdentification with an optional schemeID attribute. The value is not
// XML-escaped, so callers pass plain text.
std::string kennung(std::string_view wert, std::optional<std::string_view> schema) {
    std::string s = "<cac:PartyIdentification><cbc:ID";
    if (schema) s += " schemeID=\"" + std::string(*schema) + "\"";
    return s + ">" + std::string(wert) + "</cbc:ID></cac:PartyIdentification>";
}

TEST(LeserUbl, VerkaeuferKennungenUndGlaeubigerId) {
    {
        // SEPA first, then one without scheme, then a GLN.
        const MVERechnung r = liesText(rechnung(partei(
            "AccountingSupplierParty", kennung("A", "SEPA") + kennung("B", std::nullopt) + kennung("C", "0088"))));
        // The SEPA identifier goes to BT-90 and the first one without the SEPA scheme goes to
        // BT-29. That one has no scheme, so BT-29-1 stays absent, and further identifiers go to
        // the list.
        EXPECT_EQ(feld(r.felder, "BT-90"), "A");
        EXPECT_EQ(feld(r.felder, "BT-29"), "B");
        EXPECT_FALSE(feld(r.felder, "BT-29-1"));
        ASSERT_EQ(r.weitereVerkaeuferKennungen.size(), 1u);
        EXPECT_EQ(r.weitereVerkaeuferKennungen[0].wert, "C");
        EXPECT_EQ(r.weitereVerkaeuferKennungen[0].schema, "0088");
    }
    {
        // A blank first identifier is no identifier and no candidate: the
        // next one is skipped as the first candidate.
        const MVERechnung r = liesText(rechnung(partei(
            "AccountingSupplierParty",
            kennung(" ", std::nullopt) + kennung("D", "0060") + kennung(" E ", "0088") + kennung("F", "sepa") +
                kennung("S2", "SEPA") + kennung("S3", "SEPA"))));
        EXPECT_FALSE(feld(r.felder, "BT-29"));
        EXPECT_FALSE(feld(r.felder, "BT-29-1"));
        // Of two SEPA identifiers, BT-90 holds the later one, S3. D, skipped as the first
        // candidate, appears neither in BT-29 nor in the list.
        EXPECT_EQ(feld(r.felder, "BT-90"), "S3");
        // Kept as written; the scheme compares case-sensitively.
        ASSERT_EQ(r.weitereVerkaeuferKennungen.size(), 2u);
        // The list keeps " E " with its spaces. Lower-case "sepa" is not the SEPA scheme, so F
        // lands in the list and not in BT-90.
        EXPECT_EQ(r.weitereVerkaeuferKennungen[0].wert, " E ");
        EXPECT_EQ(r.weitereVerkaeuferKennungen[1].wert, "F");
        EXPECT_EQ(r.weitereVerkaeuferKennungen[1].schema, "sepa");
    }
    {
        // Only SEPA identifiers: no seller identifier at all.
        const MVERechnung r = liesText(rechnung(partei("AccountingSupplierParty", kennung("A", "SEPA"))));
        EXPECT_FALSE(feld(r.felder, "BT-29"));
        EXPECT_EQ(feld(r.felder, "BT-90"), "A");
        // With its only identifier taken as the creditor ID, nothing remains for the list.
        EXPECT_TRUE(r.weitereVerkaeuferKennungen.empty());
    }
}

TEST(LeserUbl, ZahlungsempfaengerTrenntGlaeubigerIdVonKennung) {
    struct Fall {
        std::string kennungen;
        std::optional<std::string> bt60, bt60schema, bt90;
    };
    // Each case lists the payee's identifiers, then the expected BT-60, its scheme and BT-90. The
    // first and third cases show that the SEPA identifier goes to BT-90 in either order. The last
    // case shows that of two non-SEPA identifiers, only the first, Y, becomes BT-60.
    const Fall faelle[] = {
        {kennung("DE98ZZZ09999999999", "SEPA") + kennung("4000001000005", "0088"), "4000001000005", "0088",
         "DE98ZZZ09999999999"},
        {kennung("DE98ZZZ09999999999", "SEPA"), std::nullopt, std::nullopt, "DE98ZZZ09999999999"},
        {kennung("4000001000005", "0088") + kennung("DE98ZZZ09999999999", "SEPA"), "4000001000005", "0088",
         "DE98ZZZ09999999999"},
        {kennung("X-1", std::nullopt), "X-1", std::nullopt, std::nullopt},
        {kennung("Y", "0204") + kennung("Z", "0088"), "Y", "0204", std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.kennungen);
        // The payee's name and legal registration are the same in every case and must be read
        // whatever the identifiers are.
        const MVERechnung r = liesText(rechnung("<cac:PayeeParty>" + f.kennungen +
                                                "<cac:PartyName><cbc:Name>Bank</cbc:Name></cac:PartyName>"
                                                "<cac:PartyLegalEntity><cbc:CompanyID schemeID=\"0002\">HRB 1</cbc:CompanyID>"
                                                "</cac:PartyLegalEntity></cac:PayeeParty>"));
        EXPECT_EQ(feld(r.felder, "BT-59"), "Bank");
        EXPECT_EQ(feld(r.felder, "BT-60"), f.bt60);
        EXPECT_EQ(feld(r.felder, "BT-60-1"), f.bt60schema);
        EXPECT_EQ(feld(r.felder, "BT-90"), f.bt90);
        EXPECT_EQ(feld(r.felder, "BT-61"), "HRB 1");
        EXPECT_EQ(feld(r.felder, "BT-61-1"), "0002");
    }
    // Where seller and payee both name one, the payee's creditor identifier
    // is the one the direct debit runs under.
    const MVERechnung beide = liesText(rechnung(partei("AccountingSupplierParty", kennung("V", "SEPA")) +
                                                "<cac:PayeeParty>" + kennung("P", "SEPA") + "</cac:PayeeParty>"));
    // The payee's SEPA identifier P takes BT-90 over the seller's V, and it is not copied into
    // BT-60.
    EXPECT_EQ(feld(beide.felder, "BT-90"), "P");
    EXPECT_FALSE(feld(beide.felder, "BT-60"));
}

TEST(LeserUbl, SteuerregistrierungenVonVerkaeuferUndKaeufer) {
    // One set of party elements, reused for seller and buyer: a VAT scheme, an FC scheme, a
    // registration name and a legal form.
    const std::string schemata =
        "<cac:PartyTaxScheme><cbc:CompanyID>DE123</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
        "<cac:PartyTaxScheme><cbc:CompanyID>201/113/40209</cbc:CompanyID><cac:TaxScheme><cbc:ID>FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
        "<cac:PartyLegalEntity><cbc:RegistrationName>Firma</cbc:RegistrationName>"
        "<cbc:CompanyLegalForm>Kapital 25.000 EUR</cbc:CompanyLegalForm></cac:PartyLegalEntity>";
    const MVERechnung r = liesText(rechnung(partei("AccountingSupplierParty", schemata) +
                                            partei("AccountingCustomerParty", schemata)));
    // On the seller side, the VAT identifier, the FC registration and the legal form each get
    // their own term.
    EXPECT_EQ(feld(r.felder, "BT-31"), "DE123");
    EXPECT_EQ(feld(r.felder, "BT-32"), "201/113/40209");
    EXPECT_EQ(feld(r.felder, "BT-33"), "Kapital 25.000 EUR");
    EXPECT_EQ(feld(r.felder, "BT-27"), "Firma");
    // The buyer side takes only the VAT identifier and the registration name from the same
    // elements.
    EXPECT_EQ(feld(r.felder, "BT-48"), "DE123");
    EXPECT_EQ(feld(r.felder, "BT-44"), "Firma");
    // The buyer has no tax registration and no legal form: those texts stand
    // only under the seller's keys.
    std::vector<std::string> schluessel;
    // Scans every field for the two seller-only texts; the result must be exactly these two keys,
    // so neither text may appear under any buyer key.
    for (const auto& [k, w] : r.felder)
        if (w == "201/113/40209" || w == "Kapital 25.000 EUR") schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"BT-32", "BT-33"}));
}

// Builds one TaxTotal with an optional currencyID on its amount. With teilsumme it adds one
// subtotal with taxable amount 100.00, category S and 19 percent; the subtotal's tax amount
// repeats the total and carries no currencyID.
std::string steuerSumme(std::optional<std::string_view> waehrung, std::string_view betrag, bool teilsumme) {
    std::string s = "<cac:TaxTotal><cbc:TaxAmount";
    if (waehrung) s += " currencyID=\"" + std::string(*waehrung) + "\"";
    s += ">" + std::string(betrag) + "</cbc:TaxAmount>";
    if (teilsumme)
        s += "<cac:TaxSubtotal><cbc:TaxableAmount>100.00</cbc:TaxableAmount><cbc:TaxAmount>" + std::string(betrag) +
             "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>";
    return s + "</cac:TaxTotal>";
}

TEST(LeserUbl, SteuersummenNachWaehrung) {
    const std::string eur = "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>";
    struct Fall {
        const char* was;
        std::string innen;
        std::optional<std::string> bt110, bt111;
        std::optional<double> steuerBetrag;  // of the single breakdown row, none: no rows
    };
    // A total whose currencyID equals the document currency goes to BT-110 and the other to
    // BT-111, in either order; with a currencyID but no document currency, it also goes to BT-110.
    // Without a currencyID, a total with subtotals goes to BT-110. One without subtotals goes to
    // BT-111 when a document currency is known and to BT-110 when none is. Breakdown rows come
    // only from the total taken for BT-110, even where the other total has subtotals too, and
    // "eur" does not equal "EUR".
    const Fall faelle[] = {
        {"Belegwährung zuerst", eur + steuerSumme("EUR", "19.00", true) + steuerSumme("USD", "20.50", false),
         "19.00", "20.50", 19.0},
        {"Buchungswährung zuerst", eur + steuerSumme("USD", "20.50", false) + steuerSumme("EUR", "19.00", true),
         "19.00", "20.50", 19.0},
        {"ohne currencyID mit Teilsummen", eur + steuerSumme(std::nullopt, "19.00", true), "19.00", std::nullopt,
         19.0},
        {"ohne currencyID ohne Teilsummen", eur + steuerSumme(std::nullopt, "19.00", false), std::nullopt, "19.00",
         std::nullopt},
        {"beide ohne Währung", steuerSumme(std::nullopt, "19.00", false), "19.00", std::nullopt, std::nullopt},
        {"nur currencyID, keine Belegwährung", steuerSumme("EUR", "19.00", true), "19.00", std::nullopt, 19.0},
        {"fremde Währung mit Teilsummen, Beleg bekannt",
         eur + steuerSumme("EUR", "19.00", true) + steuerSumme("USD", "20.50", true), "19.00", "20.50", 19.0},
        {"Währung vergleicht Byte für Byte", eur + steuerSumme("eur", "19.00", false), std::nullopt, "19.00",
         std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const MVERechnung r = liesText(rechnung(f.innen));
        EXPECT_EQ(feld(r.felder, "BT-110"), f.bt110);
        EXPECT_EQ(feld(r.felder, "BT-111"), f.bt111);
        // When a row is expected, it must be the single subtotal that steuerSumme writes, with
        // basis 100, category S and rate 19.
        if (f.steuerBetrag) {
            ASSERT_EQ(r.steuern.size(), 1u);
            EXPECT_EQ(r.steuern[0].betrag, f.steuerBetrag);
            EXPECT_EQ(r.steuern[0].kategorie, "S");
            EXPECT_EQ(r.steuern[0].satz, 19.0);
            EXPECT_EQ(r.steuern[0].basis, 100.0);
        } else {
            EXPECT_TRUE(r.steuern.empty());
        }
    }
}

TEST(LeserUbl, UnlesbareZahlenSindKeineZahlen) {
    // Each number here is unreadable in its own way: NaN, an overflowing exponent, a decimal
    // comma, inf, nan, -Infinity and 1e400. None may become a value, and the third AllowanceCharge
    // is empty yet still counted.
    const MVERechnung r = liesText(rechnung(R"(<cac:AllowanceCharge><cbc:ChargeIndicator>TRUE</cbc:ChargeIndicator>
 <cbc:Amount>NaN</cbc:Amount><cbc:BaseAmount>1e999</cbc:BaseAmount><cbc:MultiplierFactorNumeric>10,5</cbc:MultiplierFactorNumeric>
 <cbc:AllowanceChargeReason> Rabatt </cbc:AllowanceChargeReason></cac:AllowanceCharge>
 <cac:AllowanceCharge><cbc:ChargeIndicator> true </cbc:ChargeIndicator><cbc:Amount> 5.5 </cbc:Amount></cac:AllowanceCharge>
 <cac:AllowanceCharge/>
 <cac:TaxTotal><cbc:TaxAmount>inf</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount>nan</cbc:TaxableAmount>
 <cbc:TaxAmount>-Infinity</cbc:TaxAmount><cac:TaxCategory><cbc:Percent>1e400</cbc:Percent>
 <cbc:TaxExemptionReasonCode>vatex-eu-ae</cbc:TaxExemptionReasonCode></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>)"));
    ASSERT_EQ(r.zuAbschlaege.size(), 3u);
    const MVEZuAbschlag& z = r.zuAbschlaege[0];
    EXPECT_FALSE(z.zuschlag);  // only the lower-case "true" is a charge
    EXPECT_FALSE(z.betrag);
    EXPECT_FALSE(z.basis);
    EXPECT_FALSE(z.prozent);
    // The reason text is trimmed.
    EXPECT_EQ(z.grund, "Rabatt");
    EXPECT_TRUE(r.zuAbschlaege[1].zuschlag);
    // " true " counts as a charge once trimmed, and " 5.5 " is read as 5.5 despite its spaces.
    EXPECT_EQ(r.zuAbschlaege[1].betrag, 5.5);
    EXPECT_FALSE(r.zuAbschlaege[2].zuschlag);
    EXPECT_FALSE(r.zuAbschlaege[2].betrag);
    ASSERT_EQ(r.steuern.size(), 1u);
    EXPECT_FALSE(r.steuern[0].basis);
    EXPECT_FALSE(r.steuern[0].betrag);
    EXPECT_FALSE(r.steuern[0].satz);
    // The tax category has no ID element, so the category stays absent, while its exemption reason
    // code is kept as written, in lower case.
    EXPECT_FALSE(r.steuern[0].kategorie);
    EXPECT_EQ(r.steuern[0].grundCode, "vatex-eu-ae");
    // The text stays a text; whoever reads it as a number gets none.
    EXPECT_EQ(feld(r.felder, "BT-110"), "inf");
    EXPECT_FALSE(r.zahl("BT-110"));
}

TEST(LeserUbl, BelegeUndRechnungsgegenstand) {
    const MVERechnung r = liesText(rechnung(R"(
 <cac:AdditionalDocumentReference><cbc:ID schemeID="AAB"> OBJ-7 </cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode></cac:AdditionalDocumentReference>
 <cac:AdditionalDocumentReference><cbc:ID>Anl-1</cbc:ID><cbc:DocumentDescription>Stundenzettel</cbc:DocumentDescription>
  <cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode="text/plain" filename="a.txt">SGFs
bG8=</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>
 <cac:AdditionalDocumentReference><cbc:ID>Anl-2</cbc:ID>
  <cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode="application/pdf" filename="b.pdf">SGFsbG8</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>
 <cac:AdditionalDocumentReference><cbc:ID>Anl-3</cbc:ID><cbc:DocumentTypeCode>916</cbc:DocumentTypeCode>
  <cac:Attachment><cac:ExternalReference><cbc:URI>https://example.org/x</cbc:URI></cac:ExternalReference></cac:Attachment></cac:AdditionalDocumentReference>
 <cac:AdditionalDocumentReference/>)"));
    // The identifier is trimmed, and its schemeID becomes the scheme.
    EXPECT_EQ(feld(r.felder, "BT-18"), "OBJ-7");
    EXPECT_EQ(feld(r.felder, "BT-18-1"), "AAB");
    ASSERT_EQ(r.anhaenge.size(), 4u);
    EXPECT_EQ(r.anhaenge[0].kennung, "Anl-1");
    EXPECT_EQ(r.anhaenge[0].beschreibung, "Stundenzettel");
    EXPECT_EQ(r.anhaenge[0].mime, "text/plain");
    EXPECT_EQ(r.anhaenge[0].dateiname, "a.txt");
    // The line break inside the base64 text does not stop it from decoding.
    EXPECT_EQ(r.anhaenge[0].daten, bytesAus("Hallo"));
    EXPECT_EQ(r.anhaenge[1].dateiname, "b.pdf");
    // The base64 text here is seven characters long, not a multiple of four, and yields no data.
    EXPECT_FALSE(r.anhaenge[1].daten);  // undecodable, yet the attachment stays
    // A reference with a type code other than 130 and only an external URI is still an attachment,
    // with no data and no MIME type.
    EXPECT_EQ(r.anhaenge[2].url, "https://example.org/x");
    EXPECT_FALSE(r.anhaenge[2].daten);
    EXPECT_FALSE(r.anhaenge[2].mime);
    // An empty reference still yields an attachment, with no identifier.
    EXPECT_FALSE(r.anhaenge[3].kennung);
}

TEST(LeserUbl, PositionMitKlassifikationenMerkmalenUndZuAbschlaegen) {
    const MVERechnung r = liesText(rechnung(R"(<cac:InvoiceLine>
 <cbc:ID>10</cbc:ID><cbc:Note>erste</cbc:Note><cbc:Note> </cbc:Note><cbc:Note>zweite</cbc:Note>
 <cbc:InvoicedQuantity unitCode="HUR">2.5</cbc:InvoicedQuantity>
 <cbc:LineExtensionAmount currencyID="EUR">225.00</cbc:LineExtensionAmount>
 <cbc:AccountingCost>KST-4</cbc:AccountingCost>
 <cac:InvoicePeriod><cbc:StartDate>2024-01-01</cbc:StartDate><cbc:EndDate>2024-01-31</cbc:EndDate></cac:InvoicePeriod>
 <cac:OrderLineReference><cbc:LineID>7</cbc:LineID></cac:OrderLineReference>
 <cac:DocumentReference><cbc:ID schemeID="ABZ">LO-1</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode></cac:DocumentReference>
 <cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:AllowanceChargeReasonCode>95</cbc:AllowanceChargeReasonCode>
  <cbc:MultiplierFactorNumeric>10</cbc:MultiplierFactorNumeric><cbc:Amount>25.00</cbc:Amount><cbc:BaseAmount>250.00</cbc:BaseAmount></cac:AllowanceCharge>
 <cac:Item><cbc:Description>Beratung</cbc:Description><cbc:Name>Stunde</cbc:Name>
  <cac:BuyersItemIdentification><cbc:ID>K-1</cbc:ID></cac:BuyersItemIdentification>
  <cac:SellersItemIdentification><cbc:ID>V-1</cbc:ID></cac:SellersItemIdentification>
  <cac:StandardItemIdentification><cbc:ID schemeID="0160">4012345678901</cbc:ID></cac:StandardItemIdentification>
  <cac:OriginCountry><cbc:IdentificationCode>AT</cbc:IdentificationCode></cac:OriginCountry>
  <cac:CommodityClassification><cbc:ItemClassificationCode listID="STI">  </cbc:ItemClassificationCode></cac:CommodityClassification>
  <cac:CommodityClassification><cbc:ItemClassificationCode listID="CPV">72000000</cbc:ItemClassificationCode></cac:CommodityClassification>
  <cac:CommodityClassification/>
  <cac:CommodityClassification><cbc:ItemClassificationCode listID="TST" listVersionID="19.05.01">86776</cbc:ItemClassificationCode></cac:CommodityClassification>
  <cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:ClassifiedTaxCategory>
  <cac:AdditionalItemProperty><cbc:Name>Farbe</cbc:Name><cbc:Value>blau</cbc:Value></cac:AdditionalItemProperty>
  <cac:AdditionalItemProperty/>
 </cac:Item>
 <cac:Price><cbc:PriceAmount>90.00</cbc:PriceAmount><cbc:BaseQuantity unitCode="HUR">1</cbc:BaseQuantity>
  <cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount>10.00</cbc:Amount><cbc:BaseAmount>100.00</cbc:BaseAmount></cac:AllowanceCharge></cac:Price>
</cac:InvoiceLine><cac:InvoiceLine/>)"));
    // The second, empty InvoiceLine still counts.
    ASSERT_EQ(r.positionen.size(), 2u);
    const MVEPosition& p = r.positionen[0];
    // The blank note is dropped and the other two are joined with a newline. The classification
    // codes are joined with ", " in order, leaving out the blank STI code and the empty element,
    // yet BT-158-1 takes STI, the list ID of the first classification element. BT-147 and BT-148
    // come from the price's own allowance, and amounts keep their text, as in "225.00".
    const std::pair<const char*, const char*> erwartet[] = {
        {"BT-126", "10"},        {"BT-127", "erste\nzweite"}, {"BT-128", "LO-1"},      {"BT-128-1", "ABZ"},
        {"BT-129", "2.5"},       {"BT-130", "HUR"},           {"BT-131", "225.00"},    {"BT-132", "7"},
        {"BT-133", "KST-4"},     {"BT-134", "2024-01-01"},    {"BT-135", "2024-01-31"}, {"BT-146", "90.00"},
        {"BT-147", "10.00"},     {"BT-148", "100.00"},        {"BT-149", "1"},         {"BT-150", "HUR"},
        {"BT-151", "S"},         {"BT-152", "19"},            {"BT-153", "Stunde"},    {"BT-154", "Beratung"},
        {"BT-155", "V-1"},       {"BT-156", "K-1"},           {"BT-157", "4012345678901"}, {"BT-157-1", "0160"},
        {"BT-158", "72000000, 86776"}, {"BT-158-1", "STI"},   {"BT-159", "AT"},
    };
    for (const auto& [k, w] : erwartet) EXPECT_EQ(feld(p.felder, k), w) << k;
    // Checking the count as well means any extra key fails, not only a wrong value.
    EXPECT_EQ(p.felder.size(), std::size(erwartet));
    ASSERT_EQ(p.zuAbschlaege.size(), 1u);  // the price discount is no line allowance
    // 25.00 is 10 percent of 250.00, and all three values are read as given.
    EXPECT_EQ(p.zuAbschlaege[0].betrag, 25.0);
    EXPECT_EQ(p.zuAbschlaege[0].basis, 250.0);
    EXPECT_EQ(p.zuAbschlaege[0].prozent, 10.0);
    EXPECT_EQ(p.zuAbschlaege[0].grundCode, "95");
    ASSERT_EQ(p.klassifikationen.size(), 2u);
    EXPECT_EQ(p.klassifikationen[0].code, "72000000");
    EXPECT_EQ(p.klassifikationen[0].schema, "CPV");
    // No listVersionID gives no version.
    EXPECT_FALSE(p.klassifikationen[0].version);
    EXPECT_EQ(p.klassifikationen[1].version, "19.05.01");
    ASSERT_EQ(p.merkmale.size(), 2u);
    EXPECT_EQ(p.merkmale[0].name, "Farbe");
    EXPECT_EQ(p.merkmale[0].wert, "blau");
    // An empty AdditionalItemProperty still becomes a property, with name and value empty rather
    // than absent.
    EXPECT_EQ(p.merkmale[1].name, "");
    EXPECT_EQ(p.merkmale[1].wert, "");
    // An empty line is still a line.
    EXPECT_TRUE(r.positionen[1].felder.empty());
}

TEST(LeserUbl, KopfParteienLieferungUndZahlung) {
    // Several elements appear more than once to show that only the first counts: the AddressLine,
    // the Delivery, the PaymentMeans and the Note within one PaymentTerms. Notes of separate
    // PaymentTerms are joined with a newline, and the blank one is left out.
    const MVERechnung r = liesText(rechnung(R"(<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>
 <cbc:ID>R-1</cbc:ID><cbc:IssueDate>2024-01-31</cbc:IssueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>
 <cbc:TaxPointDate>2024-01-30</cbc:TaxPointDate><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
 <cbc:TaxCurrencyCode>SEK</cbc:TaxCurrencyCode><cbc:AccountingCost>FIBU-1</cbc:AccountingCost><cbc:BuyerReference>991-1</cbc:BuyerReference>
 <cac:InvoicePeriod><cbc:StartDate>2024-01-01</cbc:StartDate><cbc:EndDate>2024-01-31</cbc:EndDate><cbc:DescriptionCode>35</cbc:DescriptionCode></cac:InvoicePeriod>
 <cac:OrderReference><cbc:ID>B-1</cbc:ID><cbc:SalesOrderID>A-1</cbc:SalesOrderID></cac:OrderReference>
 <cac:DespatchDocumentReference><cbc:ID>L-1</cbc:ID></cac:DespatchDocumentReference>
 <cac:ReceiptDocumentReference><cbc:ID>W-1</cbc:ID></cac:ReceiptDocumentReference>
 <cac:OriginatorDocumentReference><cbc:ID>V-1</cbc:ID></cac:OriginatorDocumentReference>
 <cac:ContractDocumentReference><cbc:ID>K-1</cbc:ID></cac:ContractDocumentReference>
 <cac:ProjectReference><cbc:ID>P-1</cbc:ID></cac:ProjectReference>
 <cac:AccountingSupplierParty><cac:Party><cbc:EndpointID schemeID="0204">991-1-11</cbc:EndpointID>
  <cac:PostalAddress><cbc:StreetName>Weg 1</cbc:StreetName><cbc:AdditionalStreetName>Hof</cbc:AdditionalStreetName>
  <cbc:CityName>Ulm</cbc:CityName><cbc:PostalZone>89073</cbc:PostalZone><cbc:CountrySubentity>BW</cbc:CountrySubentity>
  <cac:AddressLine><cbc:Line>3. OG</cbc:Line></cac:AddressLine><cac:AddressLine><cbc:Line>nicht gelesen</cbc:Line></cac:AddressLine>
  <cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>
  <cac:PartyLegalEntity><cbc:CompanyID schemeID="0002">HRB 5</cbc:CompanyID></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>
 <cac:TaxRepresentativeParty><cac:PartyName><cbc:Name>Vertreter</cbc:Name></cac:PartyName>
  <cac:PostalAddress><cbc:CityName>Wien</cbc:CityName><cac:Country><cbc:IdentificationCode>AT</cbc:IdentificationCode></cac:Country></cac:PostalAddress>
  <cac:PartyTaxScheme><cbc:CompanyID>ATU1</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme></cac:TaxRepresentativeParty>
 <cac:Delivery><cbc:ActualDeliveryDate>2024-01-15</cbc:ActualDeliveryDate>
  <cac:DeliveryLocation><cbc:ID schemeID="0088">4000001000029</cbc:ID><cac:Address><cbc:CityName>Ort</cbc:CityName>
  <cac:Country><cbc:IdentificationCode>FR</cbc:IdentificationCode></cac:Country></cac:Address></cac:DeliveryLocation>
  <cac:DeliveryParty><cac:PartyName><cbc:Name>Lager</cbc:Name></cac:PartyName></cac:DeliveryParty></cac:Delivery>
 <cac:Delivery><cbc:ActualDeliveryDate>2099-01-01</cbc:ActualDeliveryDate></cac:Delivery>
 <cac:PaymentMeans><cbc:PaymentMeansCode name="SEPA-Lastschrift">59</cbc:PaymentMeansCode><cbc:PaymentID>VZ-1</cbc:PaymentID>
  <cac:CardAccount><cbc:PrimaryAccountNumberID>1234</cbc:PrimaryAccountNumberID><cbc:HolderName>Inh</cbc:HolderName></cac:CardAccount>
  <cac:PaymentMandate><cbc:ID>M-1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>DE75512108001245126199</cbc:ID></cac:PayerFinancialAccount></cac:PaymentMandate></cac:PaymentMeans>
 <cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode></cac:PaymentMeans>
 <cac:PaymentTerms><cbc:Note>2 % Skonto bis 10.02.</cbc:Note></cac:PaymentTerms><cac:PaymentTerms><cbc:Note> </cbc:Note></cac:PaymentTerms>
 <cac:PaymentTerms><cbc:Note>netto 30 Tage</cbc:Note><cbc:Note>nicht gelesen</cbc:Note></cac:PaymentTerms>
 <cac:LegalMonetaryTotal><cbc:LineExtensionAmount>100</cbc:LineExtensionAmount><cbc:AllowanceTotalAmount>1</cbc:AllowanceTotalAmount>
  <cbc:ChargeTotalAmount>2</cbc:ChargeTotalAmount><cbc:TaxExclusiveAmount>101</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount>120.19</cbc:TaxInclusiveAmount>
  <cbc:PrepaidAmount>20</cbc:PrepaidAmount><cbc:PayableRoundingAmount>0.01</cbc:PayableRoundingAmount><cbc:PayableAmount>100.20</cbc:PayableAmount></cac:LegalMonetaryTotal>)"));
    const std::pair<const char*, const char*> erwartet[] = {
        {"BT-1", "R-1"}, {"BT-2", "2024-01-31"}, {"BT-3", "380"}, {"BT-5", "EUR"}, {"BT-6", "SEK"},
        {"BT-7", "2024-01-30"}, {"BT-8", "35"}, {"BT-10", "991-1"}, {"BT-11", "P-1"}, {"BT-12", "K-1"},
        {"BT-13", "B-1"}, {"BT-14", "A-1"}, {"BT-15", "W-1"}, {"BT-16", "L-1"}, {"BT-17", "V-1"},
        {"BT-19", "FIBU-1"}, {"BT-20", "2 % Skonto bis 10.02.\nnetto 30 Tage"}, {"BT-24", "urn:cen.eu:en16931:2017"},
        {"BT-30", "HRB 5"}, {"BT-30-1", "0002"}, {"BT-34", "991-1-11"}, {"BT-34-S", "0204"},
        {"BT-35", "Weg 1"}, {"BT-36", "Hof"}, {"BT-162", "3. OG"}, {"BT-37", "Ulm"}, {"BT-38", "89073"},
        {"BT-39", "BW"}, {"BT-40", "DE"}, {"BT-62", "Vertreter"}, {"BT-63", "ATU1"}, {"BT-66", "Wien"},
        {"BT-69", "AT"}, {"BT-70", "Lager"}, {"BT-71", "4000001000029"}, {"BT-71-1", "0088"},
        {"BT-72", "2024-01-15"}, {"BT-77", "Ort"}, {"BT-80", "FR"}, {"BT-73", "2024-01-01"},
        {"BT-74", "2024-01-31"}, {"BT-81", "59"}, {"BT-82", "SEPA-Lastschrift"}, {"BT-83", "VZ-1"},
        {"BT-87", "1234"}, {"BT-88", "Inh"}, {"BT-89", "M-1"}, {"BT-91", "DE75512108001245126199"},
        {"BT-106", "100"}, {"BT-107", "1"}, {"BT-108", "2"}, {"BT-109", "101"}, {"BT-112", "120.19"},
        {"BT-113", "20"}, {"BT-114", "0.01"}, {"BT-115", "100.20"},
    };
    for (const auto& [k, w] : erwartet) EXPECT_EQ(feld(r.felder, k), w) << k;
    // The exact count means no other element produced a field, such as the second delivery date or
    // the second address line.
    EXPECT_EQ(r.felder.size(), std::size(erwartet));
}

// ---- the same XRechnung in both syntaxes -------------------------------------

std::vector<std::string> zeilenVon(const std::string& tabelle) {
    // tabelle ends every row with a newline, so each search finds one and the offset moves past
    // it; the last row ends exactly at the end of the text.
    std::vector<std::string> zeilen;
    std::size_t a = 0;
    while (a < tabelle.size()) {
        const std::size_t n = tabelle.find('\n', a);
        zeilen.push_back(tabelle.substr(a, n - a));
        a = n + 1;
    }
    return zeilen;
}

// A table row with every number written one way ("30.00000000000" and "30"
// are the same quantity; each syntax's writer chose its own digits), and the
// VAT point date code of UBL (UNTDID 2005) in the code list CII uses
// (UNTDID 2475).
std::string vergleichbar(const std::string& zeile, bool ubl) {
    std::vector<std::string> teile;
    std::size_t a = 0;
    // Splits the row on tabs; a row without tabs gives one part.
    for (;;) {
        const std::size_t t = zeile.find('\t', a);
        teile.push_back(zeile.substr(a, t == std::string::npos ? std::string::npos : t - a));
        if (t == std::string::npos) break;
        a = t + 1;
    }
    // Only the BT-8 field row on the UBL side is mapped, and only these three values; any other
    // code stays as read.
    if (ubl && teile.size() == 3 && teile[0] == "feld" && teile[1] == "BT-8") {
        if (teile[2] == "3") teile[2] = "5";
        else if (teile[2] == "35") teile[2] = "29";
        else if (teile[2] == "432") teile[2] = "72";
    }
    // The syntax row would always differ, so its value is replaced on both sides.
    if (teile[0] == "syntax") teile[1] = "*";
    std::string aus;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        std::string t = teile[i];
        // The row tag is skipped. A column made only of digits, signs, points and exponent letters
        // is parsed and, when endlicheZahl yields a value, reprinted with ten significant digits,
        // so "30.00000000000" and "30" both become "30". A column endlicheZahl does not read stays
        // as it was.
        if (i > 0 && !t.empty() && t.find_first_not_of("+-.0123456789eE") == std::string::npos) {
            if (const auto x = endlicheZahl(t)) {
                char puffer[64];
                std::snprintf(puffer, sizeof puffer, "%.10g", *x);
                t = puffer;
            }
        }
        aus += (i > 0 ? "\t" : "") + t;
    }
    return aus;
}

// The XRechnung test suite's invoices that come in both syntaxes.
struct UblCiiPaar {
    // stamm is the file name without its "_ubl.xml" suffix, shared by both files of a pair.
    std::string stamm;
    fs::path ubl, cii;
};
std::vector<UblCiiPaar> ublCiiPaare() {
    std::vector<UblCiiPaar> paare;
    for (const auto& e : fs::directory_iterator(fs::path(VELK_TESTDATEN) / "examples/xrechnung")) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with("_ubl.xml")) continue;
        // The suffix "_ubl.xml" has eight characters.
        const std::string stamm = name.substr(0, name.size() - 8);
        const fs::path ciiPfad = e.path().parent_path() / (stamm + "_uncefact.xml");
        // A UBL file without a "_uncefact.xml" sibling is not a pair and is skipped.
        if (fs::exists(ciiPfad)) paare.push_back({stamm, e.path(), ciiPfad});
    }
    return paare;
}

// Sorted rows of both syntaxes: a row only one of them has must start with
// an allowed prefix, and every allowance from `ersteGepruefte` on must be
// used, because a stale one would hide a later fault.
void gleichBisAufErlaubtes(const std::vector<std::string>& zu, const std::vector<std::string>& zc,
                           const std::vector<std::string>& erlaubt, std::size_t ersteGepruefte) {
    // set_difference needs both inputs sorted and treats them as multisets: a row that appears
    // twice on one side and once on the other leaves one copy in the difference.
    std::vector<std::string> nurUbl, nurCii;
    std::set_difference(zu.begin(), zu.end(), zc.begin(), zc.end(), std::back_inserter(nurUbl));
    std::set_difference(zc.begin(), zc.end(), zu.begin(), zu.end(), std::back_inserter(nurCii));
    // An allowance is a row prefix, so "feld\tBT-44\t" covers that field's row whatever its value.
    const auto istErlaubt = [&](const std::string& zeile) {
        return std::any_of(erlaubt.begin(), erlaubt.end(), [&](const std::string& a) { return zeile.starts_with(a); });
    };
    for (const std::string& z : nurUbl)
        if (!istErlaubt(z)) ADD_FAILURE() << "nur UBL: " << z;
    for (const std::string& z : nurCii)
        if (!istErlaubt(z)) ADD_FAILURE() << "nur CII: " << z;
    // Allowances before ersteGepruefte apply to every pair and may go unused. Each later one must
    // match at least one differing row, on either side.
    for (std::size_t i = ersteGepruefte; i < erlaubt.size(); ++i) {
        const auto trifft = [&](const std::string& z) { return z.starts_with(erlaubt[i]); };
        EXPECT_TRUE(std::any_of(nurUbl.begin(), nurUbl.end(), trifft) || std::any_of(nurCii.begin(), nurCii.end(), trifft))
            << "unbenutzt: " << erlaubt[i];
    }
}

std::vector<std::string> vergleichbareZeilen(const MVERechnung& r) {
    std::vector<std::string> zeilen;
    // Normalizing before sorting makes rows that differ only in how a number is written, or in the
    // syntax name, compare equal.
    for (const std::string& z : zeilenVon(tabelle(r))) zeilen.push_back(vergleichbar(z, r.syntax == Syntax::ubl));
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

TEST(LeserUbl, XRechnungInBeidenSyntaxenGleich) {
    // Rows that may differ, by the start of the row. For every pair: the
    // project name, which UBL cannot carry.
    const std::vector<std::string> immer = {"feld\tBT-11-Name\t"};
    // Where the two files of the test suite say different things (the
    // readers each take what their file says), or where one syntax demands
    // an element the other leaves out.
    struct Paar {
        const char* name;
        std::vector<std::string> unterschiede;
    };
    const std::vector<std::string> umfassend = {
        // The UBL files swap the buyer's name and trading name.
        "feld\tBT-44\t", "feld\tBT-45\t",
        // Only the CII files state the payee's registration and a zero rounding amount.
        "feld\tBT-61\t", "feld\tBT-61-1\t", "feld\tBT-114\t",
        // The CII files give the price base quantity with the gross price,
        // where the CII reader does not look for it.
        "pfeld\t0\tBT-149\t", "pfeld\t0\tBT-150\t", "pfeld\t1\tBT-149\t", "pfeld\t1\tBT-150\t"};
    // Appends the allowances the comprehensive pairs share to a pair's own; the minimal pairs list
    // theirs without them.
    auto mit = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), umfassend.begin(), umfassend.end());
        return extra;
    };
    const std::vector<Paar> paare = {
        // The CII file names three seller identifiers, the UBL file one.
        {"01.01_comprehensive_test", mit({"feld\tBT-29\t", "feld\tBT-29-1\t", "kennung\t"})},
        {"01.02_comprehensive_test", mit({})},
        // The UBL contact is a person, the CII contact a department.
        {"01.03_comprehensive_test", mit({"feld\tBT-41\t"})},
        {"01.04_comprehensive_test", mit({"feld\tBT-41\t"})},
        // UBL requires a tax total even when it is zero; the CII file omits it.
        {"01.05_minimal_test", {"feld\tBT-110\t"}},
        {"01.06_minimal_test", {}},
    };
    std::size_t gezaehlt = 0;
    for (const auto& [stamm, ublPfad, ciiPfad] : ublCiiPaare()) {
        SCOPED_TRACE(stamm);
        ++gezaehlt;
        const MVERechnung ubl = liesDatei(ublPfad), cii = liesDatei(ciiPfad);
        // Only the CII side's syntax is asserted here; after normalization, the syntax row of both
        // sides carries "*".
        ASSERT_EQ(cii.syntax, Syntax::cii);
        ASSERT_FALSE(cii.positionen.empty());

        std::vector<std::string> erlaubt = immer;
        for (const Paar& p : paare)
            if (stamm == p.name) erlaubt.insert(erlaubt.end(), p.unterschiede.begin(), p.unterschiede.end());
        // UBL demands an order reference ID even when only the seller's
        // order number (BT-14) is known, so its writers put a placeholder.
        const auto bt13 = ubl.felder.find("BT-13");
        // The placeholder allowance needs all of these: UBL has BT-13, CII has none, and both
        // carry the same BT-14. Added only then, it stands after the always-allowed prefixes, so
        // it is checked for use like the others.
        if (bt13 != ubl.felder.end() && !cii.felder.contains("BT-13") && ubl.felder.contains("BT-14") &&
            ubl.felder.at("BT-14") == cii.felder.at("BT-14"))
            erlaubt.push_back("feld\tBT-13\t");

        gleichBisAufErlaubtes(vergleichbareZeilen(ubl), vergleichbareZeilen(cii), erlaubt, immer.size());
    }
    // The pair count guards against finding fewer pairs, which would quietly check less.
    EXPECT_EQ(gezaehlt, 17u);
}

// The summary JSON of both files, flattened to "path value" rows; a text
// that reads as a number is compared as that number.
void flach(const JsonWert& w, const std::string& pfad, std::vector<std::string>& zeilen) {
    // Uses the same ten-significant-digit form as the table, so a JSON number 19 and a text
    // "19.00" both come out as 19.
    const auto zahl = [](double x) {
        char puffer[64];
        std::snprintf(puffer, sizeof puffer, "%.10g", x);
        return std::string(puffer);
    };
    // Objects extend the path with "/" and the key, arrays with "/" and the index, and each leaf
    // becomes one "path value" row; {"a":[true]}, for example, gives "/a/0 true".
    switch (w.art()) {
        case JsonWert::Art::objekt:
            for (const JsonMitglied& m : w.objekt()) flach(m.wert, pfad + "/" + m.schluessel, zeilen);
            break;
        case JsonWert::Art::feld:
            for (std::size_t i = 0; i < w.feld().size(); ++i) flach(w.feld()[i], pfad + "/" + std::to_string(i), zeilen);
            break;
        case JsonWert::Art::zahl: zeilen.push_back(pfad + " " + zahl(w.zahl())); break;
        case JsonWert::Art::text: {
            const std::string& t = w.text();
            // Only texts made of digits, signs and points are tried as numbers. Anything else, or
            // a text endlicheZahl rejects, is written quoted and escaped, so the text "19" and the
            // number 19 match while "abc" stays a quoted string.
            const auto x = t.find_first_not_of("+-.0123456789") == std::string::npos ? endlicheZahl(t) : std::nullopt;
            zeilen.push_back(pfad + " " + (x ? zahl(*x) : "\"" + esc(t) + "\""));
            break;
        }
        case JsonWert::Art::wahrheit: zeilen.push_back(pfad + (w.wahrheit() ? " true" : " false")); break;
        case JsonWert::Art::null: zeilen.push_back(pfad + " null"); break;
    }
}

std::vector<std::string> uebersichtZeilen(const fs::path& p) {
    const std::string inhalt = ladeDatei(p);
    // The summary reader returns its JSON as text; a result of another kind fails the test with
    // that text shown.
    const LeseErgebnis e = ZUGFeRD::lies(alsBytes(inhalt));
    EXPECT_EQ(e.art, LeseErgebnis::rechnung) << e.text;
    const std::optional<JsonWert> json = liesJson(e.text);
    std::vector<std::string> zeilen;
    if (!json) {
        ADD_FAILURE() << "keine JSON: " << e.text;
        return zeilen;
    }
    // The root path is empty, so every row starts with "/".
    flach(*json, "", zeilen);
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

TEST(LeserUbl, XRechnungUebersichtInBeidenSyntaxenGleich) {
    // The syntax itself, and the project name, which UBL cannot carry.
    const std::vector<std::string> immer = {"/syntax ", "/beleg/rechnung/projektName "};
    const std::vector<std::string> umfassend = {
        // The UBL files swap the buyer's name and trading name.
        "/kaeufer/name ", "/beleg/kaeufer/name ", "/beleg/kaeufer/handelsname ",
        // Only the CII files state the payee's registration and a zero rounding amount.
        "/beleg/zahlungsempfaenger/register", "/beleg/rechnung/rundung ",
        // The CII files give the price base quantity with the gross price,
        // where the CII reader does not look for it.
        "/beleg/positionen/0/preisbasismenge ", "/beleg/positionen/1/preisbasismenge "};
    auto mit = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), umfassend.begin(), umfassend.end());
        return extra;
    };
    // UBL demands an order reference ID even when only the seller's order
    // number is known; these files put a placeholder there.
    const std::vector<std::string> platzhalter = {"/bestellnummer ", "/beleg/rechnung/bestellnummer "};
    const std::map<std::string, std::vector<std::string>> paare = {
        {"01.01_comprehensive_test", mit({"/lieferant/kennung ", "/beleg/verkaeufer/kennung", "/beleg/verkaeufer/weitereKennungen/"})},
        {"01.02_comprehensive_test", mit({})},
        {"01.03_comprehensive_test", mit({"/beleg/verkaeufer/kontakt "})},
        {"01.04_comprehensive_test", mit({"/beleg/verkaeufer/kontakt "})},
        // UBL requires a tax total even when it is zero; the CII file omits it.
        {"01.05_minimal_test", {"/steuerCent ", "/beleg/summen/steuer "}},
        {"01.02a-INVOICE", platzhalter}, {"01.08a-INVOICE", platzhalter}, {"01.09a-INVOICE", platzhalter},
        {"01.10a-INVOICE", platzhalter}, {"01.11a-INVOICE", platzhalter},
    };
    std::size_t gezaehlt = 0;
    for (const auto& [stamm, ublPfad, ciiPfad] : ublCiiPaare()) {
        SCOPED_TRACE(stamm);
        ++gezaehlt;
        std::vector<std::string> erlaubt = immer;
        if (const auto it = paare.find(stamm); it != paare.end())
            erlaubt.insert(erlaubt.end(), it->second.begin(), it->second.end());
        const std::vector<std::string> zu = uebersichtZeilen(ublPfad), zc = uebersichtZeilen(ciiPfad);
        // A floor on the number of rows, so a summary that came out almost empty cannot pass by
        // having few differences.
        ASSERT_GT(zu.size(), 40u);
        // Each summary names its own syntax; the always-allowed "/syntax " prefix then sets this
        // row aside.
        EXPECT_TRUE(std::find(zu.begin(), zu.end(), "/syntax \"UBL\"") != zu.end());
        EXPECT_TRUE(std::find(zc.begin(), zc.end(), "/syntax \"CII\"") != zc.end());
        gleichBisAufErlaubtes(zu, zc, erlaubt, immer.size());
    }
    EXPECT_EQ(gezaehlt, 17u);
}

// The creditor identifier a payee carries in UBL goes where the invoice JSON
// and CII keep it; the payee keeps its own identifier. Written back, the
// credit note with its negative quantities passes the creating side whole.
TEST(LeserUbl, GutschriftRundreiseUeberDenBeleg) {
    const std::string inhalt = ladeDatei("tests/daten/ubl/gutschrift-negativ.xml");
    const LeseErgebnis gelesen = ZUGFeRD::lies(alsBytes(inhalt));
    ASSERT_EQ(gelesen.art, LeseErgebnis::rechnung) << gelesen.text;
    const std::optional<JsonWert> json = liesJson(gelesen.text);
    ASSERT_TRUE(json);
    // The summary must hold an object under "beleg"; its text is cut out below.
    const JsonWert* beleg = json->finde("beleg");
    ASSERT_NE(beleg, nullptr);
    // The invoice JSON of the summary, written out again as its own document.
    const std::size_t anfang = gelesen.text.find("\"beleg\":") + 8;
    std::size_t ende = anfang, tiefe = 0;
    bool inText = false;
    for (; ende < gelesen.text.size(); ++ende) {
        const char c = gelesen.text[ende];
        if (inText) {
            // A backslash inside a string skips the next character, so an escaped quote does not
            // end the string. In "a\"}", neither the quote nor the brace counts.
            if (c == '\\') ++ende;
            else if (c == '"') inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{') {
            ++tiefe;
        } else if (c == '}' && --tiefe == 0) {
            break;
        }
    }
    // The substring runs from the opening brace through the closing one, both included.
    const std::string belegText = gelesen.text.substr(anfang, ende + 1 - anfang);
    ASSERT_TRUE(liesJson(belegText)) << belegText;

    // The extracted object goes to the creating side, which returns either a result holding XML or
    // an error whose description the failure prints.
    const ZUGFeRD::Erzeugung erzeugt = ZUGFeRD::xml(belegText);
    ASSERT_TRUE(std::holds_alternative<Ergebnis>(erzeugt)) << std::get<ZUGFeRD::Fehler>(erzeugt).description();
    const std::string& xml = std::get<Ergebnis>(erzeugt).xml;
    // The same reader reads the generated XML back, here as CII, so it can be compared term by
    // term with the UBL reading.
    auto zurueck = liesRechnung(alsBytes(xml));
    ASSERT_TRUE(std::holds_alternative<MVERechnung>(zurueck));
    const MVERechnung& cii = std::get<MVERechnung>(zurueck);
    const MVERechnung ubl = liesText(inhalt);
    // These text terms must exist on the UBL side and come back unchanged, the payee and creditor
    // identifiers included.
    for (const char* key : {"BT-1", "BT-3", "BT-25", "BT-29", "BT-29-1", "BT-31", "BT-59", "BT-60", "BT-60-1", "BT-90"}) {
        ASSERT_TRUE(ubl.feld(key)) << key;
        EXPECT_EQ(ubl.feld(key), cii.feld(key)) << key;
    }
    // The creating side states a credit note's amounts and quantities
    // without sign; the figures themselves survive.
    for (const char* key : {"BT-106", "BT-109", "BT-110", "BT-111", "BT-112", "BT-115"}) {
        ASSERT_TRUE(ubl.zahl(key)) << key;
        // The UBL value's absolute value must equal the CII value, so -29.75 in UBL must come back
        // as 29.75.
        EXPECT_EQ(std::abs(*ubl.zahl(key)), cii.zahl(key)) << key;
    }
    ASSERT_EQ(cii.positionen.size(), 2u);
    // The first position's negative quantity -2 and line amount -20 come back as 2 and 20.
    EXPECT_EQ(cii.positionen[0].zahl("BT-129"), 2.0);
    EXPECT_EQ(cii.positionen[0].zahl("BT-131"), 20.0);
    EXPECT_EQ(cii.positionen[1].zahl("BT-131"), 5.0);
    // The unsigned figures must still add up under the reader's own check.
    EXPECT_TRUE(pruefeLeseSummen(cii).empty());
}

}  // namespace
