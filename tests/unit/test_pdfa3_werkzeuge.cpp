// The hybrids of many kinds of input checked with independent tools (qpdf,
// poppler, xmllint) through tests/pdfa3/pruefe.sh. The Windows build runs
// under wine without these tools, so this file is for native builds only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pdfa3.h"
#include "test_pdfa3_hilfe.h"

using namespace velk;
using namespace pdfa3test;
namespace fs = std::filesystem;

namespace {

int ausfuehren(const std::string& befehl) {
    const int status = std::system(befehl.c_str());
    return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

std::string zitiert(const fs::path& p) {
    std::string z = "'";
    for (char c : p.string()) z += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return z + "'";
}

void schreibe(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class PdfA3Werkzeuge : public ::testing::Test {
protected:
    fs::path ordner;

    void SetUp() override {
        if (ausfuehren("command -v qpdf >/dev/null 2>&1 && command -v pdfdetach && command -v pdfinfo && command -v pdftoppm && "
                       "command -v xmllint >/dev/null 2>&1") != 0)
            FAIL() << "qpdf, poppler-utils and libxml2-utils are needed (apt-get install qpdf poppler-utils libxml2-utils)";
        ordner = fs::temp_directory_path() / ("velk-pdfa3-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(ordner);
    }
    void TearDown() override {
        std::error_code ec;
        if (!ordner.empty()) fs::remove_all(ordner, ec);
    }

    // Converts the input, then lets the tools judge the hybrid against the
    // embedded XML and the input's rendering.
    void pruefe(const std::string& name, const Bytes& eingabe, const Bytes& xml, bool vergleicheSeite = true) {
        SCOPED_TRACE(name);
        Anhang anhang = testAnhang();
        anhang.daten = xml;
        const Bytes hybrid = erzeuge(eingabe, anhang);
        ASSERT_FALSE(hybrid.empty());
        const fs::path ein = ordner / (name + ".pdf");
        const fs::path aus = ordner / (name + "_hybrid.pdf");
        const fs::path x = ordner / (name + ".xml");
        schreibe(ein, eingabe);
        schreibe(aus, hybrid);
        schreibe(x, xml);
        const std::string befehl = "bash " + zitiert(quelle("tests/pdfa3/pruefe.sh")) + " " + zitiert(aus) + " " +
                                   zitiert(x) + (vergleicheSeite ? " " + zitiert(ein) : std::string());
        EXPECT_EQ(ausfuehren(befehl), 0) << befehl;
    }

    using Anhang = MVPdfA3::Anhang;
};

Bytes beispielXml() { return leseDatei(std::string(VELK_TESTDATEN) + "/examples/en16931/cii/CII_example1.xml"); }

}  // namespace

TEST_F(PdfA3Werkzeuge, HandgemachteEingaben) {
    const Bytes xml = beispielXml();

    PdfBau einfach = einfachesPdf();
    einfach.tabelle("/Size 5 /Root 1 0 R");
    pruefe("einfach", einfach.bytes(), xml);

    // /Size 10 with /Info and an /ID that is kept.
    PdfBau info = einfachesPdf();
    info.objekt(5, "<< /Title (Rechnung) /Producer (Hand) >>");
    info.tabelle("/Size 10 /Root 1 0 R /Info 5 0 R /ID [<0123456789ABCDEF0123456789ABCDEF>\n<0123456789ABCDEF0123456789ABCDEF>]");
    pruefe("info", info.bytes(), xml);

    // Only CR line ends; the first LF lies inside the content stream.
    PdfBau mac("%PDF-1.3\r");
    mac.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>", 0, "\r");
    mac.objekt(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 0, "\r");
    mac.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", 0, "\r");
    // After "stream" only CR LF or LF may follow, even in such a file.
    mac.objekt(4, "<< /Length 25 >>\rstream\r\n0 0 1 rg\n10 10 50 50 re\nf\rendstream", 0, "\r");
    mac.tabelle("/Size 5 /Root 1 0 R", {}, " \r");
    pruefe("nur_cr", mac.bytes(), xml);

    // Generations other than 0.
    PdfBau gen;
    gen.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>", 2);
    gen.objekt(2, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
    gen.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>", 1);
    gen.strom(4, "1 0 0 rg 5 5 20 20 re f");
    gen.tabelle("/Size 5 /Root 1 2 R");
    pruefe("generationen", gen.bytes(), xml);

    // Two incremental updates; the newest table lists two objects only.
    PdfBau ink = einfachesPdf();
    ink.objekt(5, "<< /Alt true >>");
    const std::size_t x1 = ink.tabelle("/Size 6 /Root 1 0 R");
    ink.strom(6, "0 1 0 rg 50 50 80 80 re f");
    ink.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 6 0 R] >>");
    ink.objekte.erase(5);
    const std::size_t x2 = ink.tabelle("/Size 7 /Root 1 0 R /Prev " + std::to_string(x1), {3, 5, 6});
    ink.objekt(5, "<< /Neu true >>", 1);
    ink.tabelle("/Size 7 /Root 1 0 R /Prev " + std::to_string(x2), {5});
    pruefe("inkrementell_hand", ink.bytes(), xml);

    // What PDF/A forbids, blanked in place.
    PdfBau verboten;
    verboten.objekt(1, "<< /Type /Catalog /Pages 2 0 R >>");
    verboten.objekt(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    verboten.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im1 4 0 R >> >> "
                       "/Contents 5 0 R >>");
    verboten.objekt(4, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                       "/Interpolate true /Length 4 >>\nstream\n\x01\x40\x80\xFF\nendstream");
    verboten.strom(5, "q 50 0 0 50 10 10 cm /Im1 Do Q");
    verboten.tabelle("/Size 6 /Root 1 0 R");
    pruefe("verboten", verboten.bytes(), xml, false);

    // Binary data and an empty attachment are carried unchanged.
    std::string binaer;
    for (int i = 0; i < 256; ++i) binaer += static_cast<char>(i);
    binaer += "\nendstream\nendobj\n";
    pruefe("binaer", einfach.bytes(), bytesVon(binaer));
    pruefe("leer", einfach.bytes(), Bytes{});
}

TEST_F(PdfA3Werkzeuge, DateienEchterErzeuger) {
    const Bytes xml = beispielXml();
    for (const char* name : {"ghostscript", "ghostscript_bild", "qpdf", "cairo", "inkrementell", "linearisiert_nachtrag"})
        pruefe(name, leseDatei(quelle(std::string("tests/daten/pdf/") + name + ".pdf")), xml);
}

// The public hybrid samples, reduced by qpdf to their pages (a fresh catalog
// without attachments or metadata), converted again.
TEST_F(PdfA3Werkzeuge, SeitenDerOeffentlichenBeispiele) {
    const Bytes xml = beispielXml();
    const std::string beispiele = std::string(VELK_TESTDATEN) + "/examples/hybrid-pdf/";
    for (const char* name : {"basicwl-facture", "en16931-beispiel-508", "en16931-einfach-factur-x",
                             "en16931-elektron-zugferd-invoice-mit-anhaengen", "xrechnung-reisekosten",
                             "zugferd1-invoice"}) {
        const fs::path seiten = ordner / (std::string(name) + "_seiten.pdf");
        const std::string befehl = "qpdf --empty --object-streams=disable --pages " +
                                   zitiert(beispiele + name + ".pdf") + " 1-z -- " + zitiert(seiten);
        ASSERT_EQ(ausfuehren(befehl), 0) << befehl;
        pruefe(name, leseDatei(seiten.string()), xml);
    }
}

#endif  // _WIN32
