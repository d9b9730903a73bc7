// The macOS message-text table and the locale functions over a scripted platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mac_texte.h"
#include "mv_locale.h"
#include "pruefung.h"
#include "unit/test_mac_fake.h"

using namespace velk;
using mac::Sprache;

namespace {

// Path where the scripted platform puts the written text table; the tests check texteURL against
// it and replace its bytes to control what the lookups read.
const std::string tabellenDatei = "/private/var/folders/xy/T/zugferd-texte-4711.json";

// Every language must cover the German ids, and every code has exactly 43 entries, so no language
// has extra ids. German is also checked against itself here.
TEST(MacTexte, EingebauteTabelleHatDreiSprachenMitDenselbenIds) {
    // The result is optional; it maps a language code to a map from id to text.
    const auto t = mac::textTabelleAusJson(mac::eingebauteTexte);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 3u);
    for (const char* code : {"de", "en", "fr"}) {
        ASSERT_TRUE(t->count(code)) << code;
        EXPECT_EQ(t->at(code).size(), 43u) << code;
        for (const auto& [id, text] : t->at("de")) {
            EXPECT_TRUE(t->at(code).count(id)) << code << " " << id;
            EXPECT_FALSE(t->at(code).at(id).empty());
        }
    }
}

// The German entries must match the messages the shared library returns for the same ids. An id in
// no table comes back as "#" followed by the number.
TEST(MacTexte, DeutscheTexteGleichenDenenDerWindowsBibliothek) {
    MacTestPlattform p;
    mac::Texttabelle t(p);
    t.installiereTexte();
    const int ids[] = {9626, 9631, 9634, 9635, 9636, 9638, 9644, 9645, 9646, 9649, 9651, 9655};
    for (int id : ids) EXPECT_EQ(t.textFuerId(id), meldungstext(id)) << id;
    EXPECT_EQ(t.textFuerId(9625), "sRGB-Farbprofil nicht verfügbar");
    EXPECT_EQ(t.textFuerId(9626, Sprache::en), "My company: company name");
    EXPECT_EQ(t.textFuerId(9626, Sprache::fr), "Mon entreprise : raison sociale");
    EXPECT_EQ(t.textFuerId(12345), "#12345");
    // A successful install writes no log line.
    EXPECT_TRUE(p.protokoll.empty());
}

// installiereTexte writes the compiled-in JSON to the temporary folder; the lookups parse that
// file rather than the constant.
TEST(MacTexte, TabelleWirdEinmalGeschriebenUndGelesen) {
    MacTestPlattform p;
    mac::Texttabelle t(p);
    t.installiereTexte();
    ASSERT_TRUE(p.dateien.count(tabellenDatei));
    EXPECT_EQ(t.texteURL(), tabellenDatei);
    // What is read is the written file, not the compiled-in text.
    std::string json(mac::eingebauteTexte);
    // 23 is the byte length of "Meine Firma: Firmenname". The new text is longer in bytes because
    // ü takes two bytes in UTF-8.
    json.replace(json.find("Meine Firma: Firmenname"), 23, "Geänderter Firmenname");
    p.dateien[tabellenDatei] = Bytes(json.begin(), json.end());
    EXPECT_EQ(t.textFuerId(9626), "Geänderter Firmenname");
    // Neither written nor read again.
    p.dateien.erase(tabellenDatei);
    t.installiereTexte();
    EXPECT_FALSE(p.dateien.count(tabellenDatei));
    // The file is gone and the second install wrote nothing, so this text comes from the table
    // already held after the first read.
    EXPECT_EQ(t.textFuerId(9626), "Geänderter Firmenname");
}

// Both a failed write and a failed read still set the URL and leave every lookup with a "#id"
// placeholder.
TEST(MacTexte, LadefehlerGibtPlatzhalterUndEineProtokollzeile) {
    struct Fall {
        const char* name;
        void (*vorbereiten)(MacTestPlattform&);
    } faelle[] = {
        {"Ordner nicht schreibbar", [](MacTestPlattform& p) { p.schreibFehler.insert("/private/var/folders/xy/T"); }},
        {"Datei nicht lesbar", [](MacTestPlattform& p) { p.lesefehler[tabellenDatei] = EIO; }},
    };
    for (const auto& f : faelle) {
        MacTestPlattform p;
        f.vorbereiten(p);
        mac::Texttabelle t(p);
        t.installiereTexte();
        EXPECT_EQ(t.texteURL(), tabellenDatei) << f.name;
        EXPECT_EQ(t.textFuerId(9626), "#9626") << f.name;
        EXPECT_EQ(t.textFuerId(9638), "#9638") << f.name;
        // Two lookups give one log line, so a failed load is reported once and not retried on each
        // lookup.
        EXPECT_EQ(p.protokoll, std::vector<std::string>{mac::ladeWarnung}) << f.name;
    }
}

