// The system's sRGB profile in the macOS form: what the Foundation layer
// hands out (here its stand-in, a file named by VELK_ERSATZ_SRGB, which the
// test run points at a Debian package's sRGB profile), the hybrid that
// embeds exactly those bytes, and the failure when there is none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cii.h"
#include "pdfa3.h"
#include "unit/test_mac_fake.h"
#include "zugferd.h"

using namespace velk;

namespace {

constexpr const char* variable = "VELK_ERSATZ_SRGB";

Bytes liesDatei(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void schreibe(const std::string& pfad, const Bytes& b) {
    std::ofstream(pfad, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The profile of this run; the variable is put back after each test.
class SystemProfil : public ::testing::Test {
protected:
    void SetUp() override {
        const char* p = std::getenv(variable);
        ASSERT_TRUE(p && *p) << variable << " names the sRGB profile of the test run";
        pfad_ = p;
        profil = liesDatei(pfad_);
        ASSERT_GT(profil.size(), 128u) << pfad_;
        char vorlage[] = "/tmp/velk-srgb-XXXXXX";
        ASSERT_TRUE(::mkdtemp(vorlage));
        ordner = vorlage;
    }
    void TearDown() override {
        ::setenv(variable, pfad_.c_str(), 1);
        ::unlink((ordner + "/p.icc").c_str());
        ::rmdir(ordner.c_str());
    }
    // The profile file named now holds these bytes.
    void nimm(const Bytes& b) {
        schreibe(ordner + "/p.icc", b);
        ::setenv(variable, (ordner + "/p.icc").c_str(), 1);
    }

    Bytes profil;
    std::string ordner;

private:
    std::string pfad_;
};

Bytes mitWort(Bytes b, std::size_t stelle, std::string_view wort) {
    std::copy(wort.begin(), wort.end(), b.begin() + static_cast<std::ptrdiff_t>(stelle));
    return b;
}

TEST_F(SystemProfil, NurEinGanzesRgbProfil) {
    auto& system = mac::macSystemPlattform();
    EXPECT_EQ(system.srgbProfil(), profil);

    Bytes laenger = profil;
    laenger.push_back(0);
    Bytes kopf128(profil.begin(), profil.begin() + 128);
    kopf128[0] = 0, kopf128[1] = 0, kopf128[2] = 0, kopf128[3] = 128;
    const struct {
        const char* name;
        Bytes inhalt;
        bool gilt;
    } faelle[] = {
        {"leer", {}, false},
        {"abgeschnitten", Bytes(profil.begin(), profil.end() - 1), false},
        {"länger als der Kopf sagt", laenger, false},
        {"nur der Kopf, Länge 127", Bytes(kopf128.begin(), kopf128.end() - 1), false},
        {"Graustufen", mitWort(profil, 16, "GRAY"), false},
        {"CMYK", mitWort(profil, 16, "CMYK"), false},
        {"ohne ICC-Signatur", mitWort(profil, 36, "ascp"), false},
        {"ein PDF", liesDatei("tests/daten/pdf/qpdf.pdf"), false},
        // The header alone decides; the smallest such profile is taken as it is.
        {"nur der Kopf", kopf128, true},
    };
    for (const auto& f : faelle) {
        nimm(f.inhalt);
        const auto p = system.srgbProfil();
        if (f.gilt) EXPECT_EQ(p, f.inhalt) << f.name;
        else EXPECT_FALSE(p.has_value()) << f.name;
    }

    ::setenv(variable, (ordner + "/fehlt.icc").c_str(), 1);
    EXPECT_EQ(system.srgbProfil(), std::nullopt) << "Datei fehlt";
    ::setenv(variable, ordner.c_str(), 1);
    EXPECT_EQ(system.srgbProfil(), std::nullopt) << "ein Ordner";
    ::setenv(variable, "", 1);
    EXPECT_EQ(system.srgbProfil(), std::nullopt) << "leer";
    ::unsetenv(variable);
    EXPECT_EQ(system.srgbProfil(), std::nullopt) << "nicht gesetzt";
}

// The hybrid of the pipeline carries the system's bytes as the output intent's profile, once.
TEST_F(SystemProfil, HybridTraegtDasSystemprofil) {
    const Bytes json = liesDatei("tests/daten/cii/rechnung.json");
    const Bytes pdf = liesDatei("tests/daten/pdf/qpdf.pdf");
    ASSERT_FALSE(json.empty());
    ASSERT_FALSE(pdf.empty());

    auto r = erzeuge(alsText(json), BytesView(pdf));
    ASSERT_TRUE(std::holds_alternative<Ergebnis>(r)) << std::get<ZUGFeRD::Fehler>(r).description();
    const std::string hybrid(alsText(std::get<Ergebnis>(r).pdf));
    const std::string strom = "<< /N 3 /Alternate /DeviceRGB /Length " + std::to_string(profil.size()) +
                              " >>\nstream\n" + std::string(alsText(profil)) + "\nendstream";
    EXPECT_NE(hybrid.find(strom), std::string::npos);
    EXPECT_EQ(hybrid.find("Velkora"), std::string::npos) << "das berechnete Profil";

    // The writer asks the platform it is given, not the system.
    MacTestPlattform fake;
    fake.profil = mitWort(profil, 20, "Test");
    const auto meta = rechnungsMetadaten("Rechnung", "EN 16931", fake);
    auto eigen = MVPdfA3::erzeugePdfA3(BytesView(pdf), xmlAnhang(alsBytes("<x/>"), "factur-x.xml"), meta, fake);
    ASSERT_TRUE(std::holds_alternative<Bytes>(eigen));
    EXPECT_NE(std::string(alsText(std::get<Bytes>(eigen))).find(std::string(alsText(*fake.profil))), std::string::npos);
}

// No profile: the failure of kind pdf with the table's German text (the test
// runs with French system languages); the input's own failures come first.
TEST_F(SystemProfil, OhneProfilDerFehler) {
    const Bytes json = liesDatei("tests/daten/cii/rechnung.json");
    const Bytes pdf = liesDatei("tests/daten/pdf/qpdf.pdf");
    ::unsetenv(variable);
    const struct {
        const char* name;
        Bytes pdf;
        const char* text;
    } faelle[] = {
        {"gutes PDF", pdf, "PDF: sRGB-Farbprofil nicht verfügbar"},
        {"kein PDF", bytesAus("Hallo"), "PDF: Die Datei ist kein PDF."},
        {"abgeschnitten", Bytes(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(pdf.size() / 2)),
         "PDF: Der Aufbau des PDF ist nicht lesbar."},
    };
    for (const auto& f : faelle) {
        auto r = erzeuge(alsText(json), BytesView(f.pdf));
        ASSERT_TRUE(std::holds_alternative<ZUGFeRD::Fehler>(r)) << f.name;
        EXPECT_EQ(std::get<ZUGFeRD::Fehler>(r).description(), f.text) << f.name;
    }
    EXPECT_EQ(MVPdfA3::pdfFehlerText({MVPdfA3::Fehler::keinFarbprofil, {}}), "sRGB-Farbprofil nicht verfügbar");
}

}  // namespace
