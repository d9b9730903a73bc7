// The macOS form over its Foundation services (GNUstep Base here): the number
// formatter with real locales, the locale functions, the user defaults, the
// preferred languages, home folders and file status, and the message-text
// table inside the completeness check.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "mac_pfade.h"
#include "mac_texte.h"
#include "mv_locale.h"
#include "pruefung.h"

using namespace velk;

namespace {

// One number and its expected text under four formatters of a locale. geld uses (2, 2),
// einzelpreis (2, 4), menge (0, 4) and zahlText (0, 2). As the cases show, the two numbers act as
// the least and the most decimals: 3 gives "3.00" under (2, 2) and "3" under (0, 4).
struct FormatFall {
    const char* locale;
    double zahl;
    const char* geld;
    const char* einzelpreis;
    const char* menge;
    const char* zahlText;
};

// fr_FR groups with a narrow no-break space.
#define NNBSP "\u202f"

TEST(MacFoundation, FormatiertNachLocale) {
    const FormatFall faelle[] = {
        {"de_DE", 1234.5, "1.234,50", "1.234,50", "1.234,5", "1.234,5"},
        {"de_DE", 0.12345678, "0,12", "0,1235", "0,1235", "0,12"},
        // Exact ties round to the even digit, the formatter's default.
        {"de_DE", 0.125, "0,12", "0,125", "0,125", "0,12"},
        {"de_DE", 0.375, "0,38", "0,375", "0,375", "0,38"},
        {"de_DE", -1234567.891, "-1.234.567,89", "-1.234.567,891", "-1.234.567,891", "-1.234.567,89"},
        {"de_DE", 2.005, "2,00", "2,005", "2,005", "2"},
        {"en_US", 1234.5, "1,234.50", "1,234.50", "1,234.5", "1,234.5"},
        {"en_US", 3, "3.00", "3.00", "3", "3"},
        {"fr_FR", 1234.5, "1" NNBSP "234,50", "1" NNBSP "234,50", "1" NNBSP "234,5", "1" NNBSP "234,5"},
    };
    auto& p = mac::macSystemPlattform();
    for (const auto& f : faelle) {
        // Each formatter is made afresh for each case from the system platform.
        const auto geld = p.zahlformat(f.locale, 2, 2);
        const auto preis = p.zahlformat(f.locale, 2, 4);
        const auto menge = p.zahlformat(f.locale, 0, 4);
        const auto zahl = p.zahlformat(f.locale, 0, 2);
        // For example, 2.005 as a double lies just below the tie, so geld gives "2,00", zahlText
        // gives "2", and the four-decimal forms keep "2,005".
        EXPECT_EQ(geld->formatiere(f.zahl), f.geld) << f.locale << " " << f.zahl;
        EXPECT_EQ(preis->formatiere(f.zahl), f.einzelpreis) << f.locale << " " << f.zahl;
        EXPECT_EQ(menge->formatiere(f.zahl), f.menge) << f.locale << " " << f.zahl;
        EXPECT_EQ(zahl->formatiere(f.zahl), f.zahlText) << f.locale << " " << f.zahl;
    }
}

// Reading is strict: trailing characters, an empty text and letters all give no value.
TEST(MacFoundation, LiestStrengNachLocale) {
    struct Fall {
        const char* locale;
        const char* text;
        std::optional<double> erwartet;
    } faelle[] = {
        {"de_DE", "12,5", 12.5},         {"de_DE", "1.234,50", 1234.5}, {"de_DE", "12,5x", std::nullopt},
        {"de_DE", "-3", -3},             {"en_US", "1,234.5", 1234.5},  {"en_US", "12.5", 12.5},
        {"en_US", "12.5 kg", std::nullopt}, {"fr_FR", "1" NNBSP "234,5", 1234.5},
        {"de_DE", "", std::nullopt},     {"de_DE", "abc", std::nullopt},
    };
    auto& p = mac::macSystemPlattform();
    // The decimal settings do not affect what is accepted when reading.
    for (const auto& f : faelle) EXPECT_EQ(p.zahlformat(f.locale, 0, 2)->lies(f.text), f.erwartet) << f.locale << " " << f.text;
}

TEST(MacFoundation, MvFunktionenMitTestLocale) {
    // The test locale replaces the system's locale for every mv function until it is reset.
    mac::MVLocale::setzeTestLocale("de_DE");
    EXPECT_EQ(mac::MVLocale::current(), "de_DE");
    EXPECT_EQ(mac::mvFormatGeld(1234.5), "1.234,50");
    // A zero amount is formatted as an empty text; only the MitNull form writes "0,00", and it
    // does so for a missing value too.
    EXPECT_EQ(mac::mvFormatGeld(0.0), "");
    EXPECT_EQ(mac::mvFormatGeldMitNull(std::nullopt), "0,00");
    EXPECT_EQ(mac::mvFormatProzent(19), "19 %");
    EXPECT_EQ(mac::mvFormatProzent(7.25), "7,25 %");
    EXPECT_EQ(mac::mvFormatEinzelpreis(0.125), "0,125");
    EXPECT_EQ(mac::mvFormatMenge(1000), "1.000");
    EXPECT_EQ(mac::mvFormatZahl(2.346), "2,35");
    EXPECT_EQ(mac::mvFormatGeld(0.125), "0,12");
    // With empty arguments the symbol comes out as € under de_DE, placed after the number with a
    // blank.
    EXPECT_EQ(mac::mvFormatGeldMitSymbol(9.9, mac::mvWaehrungssymbol("", "")), "9,90 €");
    // Parsing drops currency codes, symbols and the percent sign, and accepts apostrophe grouping.
    EXPECT_EQ(mac::mvParseZahl("EUR 12,5"), 12.5);
    EXPECT_EQ(mac::mvParseZahl("1.234,56 €"), 1234.56);
    EXPECT_EQ(mac::mvParseZahl("1'234.50 CHF"), 1234.5);
    EXPECT_EQ(mac::mvParseZahl("19 %"), 19);
    // Exponent notation is rejected.
    EXPECT_EQ(mac::mvParseZahl("5e12"), std::nullopt);
    EXPECT_EQ(mac::mvParseZahl("  "), std::nullopt);

    // The formatters follow the test locale at once.
    mac::MVLocale::setzeTestLocale("en_US");
    EXPECT_EQ(mac::mvFormatGeld(1234.5), "1,234.50");
    // Under en_US the symbol still follows the number, and the minus sign goes first.
    EXPECT_EQ(mac::mvFormatGeldMitSymbol(-2, "$"), "-2.00 $");
    EXPECT_EQ(mac::mvParseZahl("1,234.5"), 1234.5);
    EXPECT_EQ(mac::mvParseZahl("$ 12.5"), 12.5);
    mac::MVLocale::setzeTestLocale("fr_FR");
    EXPECT_EQ(mac::mvFormatGeld(1234.5), "1" NNBSP "234,50");
    EXPECT_EQ(mac::mvFormatProzent(5.5), "5,5 %");
    EXPECT_EQ(mac::mvParseZahl("1" NNBSP "234,5 €"), 1234.5);
    EXPECT_EQ(mac::mvParseZahl("12,5"), 12.5);

    // firmaLand() returns a reference, so assigning to it sets the value.
    mac::MVLocale::firmaLand() = "CH";
    EXPECT_EQ(mac::MVLocale::firmaLand(), "CH");
    // Resetting to nullopt brings back the system locale. Later tests rely on this because the
    // setting is process-wide.
    mac::MVLocale::setzeTestLocale(std::nullopt);
    EXPECT_EQ(mac::MVLocale::current(), mac::macSystemPlattform().aktuelleLocale());
}

TEST(MacFoundation, VorgabenInEigenerDomaene) {
    // The domain name includes the process id, so parallel runs do not share defaults.
    const std::string domaene = "de.velk.test." + std::to_string(::getpid());
    auto p = mac::foundationPlattformMitDomaene(domaene);
    // A new domain starts with no language stored.
    EXPECT_EQ(p->vorgabe(mac::sprachSchluessel), std::nullopt);
    p->setzeVorgabe(mac::sprachSchluessel, "en");
    EXPECT_EQ(p->vorgabe(mac::sprachSchluessel), "en");

    // English in the defaults, German on screen, and "de" stored by the bootstrap.
    mac::Texttabelle t(*p);
    EXPECT_EQ(t.textSprache(), mac::Sprache::en);
    t.installiereTexte();
    // Installing the texts overwrote the stored "en" with "de".
    EXPECT_EQ(p->vorgabe(mac::sprachSchluessel), "de");
    EXPECT_EQ(t.textFuerId(9626), "Meine Firma: Firmenname");
    // The key is left with an empty value rather than removed.
    p->setzeVorgabe(mac::sprachSchluessel, "");
}

TEST(MacFoundation, BevorzugteSprachenUndSystemsprache) {
    // The test runs with LANGUAGE=fr_CA:en.
    const auto sprachen = mac::macSystemPlattform().bevorzugteSprachen();
    ASSERT_FALSE(sprachen.empty());
    EXPECT_EQ(sprachen.front().substr(0, 2), "fr");
    // A fresh domain with nothing stored, so the language comes from the preferred list alone.
    const std::string domaene = "de.velk.test.leer." + std::to_string(::getpid());
    auto p = mac::foundationPlattformMitDomaene(domaene);
    mac::Texttabelle t(*p);
    EXPECT_EQ(t.systemSprache(), mac::Sprache::fr);
    EXPECT_EQ(t.textSprache(), mac::Sprache::fr);
}

TEST(MacFoundation, HeimordnerUndDateistatus) {
    auto& p = mac::macSystemPlattform();
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw);
    // nullopt asks for the current user's home folder, and naming that user gives the same folder.
    EXPECT_EQ(p.heimordner(std::nullopt), std::string(pw->pw_dir));
    EXPECT_EQ(p.heimordner(std::string(pw->pw_name)), std::string(pw->pw_dir));
    // An unknown user name gives no folder.
    EXPECT_EQ(p.heimordner(std::string("gibt-es-nicht-velk")), std::nullopt);
    // "file:~/" is expanded to the current user's home folder.
    EXPECT_EQ(mac::macPfad(p, "file:~/x.pdf", std::nullopt), std::string(pw->pw_dir) + "/x.pdf");
    // statusFehler returns the errno value of the failed status call, and 0 on success.
    EXPECT_EQ(p.statusFehler("/gibt/es/nicht"), ENOENT);
    EXPECT_EQ(p.statusFehler("/"), 0);
    EXPECT_FALSE(p.temporaererOrdner().empty());
    EXPECT_TRUE(p.dateiInfo(p.temporaererOrdner()));
    p.protokolliere("velk: Probezeile");
}

