// The XML pipelines from the invoice JSON: reading, the XRechnung rules, the
// writer with its tax correction and the hints; and the records handed to the
// PDF/A-3 writer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cii.h"
#include "test_plattform_fake.h"

namespace velk {
namespace {

// Reads a fixture from tests/daten/cii below the source root in binary mode, so line endings stay
// as stored and the exact-text replacements below match. A missing or empty file adds a non-fatal
// failure naming it, and the empty text is still returned.
std::string fixture(const char* name) {
    std::ifstream f(std::string(VELK_QUELLE) + "/tests/daten/cii/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

// Unwraps a successful generation. On a Fehler it records a non-fatal failure with the description
// and returns an empty Ergebnis, so the later checks fail on empty fields rather than aborting on
// a bad variant access.
Ergebnis erfolg(ZUGFeRD::Erzeugung e) {
    if (const auto* f = std::get_if<ZUGFeRD::Fehler>(&e)) {
        ADD_FAILURE() << f->description();
        return {};
    }
    return std::get<Ergebnis>(std::move(e));
}

// Yields the error description, or the marker "(erzeugt)" when generation succeeded, so that an
// EXPECT_EQ against a message shows an unexpected success readably.
std::string fehler(const ZUGFeRD::Erzeugung& e) {
    if (const auto* f = std::get_if<ZUGFeRD::Fehler>(&e)) return f->description();
    return "(erzeugt)";
}

// Replaces alt only if it occurs exactly once. Searching again from pos + 1 also catches
// overlapping hits. With zero or several hits the test fails and the text comes back unchanged, so
// a changed fixture cannot silently edit the wrong place.
std::string ersetzt(std::string text, const std::string& alt, const std::string& neu) {
    const auto pos = text.find(alt);
    if (pos == std::string::npos || text.find(alt, pos + 1) != std::string::npos) {
        ADD_FAILURE() << "nicht genau einmal: " << alt;
        return text;
    }
    return text.replace(pos, alt.size(), neu);
}

TEST(CiiPipeline, XRechnungUnterscheidetSichNurImKontext) {
    const std::string json = fixture("rechnung.json");
    const Ergebnis en = erfolg(ZUGFeRD::xml(json));
    const Ergebnis xr = erfolg(ZUGFeRD::xrechnung(json));
    ASSERT_FALSE(en.xml.empty());
    const std::string en16931 =
        "    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
        "      <ram:ID>urn:cen.eu:en16931:2017</ram:ID>\n";
    const std::string xrechnung =
        "    <ram:BusinessProcessSpecifiedDocumentContextParameter>\n"
        "      <ram:ID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</ram:ID>\n"
        "    </ram:BusinessProcessSpecifiedDocumentContextParameter>\n"
        "    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
        "      <ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID>\n";
    // Swapping only the guideline context of the EN 16931 output for the business process plus the
    // XRechnung guideline must give the XRechnung output byte for byte, so the two pipelines
    // differ in nothing else.
    EXPECT_EQ(ersetzt(en.xml, en16931, xrechnung), xr.xml);
    EXPECT_TRUE(en.hinweise.empty());
    // Pure: the same JSON gives the same text again.
    EXPECT_EQ(erfolg(ZUGFeRD::xml(json)).xml, en.xml);
}

TEST(CiiPipeline, XRechnungsregelnNurFuerDieXRechnung) {
    std::string json = fixture("rechnung.json");
    // Each member is removed together with its trailing comma, so the JSON stays readable.
    json = ersetzt(json, "\"kaeuferreferenz\": \"04011000-12345-03\",", "");
    json = ersetzt(json, "\"kundennummer\": \"K-4711\",", "");
    // "12" has only two digits, one short of the three the rule asks for.
    json = ersetzt(json, "\"telefon\": \"030 1234567\"", "\"telefon\": \"12\"");
    // Both rule violations come back in one message, joined by "; ".
    EXPECT_EQ(fehler(ZUGFeRD::xrechnung(json)),
              "Pflichtangaben fehlen: XRechnung: Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15); "
              "XRechnung: Telefon des Verkäufers mit mindestens drei Ziffern (BT-42, BR-DE-27)");
    // The plain pipeline accepts the same JSON, since these rules belong to the XRechnung alone.
    EXPECT_FALSE(erfolg(ZUGFeRD::xml(json)).xml.empty());
}

TEST(CiiPipeline, FehlerDesLesensKommenUnveraendert) {
    EXPECT_EQ(fehler(ZUGFeRD::xml("{")), "JSON: nicht lesbar");
    EXPECT_EQ(fehler(ZUGFeRD::xrechnung("{")), "JSON: nicht lesbar");
    // Lowering the net total by one cent makes the sum check of the reading fail. The message
    // writes amounts with decimal commas.
    const std::string json = ersetzt(fixture("rechnung.json"), "\"netto\": 880.5", "\"netto\": 880.4");
    EXPECT_EQ(fehler(ZUGFeRD::xml(json)), "Summen: Netto: FileMaker 880,40, berechnet 880,50");
    // The reading fails before the XRechnung rules are asked.
    EXPECT_EQ(fehler(ZUGFeRD::xrechnung(ersetzt(json, "\"kaeuferreferenz\": \"04011000-12345-03\",", ""))),
              "Summen: Netto: FileMaker 880,40, berechnet 880,50");
}

TEST(CiiPipeline, HinweiseUndSteuerausgleich) {
    const Ergebnis h = erfolg(ZUGFeRD::xml(fixture("hinweise.json")));
    ASSERT_EQ(h.hinweise.size(), 1u);
    EXPECT_EQ(h.hinweise[0], "Einheit nicht erkannt, als Stück (C62) übernommen: Kartons");
    // The quantity is still written, under the fallback unit code.
    EXPECT_NE(h.xml.find("<ram:BilledQuantity unitCode=\"C62\">2.00</ram:BilledQuantity>"), std::string::npos);

    // The host's 19 % tax is one cent above the computed one: the written
    // group and all three totals carry the host's figure.
    const Ergebnis a = erfolg(ZUGFeRD::xrechnung(fixture("steuersaetze.json")));
    for (const char* teil : {"<ram:CalculatedAmount>43.88</ram:CalculatedAmount>",
                             "<ram:CalculatedAmount>3.49</ram:CalculatedAmount>",
                             "<ram:TaxTotalAmount currencyID=\"EUR\">47.37</ram:TaxTotalAmount>",
                             "<ram:GrandTotalAmount>329.52</ram:GrandTotalAmount>",
                             "<ram:DuePayableAmount>329.52</ram:DuePayableAmount>"})
        EXPECT_NE(a.xml.find(teil), std::string::npos) << teil;
}

TEST(CiiPipeline, AnhangUndMetadaten) {
    // The non-ASCII ä checks that the bytes survive the round trip through alsBytes and bytesAus
    // unchanged.
    const std::string xml = "<?xml version=\"1.0\"?>\n<a>ä</a>\n";
    const MVPdfA3::Anhang a = xmlAnhang(alsBytes(xml), "factur-x.xml");
    EXPECT_EQ(a.daten, bytesAus(xml));
    EXPECT_EQ(a.dateiname, "factur-x.xml");
    EXPECT_EQ(a.mime, "text/xml");
    EXPECT_EQ(a.beschreibung, "Factur-X/ZUGFeRD Invoice");
    EXPECT_EQ(a.beziehung, "Alternative");

    TestPlattform p;
    // The clock holds seconds since 1970 and a zone offset in seconds, here 7200, which is two
    // hours.
    p.uhr = {1751284800, 7200};
    Metadaten m = rechnungsMetadaten("Rechnung R-1", "EN 16931", p);
    EXPECT_EQ(m.titel, "Rechnung R-1");
    EXPECT_EQ(m.konformitaet, "EN 16931");
    EXPECT_EQ(m.dokumentTyp, "INVOICE");
    EXPECT_EQ(m.version, "1.0");
    EXPECT_EQ(m.ersteller, "Mireva");
    EXPECT_EQ(m.datum, 1751284800);
    EXPECT_EQ(m.zonenVersatz, 7200);
    // A clock before 1970 counts as 1970.
    p.uhr = {-86400, -18000};
    m = rechnungsMetadaten("Gutschrift 7", "EN 16931", p);
    // -86400 is one day before 1970 and is clamped to 0, while the negative offset -18000 passes
    // through unchanged.
    EXPECT_EQ(m.datum, 0);
    EXPECT_EQ(m.zonenVersatz, -18000);
}

}  // namespace
}  // namespace velk