// The bad content goes in after the install but before the first lookup, because the file is
// parsed when first needed. The contents are not JSON, a top-level array, a language holding an
// array, a number as a text, and an empty file.
TEST(MacTexte, FalscheFormDerDateiGiltAlsLadefehler) {
    const char* inhalte[] = {"kein json", "[]", "{\"de\":[]}", "{\"de\":{\"9626\":1}}", ""};
    for (const char* inhalt : inhalte) {
        MacTestPlattform p;
        mac::Texttabelle t(p);
        t.installiereTexte();
        p.dateien[tabellenDatei] = Bytes(inhalt, inhalt + std::strlen(inhalt));
        EXPECT_EQ(t.textFuerId(9626), "#9626") << inhalt;
        EXPECT_EQ(p.protokoll.size(), 1u) << inhalt;
    }
}

// Lookup order is the requested language, then German, then the placeholder. French is missing
// entirely and still reaches the German text.
TEST(MacTexte, FehlendeSpracheFaelltAufDeutschZurueck) {
    MacTestPlattform p;
    mac::Texttabelle t(p);
    t.installiereTexte();
    const std::string json = R"({"de":{"9626":"Firma","9645":"Nummer"},"en":{"9626":"Company"}})";
    p.dateien[tabellenDatei] = Bytes(json.begin(), json.end());
    EXPECT_EQ(t.textFuerId(9626, Sprache::en), "Company");
    EXPECT_EQ(t.textFuerId(9645, Sprache::en), "Nummer");
    EXPECT_EQ(t.textFuerId(9645, Sprache::fr), "Nummer");
    EXPECT_EQ(t.textFuerId(9646, Sprache::en), "#9646");
}

// A stored preference counts only if it is exactly "de", "en" or "fr". Otherwise the first system
// language decides, by its prefix in any case: "EN-gb" gives en, and with "fr-CA" before "en" the
// result is fr. Anything else gives de.
TEST(MacTexte, SpracheAusVorgabenUndSystem) {
    struct Fall {
        std::optional<std::string> gespeichert;
        std::vector<std::string> sprachen;
        Sprache erwartet;
        std::optional<std::string> nachInstallation;
        int schreibvorgaenge;
    } faelle[] = {
        {"en", {"de-DE"}, Sprache::en, "de", 1},
        {"fr", {"en-US"}, Sprache::fr, "de", 1},
        {"de", {"fr-FR"}, Sprache::de, "de", 0},
        {std::nullopt, {"fr-CA", "en"}, Sprache::fr, "de", 1},
        {std::nullopt, {"EN-gb"}, Sprache::en, "de", 1},
        {std::nullopt, {"de-AT"}, Sprache::de, std::nullopt, 0},
        {std::nullopt, {}, Sprache::de, std::nullopt, 0},
        // Only the exact codes count; anything else asks the system.
        {"EN", {"it-IT"}, Sprache::de, "EN", 0},
        {"english", {"en"}, Sprache::en, "de", 1},
    };
    for (const auto& f : faelle) {
        MacTestPlattform p;
        if (f.gespeichert) p.vorgaben[mac::sprachSchluessel] = *f.gespeichert;
        p.sprachen = f.sprachen;
        mac::Texttabelle t(p);
        // The language read from the stored preference or the system, before any install.
        EXPECT_EQ(t.textSprache(), f.erwartet) << f.gespeichert.value_or("-");
        t.installiereTexte();
        // Installing always switches to German. The preference is written as "de" only when the
        // language was something else, so a stored "EN" that already resolved to de is left as it
        // is.
        EXPECT_EQ(t.textSprache(), Sprache::de);
        EXPECT_EQ(p.vorgabe(mac::sprachSchluessel), f.nachInstallation) << f.gespeichert.value_or("-");
        EXPECT_EQ(p.vorgabenGeschrieben, f.schreibvorgaenge) << f.gespeichert.value_or("-");
        // English user, German texts.
        EXPECT_EQ(t.textFuerId(9626), "Meine Firma: Firmenname");
    }
}

// Only a change is written. The starting language is already German, so setting de writes nothing,
// and fr written twice counts once.
TEST(MacTexte, SpracheWechselnSchreibtNurBeiAenderung) {
    MacTestPlattform p;
    mac::Texttabelle t(p);
    t.setzeTextSprache(Sprache::de);
    EXPECT_EQ(p.vorgabenGeschrieben, 0);
    t.setzeTextSprache(Sprache::fr);
    t.setzeTextSprache(Sprache::fr);
    EXPECT_EQ(p.vorgabenGeschrieben, 1);
    EXPECT_EQ(p.vorgaben[mac::sprachSchluessel], "fr");
}

// ---- locale functions ------------------------------------------------------