TEST(MacFoundation, NurGewoehnlicheDateienWerdenGelesen) {
    auto& p = mac::macSystemPlattform();
    const std::string fifo = "/tmp/velk-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes to the FIFO: a blocking read would never return.
    const auto r = mac::PluginDatei::lies(p, fifo);
    ASSERT_TRUE(std::holds_alternative<PluginDatei::Fehler>(r));
    EXPECT_EQ(std::get<PluginDatei::Fehler>(r).grund, "PDF nicht lesbar: " + fifo + " (keine reguläre Datei)");
    ::unlink(fifo.c_str());
    // /dev/zero is not a regular file either, and it would never end.
    const auto geraet = mac::PluginDatei::lies(p, "/dev/zero");
    ASSERT_TRUE(std::holds_alternative<PluginDatei::Fehler>(geraet));
    EXPECT_EQ(std::get<PluginDatei::Fehler>(geraet).grund, "PDF nicht lesbar: /dev/zero (keine reguläre Datei)");
}

TEST(MacFoundation, PruefungNimmtTexteAusDerTabelle) {
    // In the macOS form the check's texts come from the table, German and unchanged.
    auto& p = mac::macSystemPlattform();
    // Installing writes the table file into the temporary folder and loads it for meldungstext.
    mac::macTexte().installiereTexte();
    std::string ordner = p.temporaererOrdner();
    if (ordner.back() != '/') ordner += '/';
    const std::string datei = ordner + "zugferd-texte-" + std::to_string(::getpid()) + ".json";
    // The file name carries the process id.
    EXPECT_EQ(mac::macTexte().texteURL(), datei);
    EXPECT_TRUE(p.dateiInfo(datei));
    EXPECT_EQ(meldungstext(9626), "Meine Firma: Firmenname");
    EXPECT_EQ(meldungstext(9655),
              "Nicht steuerbare Leistungen (Drittland) nicht mit anderen Positionen mischen – bitte getrennt abrechnen");
    // An id missing from the table gives "#" followed by the id.
    EXPECT_EQ(meldungstext(1), "#1");
}

}  // namespace

