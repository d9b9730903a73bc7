// The reading entry points: what counts as a PDF, which embedded file is the
// invoice, every reason of "KEINE:" and "FEHLER:", and the XML text for the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eingang.h"
#include "test_pdf_lesen_hilfe.h"
#include "json.h"
#include "plugin.h"
#include "zugferd.h"

namespace velk {
namespace {

// One embedded file for pdfMit, built positionally as {name, inhalt, kaputt, flate}, so the tests'
// brace lists depend on this field order. The name goes both into the name tree and into the /F
// entry of the file specification.
struct Anhang {
    std::string name;
    std::string inhalt;
    bool kaputt = false;  // a stream whose filter the reader cannot decode
    bool flate = false;   // `inhalt` is a zlib stream, the stream says /FlateDecode
};

// A small, well-formed PDF whose name tree lists the files in the given order.
std::string pdfMit(const std::vector<Anhang>& anhaenge) {
    // Object number is index + 1: catalog 1, pages 2, name tree 3, then two numbers per
    // attachment, the file specification at 4 + 2i and its stream at 5 + 2i. For the third
    // attachment (i = 2) that is 8 and 9.
    std::vector<std::string> objekte;
    std::string namen;
    const std::size_t erstes = 4;
    for (std::size_t i = 0; i < anhaenge.size(); ++i) {
        const std::size_t spez = erstes + 2 * i;
        // The name tree lists the attachments in the given order, which is the order the selection
        // tests rely on.
        namen += "(" + anhaenge[i].name + ") " + std::to_string(spez) + " 0 R ";
    }
    // The catalog reaches the attachments only through /Names /EmbeddedFiles, so this is the path
    // the reader must follow.
    objekte.push_back("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>");
    objekte.push_back("<< /Type /Pages /Kids [] /Count 0 >>");
    objekte.push_back("<< /Names [ " + namen + "] >>");
    for (std::size_t i = 0; i < anhaenge.size(); ++i) {
        const std::size_t strom = erstes + 2 * i + 1;
        objekte.push_back("<< /Type /Filespec /F (" + anhaenge[i].name + ") /EF << /F " + std::to_string(strom) +
                          " 0 R >> >>");
        const std::string& d = anhaenge[i].inhalt;
        objekte.push_back("<< /Type /EmbeddedFile " + std::string(anhaenge[i].kaputt ? "/Filter /DCTDecode " : "") +
                          std::string(anhaenge[i].flate ? "/Filter /FlateDecode " : "") +
                          "/Length " + std::to_string(d.size()) + " >>\nstream\n" + d + "\nendstream");
    }
    // The header is followed by a comment line of high bytes, before any object is written.
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // Byte offset of each "N 0 obj" line, recorded before the object is appended, for the
    // cross-reference table.
    std::vector<std::size_t> stellen;
    for (std::size_t i = 0; i < objekte.size(); ++i) {
        stellen.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    // startxref must point at the "xref" keyword itself, so the offset is taken before it is
    // written.
    const std::size_t xref = pdf.size();
    // One subsection from object 0; the count is objects + 1 because entry 0 is the free list
    // head.
    pdf += "xref\n0 " + std::to_string(objekte.size() + 1) + "\n0000000000 65535 f \n";
    for (auto s : stellen) {
        char zeile[32];
        // %010zu pads to ten digits, so each entry is exactly 20 bytes, as cross-reference entries
        // must be; 32 bytes leave room.
        std::snprintf(zeile, sizeof zeile, "%010zu 00000 n \n", s);
        pdf += zeile;
    }
    // /Size counts entry 0 as well, matching the subsection above.
    pdf += "trailer\n<< /Size " + std::to_string(objekte.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The root element is opened but not closed, so tests can splice content before ciiEnde and keep
// the XML well formed.
const std::string ciiKopf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
    "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">";
const std::string ciiEnde = "</rsm:CrossIndustryInvoice>";

// A minimal CII invoice that carries nothing but the document number.
std::string cii(const std::string& nummer) {
    return ciiKopf + "<rsm:ExchangedDocument><ram:ID>" + nummer + "</ram:ID></rsm:ExchangedDocument>" + ciiEnde;
}

// Both wrappers take a plain string and share one type, so a test can loop over them as function
// pointers.
LeseErgebnis lies(const std::string& s) { return ZUGFeRD::lies(alsBytes(s)); }
LeseErgebnis original(const std::string& s) { return originalXML(alsBytes(s)); }

// The kind check streams e.text, so a wrong kind also shows the message the reader produced.
void erwarte(const LeseErgebnis& e, LeseErgebnis::Art art, const std::string& text) {
    EXPECT_EQ(e.art, art) << e.text;
    EXPECT_EQ(e.text, text);
}

// Only the exact bytes "%PDF-" at offset 0 count: four bytes are too few, lower case fails, and a
// leading byte-order mark or newline fails.
TEST(Eingang, WasEinPdfIst) {
    EXPECT_TRUE(istPdf(alsBytes("%PDF-")));
    EXPECT_FALSE(istPdf(alsBytes("%PDF")));
    EXPECT_FALSE(istPdf(alsBytes("%pdf-1.7")));
    EXPECT_FALSE(istPdf(alsBytes("\xEF\xBB\xBF%PDF-1.7")));
    EXPECT_FALSE(istPdf(alsBytes("\n%PDF-1.7")));
    EXPECT_FALSE(istPdf(alsBytes("")));
}

// Both entry points give the same texts: an empty input, a non-PDF without an invoice root, and a
// PDF without a usable invoice file (truncated, without attachments, only a .pdf attachment, or an
// undecodable stream via kaputt = true).
TEST(Eingang, KeineERechnung) {
    for (auto* f : {&lies, &original}) {
        erwarte(f(""), LeseErgebnis::keineERechnung, "Leere Datei");
        erwarte(f("%PDF"), LeseErgebnis::keineERechnung, "Keine E-Rechnung");
        erwarte(f("<Order/>"), LeseErgebnis::keineERechnung, "Keine E-Rechnung");
        erwarte(f("%PDF-1.4\n"), LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung");
        erwarte(f(pdfMit({})), LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung");
        erwarte(f(pdfMit({{"invoice.pdf", cii("1")}})), LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung");
        erwarte(f(pdfMit({{"factur-x.xml", cii("1"), true}})), LeseErgebnis::keineERechnung,
                "PDF ohne E-Rechnung");
        // UTF-16 is never recognised as an invoice root.
        erwarte(f(std::string("\xFF\xFE<\0I\0n\0v\0o\0i\0c\0e\0/\0>\0", 20)), LeseErgebnis::keineERechnung,
                "Keine E-Rechnung");
    }
}

// With factur-x.xml in any letter case it is taken wherever it stands. With xrechnung.xml listed
// first it wins over factur-x.xml. Other invoice names count, and then any name ending in ".xml",
// even ".xml" alone. A bare "xml" or a .pdf gives nothing. An empty file is still a hit, holding
// "".
TEST(Eingang, WelcheEingebetteteDatei) {
    struct Fall {
        std::vector<Anhang> dateien;
        // The content of the file expected to be taken; nullopt means none.
        std::optional<std::string> gewonnen;
    };
    const Fall faelle[] = {
        {{{"Factur-X.XML", "A"}, {"other.xml", "B"}}, "A"},
        {{{"other.xml", "B"}, {"Factur-X.XML", "A"}}, "A"},
        {{{"xrechnung.xml", "X"}, {"factur-x.xml", "F"}}, "X"},
        {{{"bild.png", "P"}, {"ZUGFeRD-invoice.xml", "Z"}}, "Z"},
        {{{"a.pdf", "P"}, {"zugferd_invoice.xml", "U"}}, "U"},
        {{{"invoice.xml", "I"}}, "I"},
        {{{".xml", "K"}}, "K"},
        {{{"xml", "K"}, {"invoice.pdf", "P"}}, std::nullopt},
        // A broken preferred file gives way to the next one, also to the second pass.
        {{{"factur-x.xml", "kaputt", true}, {"xrechnung.xml", "gut"}}, "gut"},
        {{{"factur-x.xml", "kaputt", true}, {"beleg.xml", "zweite Wahl"}}, "zweite Wahl"},
        {{{"factur-x.xml", ""}}, ""},
    };
    for (const auto& f : faelle) {
        const auto pdf = pdfMit(f.dateien);
        const auto x = eingebetteteXML(alsBytes(pdf));
        // Every content here is tiny, so the size flag must stay unset.
        EXPECT_FALSE(x.zuGross);
        // ASSERT before the dereference below; the first file name tells the cases apart.
        ASSERT_EQ(x.daten.has_value(), f.gewonnen.has_value()) << f.dateien.front().name;
        if (x.daten) {
            EXPECT_EQ(std::string(alsText(*x.daten)), *f.gewonnen) << f.dateien.front().name;
        }
    }
}

// The same CII document is labelled "ZUGFeRD" when it came from a PDF and "XRechnung" with syntax
// "CII" when read directly; the result text is JSON.
TEST(Eingang, LiesAusPdfUndXml) {
    const auto ausPdf = lies(pdfMit({{"factur-x.xml", cii("R-1")}}));
    ASSERT_EQ(ausPdf.art, LeseErgebnis::rechnung) << ausPdf.text;
    auto w = liesJson(ausPdf.text);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->finde("format")->text(), "ZUGFeRD");
    EXPECT_EQ(w->finde("nummer")->text(), "R-1");

    const auto ausXml = lies(cii("R-2"));
    ASSERT_EQ(ausXml.art, LeseErgebnis::rechnung) << ausXml.text;
    w = liesJson(ausXml.text);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->finde("format")->text(), "XRechnung");
    EXPECT_EQ(w->finde("syntax")->text(), "CII");

    // A total alone suffices as invoice data, nothing at all does not.
    const std::string nurSumme =
        ciiKopf +
        "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>"
        "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>"
        "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>"
        "</rsm:SupplyChainTradeTransaction>" +
        ciiEnde;
    // A root with nothing in it, or an ID of only blanks, counts as no invoice data; an unclosed
    // root is unreadable XML.
    EXPECT_EQ(lies(nurSumme).art, LeseErgebnis::rechnung) << lies(nurSumme).text;
    erwarte(lies(ciiKopf + ciiEnde), LeseErgebnis::fehler, "Keine Rechnungsdaten in der XML");
    erwarte(lies(cii("   ")), LeseErgebnis::fehler, "Keine Rechnungsdaten in der XML");
    erwarte(lies(ciiKopf + "<rsm:ExchangedDocument>"), LeseErgebnis::fehler, "XML nicht lesbar");
}

// lies checks the root and reports its local name without the prefix; original returns the
// embedded XML unchanged as a result.
TEST(Eingang, EingebettetOhneRechnungswurzel) {
    const std::string bestellung = "<?xml version=\"1.0\"?><ns:Order xmlns:ns=\"urn:x\"><ID>1</ID></ns:Order>";
    const auto pdf = pdfMit({{"factur-x.xml", bestellung}});
    erwarte(lies(pdf), LeseErgebnis::fehler, "Unbekanntes Format (Order)");
    erwarte(original(pdf), LeseErgebnis::rechnung, bestellung);
}

TEST(Eingang, ZuGross) {
    std::string gross = cii("R-3");
    // The filler is the gap to the limit, inserted just before the closing root tag, so the
    // document stays well formed and is exactly maxRechnungsGroesse bytes.
    const std::string fuell(maxRechnungsGroesse - gross.size(), ' ');
    gross.insert(gross.size() - ciiEnde.size(), fuell);
    ASSERT_EQ(gross.size(), maxRechnungsGroesse);
    EXPECT_EQ(lies(gross).art, LeseErgebnis::rechnung);
    gross.insert(gross.size() - ciiEnde.size(), " ");
    erwarte(lies(gross), LeseErgebnis::fehler, "Datei zu groß");
    // A plain XML file past the limit still comes back whole from original; only lies refuses it.
    const auto text = original(gross);
    EXPECT_EQ(text.art, LeseErgebnis::rechnung);
    EXPECT_EQ(text.text.size(), gross.size());
}

// An embedded invoice file that decodes past the reading limit: both
// operations refuse it as too large, at the limit it is still read.
TEST(Eingang, EingebettetZuGross) {
    // A CII invoice filled with blanks to `groesse` bytes, as a zlib stream.
    auto gefuellt = [](std::size_t groesse) {
        // The document is cut before its closing tag, so head + blanks + closing tag gives exactly
        // `groesse` decoded bytes.
        const std::string kopf = cii("R-4").substr(0, cii("R-4").size() - ciiEnde.size());
        return pdftest::gepackt(kopf, ' ', groesse - kopf.size() - ciiEnde.size(), ciiEnde);
    };
    // The fourth field marks the stream as /FlateDecode, so the size is only known after decoding.
    const std::string grenze = pdfMit({{"factur-x.xml", gefuellt(maxRechnungsGroesse), false, true}});
    const auto amRand = eingebetteteXML(alsBytes(grenze));
    ASSERT_TRUE(amRand.daten);
    EXPECT_FALSE(amRand.zuGross);
    EXPECT_EQ(amRand.daten->size(), maxRechnungsGroesse);
    EXPECT_EQ(lies(grenze).art, LeseErgebnis::rechnung) << lies(grenze).text.substr(0, 100);
    EXPECT_EQ(original(grenze).text.size(), maxRechnungsGroesse);

    // One byte more, 250 MiB (far below the decode budget) and 300 MiB (past it).
    for (std::size_t groesse : {maxRechnungsGroesse + 1, std::size_t{250} << 20, std::size_t{300} << 20}) {
        const std::string pdf = pdfMit({{"factur-x.xml", gefuellt(groesse), false, true}});
        const auto x = eingebetteteXML(alsBytes(pdf));
        EXPECT_TRUE(x.zuGross) << groesse;
        EXPECT_FALSE(x.daten) << groesse;
        erwarte(lies(pdf), LeseErgebnis::fehler, "Datei zu groß");
        erwarte(original(pdf), LeseErgebnis::fehler, "Datei zu groß");
    }
}

// "Too large" belongs to the file that would be taken: a too large invoice
// file is not swapped for another, and a too large file that would not be
// taken changes nothing.
TEST(Eingang, WelcheDateiZuGrossIst) {
    // A template attachment whose decoded content is "<a>" + limit blanks + "</a>", thus past the
    // limit; `als` gives it a name.
    const Anhang gross = {"", pdftest::gepackt("<a>", ' ', maxRechnungsGroesse, "</a>"), false, true};
    auto als = [&](const std::string& name) {
        Anhang a = gross;
        a.name = name;
        return a;
    };
    struct Fall {
        std::vector<Anhang> dateien;
        std::optional<std::string> gewonnen;  // none: too large
    };
    // A too large factur-x.xml blocks the choice even with a good xrechnung.xml after it. A good
    // invoice file before it wins. A too large other .xml is ignored when an invoice name exists,
    // but blocks when it is the first fallback. A too large .pdf never counts.
    const Fall faelle[] = {
        {{als("factur-x.xml"), {"xrechnung.xml", "gut"}}, std::nullopt},
        {{{"xrechnung.xml", "gut"}, als("factur-x.xml")}, "gut"},
        {{{"factur-x.xml", "kaputt", true}, als("xrechnung.xml")}, std::nullopt},
        {{als("factur-x.xml"), {"beleg.xml", "zweite Wahl"}}, std::nullopt},
        {{als("anlage.xml"), {"factur-x.xml", "gut"}}, "gut"},
        {{{"factur-x.xml", "gut"}, als("anlage.xml")}, "gut"},
        {{als("a.xml"), {"b.xml", "zweite"}}, std::nullopt},
        {{als("gross.pdf"), {"beleg.xml", "zweite Wahl"}}, "zweite Wahl"},
    };
    for (const auto& f : faelle) {
        const auto x = eingebetteteXML(alsBytes(pdfMit(f.dateien)));
        // Every case here has exactly two files, so index 1 exists.
        const std::string fall = f.dateien[0].name + ", " + f.dateien[1].name;
        // The size flag is set exactly when nothing is expected.
        EXPECT_EQ(x.zuGross, !f.gewonnen) << fall;
        ASSERT_EQ(x.daten.has_value(), f.gewonnen.has_value()) << fall;
        if (x.daten) {
            EXPECT_EQ(std::string(alsText(*x.daten)), *f.gewonnen) << fall;
        }
    }
}

// An empty file reads the same whether its stream is plain or FlateDecode.
TEST(Eingang, LeereEingebetteteDatei) {
    // An empty embedded file is still chosen: original returns it as an empty result, while lies
    // cannot parse it.
    for (bool flate : {false, true}) {
        const std::string pdf = pdfMit({{"factur-x.xml", "", false, flate}});
        erwarte(lies(pdf), LeseErgebnis::fehler, "XML nicht lesbar");
        erwarte(original(pdf), LeseErgebnis::rechnung, "");
    }
}

// A UTF-8 byte-order mark is removed once only. Invalid bytes each become U+FFFD, and an
// incomplete sequence becomes a single one. A UTF-16 mark in either byte order decodes to UTF-8,
// joining surrogate pairs and replacing a lone surrogate or odd trailing byte.
TEST(Eingang, XmlText) {
    struct Fall {
        std::string ein;
        std::string aus;
    };
    const Fall faelle[] = {
        {"\xEF\xBB\xBF<a/>", "<a/>"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "\xEF\xBB\xBF<a/>"},
        {"<a>Gr\xFC\xDF" "e</a>", "<a>Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e</a>"},
        {"\xEF\xBB", "\xEF\xBF\xBD"},
        {"", ""},
        // With a UTF-16 byte-order mark the text is decoded, not replaced.
        {std::string("\xFE\xFF\0<\0a\0>\0\xFC\0<\0/\0a\0>", 18), "<a>\xC3\xBC</a>"},
        {std::string("\xFF\xFE<\0a\0>\0\xFC\0<\0/\0a\0>\0", 18), "<a>\xC3\xBC</a>"},
        {std::string("\xFF\xFE=\xD8\0\xDE", 6), "\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE\0\xD8<\0", 6), "\xEF\xBF\xBD<"},
        {std::string("\xFE\xFF\0<\0", 5), "<\xEF\xBF\xBD"},
        // Without a mark UTF-16 stays bytes read as UTF-8.
        {std::string("<\0a\0", 4), std::string("<\0a\0", 4)},
    };
    // The message prints the input, which can hold NUL bytes.
    for (const auto& f : faelle) EXPECT_EQ(xmlText(alsBytes(f.ein)), f.aus) << f.ein;
}

// An embedded file goes through the same UTF-16 decoding as a plain one before original returns
// it.
TEST(Eingang, XmlAusPdfInUtf16) {
    const std::string utf16("\xFF\xFE<\0a\0>\0\xE4\0<\0/\0a\0>\0", 18);
    erwarte(original(pdfMit({{"factur-x.xml", utf16}})), LeseErgebnis::rechnung, "<a>\xC3\xA4</a>");
}

// The host text carries a prefix per kind: "KEINE:" with code 2, "FEHLER:" with code 1, and for
// success the bare XML with code 0. std::get throws if the result holds no string.
TEST(Eingang, AntwortUndMeldung) {
    const Antwort keine = zf_lies(alsBytes(""));
    EXPECT_EQ(std::get<std::string>(keine.ergebnis), "KEINE:Leere Datei");
    EXPECT_EQ(keine.code, 2);
    const Antwort fehler = zf_lies(alsBytes(ciiKopf + ciiEnde));
    EXPECT_EQ(std::get<std::string>(fehler.ergebnis), "FEHLER:Keine Rechnungsdaten in der XML");
    EXPECT_EQ(fehler.code, 1);
    const Antwort xml = zf_original(alsBytes(cii("R-4")));
    EXPECT_EQ(std::get<std::string>(xml.ergebnis), cii("R-4"));
    EXPECT_EQ(xml.code, 0);
}

}  // namespace
}  // namespace velk