TEST(MacZahlen, LeereTexteUndFormatwahl) {
    // Zero, negative zero and no value all format as empty text, except in formatGeldMitNull. The
    // fake formatter prints the locale, a colon and the number.
    MacTestPlattform p;
    mac::Zahlformate z(p);
    EXPECT_EQ(z.formatGeld(std::nullopt), "");
    EXPECT_EQ(z.formatGeld(0.0), "");
    EXPECT_EQ(z.formatGeld(-0.0), "");
    EXPECT_EQ(z.formatGeld(1.5), "de_DE:1.50");
    EXPECT_EQ(z.formatEinzelpreis(1.5), "de_DE:1.5000");
    EXPECT_EQ(z.formatMenge(1.5), "de_DE:1.5000");
    EXPECT_EQ(z.formatZahl(1.5), "de_DE:1.50");
    EXPECT_EQ(z.formatProzent(0.0), "");
    EXPECT_EQ(z.formatProzent(19), "de_DE:19.00 %");
    EXPECT_EQ(z.formatGeldMitNull(std::nullopt), "de_DE:0.00");
    EXPECT_EQ(z.formatGeldMitSymbol(0.0, "€"), "");
    EXPECT_EQ(z.formatGeldMitSymbol(2, "CHF"), "de_DE:2.00 CHF");
    // The four entries are created lazily in first-use order. Each names the locale and two digit
    // settings; the later calls reuse these formatters, so no fifth is made.
    EXPECT_EQ(p.formatErzeugt, (std::vector<std::string>{"de_DE 2 2", "de_DE 2 4", "de_DE 0 4", "de_DE 0 2"}));
}

// erneuerungen counts how often the formatters were rebuilt. Repeated calls under an unchanged
// locale rebuild nothing.
TEST(MacZahlen, FormateWerdenBeiNeuerLocaleNeuGemacht) {
    MacTestPlattform p;
    mac::Zahlformate z(p);
    z.formatGeld(1);
    z.formatGeld(2);
    EXPECT_EQ(z.erneuerungen(), 1);
    p.locale = "fr_FR";
    EXPECT_EQ(z.formatGeld(1), "fr_FR:1.00");
    EXPECT_EQ(z.erneuerungen(), 2);
    // A test locale overrides the user's locale until it is cleared with nullopt.
    z.setzeTestLocale("en_US");
    EXPECT_EQ(z.current(), "en_US");
    EXPECT_EQ(z.formatZahl(1), "en_US:1.00");
    EXPECT_EQ(z.erneuerungen(), 3);
    // Setting the same test locale again still forgets the formatters.
    z.setzeTestLocale("en_US");
    z.formatZahl(1);
    EXPECT_EQ(z.erneuerungen(), 4);
    p.locale = "de_CH";  // the user's locale no longer counts
    z.formatZahl(1);
    EXPECT_EQ(z.erneuerungen(), 4);
    // Clearing the test locale returns to the user's locale as it is now, de_CH, which forces one
    // more rebuild.
    z.setzeTestLocale(std::nullopt);
    EXPECT_EQ(z.formatZahl(1), "de_CH:1.00");
    EXPECT_EQ(z.erneuerungen(), 5);
}

// Currency codes in any case, symbols, percent signs, tabs and no-break spaces are stripped. A
// lone separator before exactly three digits groups thousands, as in "1.234" giving 1234.
// Otherwise it is decimal: "1.2345" and "1234.567". With two kinds of separator the last one is
// decimal. Values of 10^12 and above, and exponents, are rejected.
TEST(MacZahlen, LesenOhneFormatierer) {
    MacTestPlattform p;
    mac::Zahlformate z(p);
    struct Fall {
        const char* text;
        std::optional<double> erwartet;
    } faelle[] = {
        {"1'234.50 CHF", 1234.5},
        {"EUR 12,5", 12.5},
        {"eur12,5", 12.5},
        {"1.234", 1234},
        {"1.2345", 1.2345},
        {"12.345.678", 12345678},
        {"1234.567", 1234.567},
        {"1.234,56 €", 1234.56},
        {"1,234.56 $", 1234.56},
        {"19 %", 19},
        {"\u00a0-3,5\t", -3.5},
        {"£ 7", 7},
        {"usd 0.5", 0.5},
        {".5", 0.5},
        {"", std::nullopt},
        {" % € ", std::nullopt},
        {"5e12", std::nullopt},
        {"1000000000000", std::nullopt},
        {"999999999999", 999999999999.0},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(z.parseZahl(f.text), f.erwartet) << f.text;
}

TEST(MacZahlen, WaehrungssymbolUndRappen) {
    // The first argument is trimmed, including no-break spaces. If it is blank the second is used,
    // and if both are blank the result is "€".
    EXPECT_EQ(mac::mvWaehrungssymbol(" \t", "CHF"), "CHF");
    EXPECT_EQ(mac::mvWaehrungssymbol(" USD ", "CHF"), "USD");
    EXPECT_EQ(mac::mvWaehrungssymbol(std::nullopt, " \u00a0"), "€");
    EXPECT_EQ(mac::mvWaehrungssymbol("", ""), "€");
    // Rounding is to 0.05, and the half-way case goes away from zero in both signs: 1.025 gives
    // 1.05, -1.025 gives -1.05, 2.975 gives 3.0.
    const std::pair<double, double> rappen[] = {{1.025, 1.05}, {1.024, 1.0}, {-1.025, -1.05}, {-1.024, -1.0},
                                                {2.975, 3.0},  {0.0, 0.0},   {1.074, 1.05}};
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since 1.05 has no exact binary form.
    for (auto [x, y] : rappen) EXPECT_DOUBLE_EQ(mac::mvRappenrundung(x), y) << x;
}

}  // namespace