namespace {

// The system's services with the temporary folder of the test.
class MitTempOrdner final : public mac::MacPlattform {
public:
    // Takes the folder that temporaererOrdner will report.
    explicit MitTempOrdner(std::string ordner) : ordner_(std::move(ordner)) {}
    // All other services are passed on to the system platform.
    mac::MacPlattform& s = mac::macSystemPlattform();
    std::vector<std::string> protokoll;

    std::optional<DateiInfo> dateiInfo(const std::string& p) override { return s.dateiInfo(p); }
    bool liesDatei(const std::string& p, Bytes& b, SystemFehler& f) override { return s.liesDatei(p, b, f); }
    bool schreibeDatei(const std::string& p, BytesView d, SystemFehler& f) override { return s.schreibeDatei(p, d, f); }
    bool verschiebe(const std::string& a, const std::string& b, SystemFehler& f) override { return s.verschiebe(a, b, f); }
    bool loesche(const std::string& p) override { return s.loesche(p); }
    bool listeOrdner(const std::string& p, std::vector<std::string>& n) override { return s.listeOrdner(p, n); }
    // A fixed process id, so the table file is always named zugferd-texte-4711.json.
    std::uint32_t prozessId() override { return 4711; }
    Uhrzeit jetzt() override { return s.jetzt(); }
    bool zufall(std::span<std::uint8_t> z) override { return s.zufall(z); }
    int statusFehler(const std::string& p) override { return s.statusFehler(p); }
    std::optional<std::string> startvolumeName() override { return s.startvolumeName(); }
    std::optional<std::string> heimordner(const std::optional<std::string>& b) override { return s.heimordner(b); }
    // Defaults are never found, and setting one is dropped, so the language choice starts from
    // nothing every time.
    std::optional<std::string> vorgabe(const std::string&) override { return std::nullopt; }
    void setzeVorgabe(const std::string&, const std::string&) override {}
    std::vector<std::string> bevorzugteSprachen() override { return s.bevorzugteSprachen(); }
    // Log lines are collected so tests can check the warning.
    void protokolliere(const std::string& z) override { protokoll.push_back(z); }
    std::string temporaererOrdner() override { return ordner_; }
    std::optional<std::string> bundleRessource(const std::string& n) override { return s.bundleRessource(n); }
    std::string aktuelleLocale() override { return s.aktuelleLocale(); }
    std::unique_ptr<mac::Zahlformat> zahlformat(const std::string& l, int a, int b) override {
        return s.zahlformat(l, a, b);
    }
    std::optional<Bytes> srgbProfil() override { return s.srgbProfil(); }

private:
    std::string ordner_;
};

// The table file is written into its own temporary folder.
TEST(MacFoundation, TextTabelleAufDerPlatte) {
    char vorlage[] = "/tmp/velk-texte-XXXXXX";
    ASSERT_TRUE(::mkdtemp(vorlage));
    const std::string ordner = vorlage;
    const std::string datei = ordner + "/zugferd-texte-4711.json";
    {
        // Written, read back, and left in place.
        MitTempOrdner p(ordner);
        mac::Texttabelle t(p);
        t.installiereTexte();
        EXPECT_EQ(t.textFuerId(9645), "Rechnung: Nummer");
        // A successful install logs nothing.
        EXPECT_TRUE(p.protokoll.empty());
        std::ifstream f(datei, std::ios::binary);
        const std::string inhalt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The file holds exactly the built-in text.
        EXPECT_EQ(inhalt, mac::eingebauteTexte);
    }
    {
        // An older file of the name is replaced.
        std::ofstream(datei) << "{\"de\":{\"9645\":\"alt\"}}";
        // The folder is given with a trailing slash; the table still reads the built-in text, not
        // the old file's.
        MitTempOrdner p(ordner + "/");
        mac::Texttabelle t(p);
        t.installiereTexte();
        EXPECT_EQ(t.textFuerId(9645), "Rechnung: Nummer");
    }
    ::unlink(datei.c_str());
    {
        // A FIFO at the name neither blocks the write nor the read: the table stays empty.
        ASSERT_EQ(::mkfifo(datei.c_str(), 0600), 0);
        MitTempOrdner p(ordner);
        mac::Texttabelle t(p);
        t.installiereTexte();
        // When the table cannot load, lookups fall back to "#" followed by the id, and a single
        // load warning is logged.
        EXPECT_EQ(t.textFuerId(9645), "#9645");
        EXPECT_EQ(p.protokoll, std::vector<std::string>{mac::ladeWarnung});
        ::unlink(datei.c_str());
    }
    {
        // A temporary folder that cannot be written.
        MitTempOrdner p(ordner + "/fehlt");
        mac::Texttabelle t(p);
        t.installiereTexte();
        // The file name is still formed from the missing folder.
        EXPECT_EQ(t.texteURL(), ordner + "/fehlt/zugferd-texte-4711.json");
        EXPECT_EQ(t.textFuerId(9626), "#9626");
        EXPECT_EQ(t.textFuerId(9638), "#9638");
        // The failure is logged once, as the same load warning.
        EXPECT_EQ(p.protokoll, std::vector<std::string>{mac::ladeWarnung});
    }
    ::rmdir(ordner.c_str());
}

}  // namespace
