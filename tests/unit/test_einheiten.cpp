// Units of the invoice lines, and the normalisation of countries, currencies,
// tax registrations and the buyer's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "beleg.h"
#include "cii.h"

namespace velk {
namespace {

// Checks how free-text invoice units become unit codes, and how countries, currencies, tax
// registrations and the buyer's name are normalised. Each unit text goes through
// normalisiereEinheit and then einheitCodeAusText; the helper here chains the two calls and turns
// the result into an optional string. The EINHEITEN table feeds both the word-to-code test and the
// check against the official code list. Adding a row with a new code therefore also changes the
// expected count of distinct codes.
std::optional<std::string> code(std::string_view einheit) {
    const auto c = einheitCodeAusText(normalisiereEinheit(einheit));
    return c ? std::optional<std::string>(*c) : std::nullopt;
}

// One row of the table: a raw unit text and the code it must map to.
struct EinheitFall {
    const char* text;
    const char* code;
};

// At least one word of every code, chosen where a mapping is easy to break:
// accents, signs, brackets, capitals, points and blanks.
const EinheitFall EINHEITEN[] = {
    {"Années", "ANN"},      {"unité", "C62"},   {"centimètre", "CMT"},
    {"Tage", "DAY"},        {"Gramm", "GRM"},   {"piece(s)", "H87"},
    {"Stk.", "H87"},        {" S t k ", "H87"}, {"STÜCK", "H87"},
    {"x", "H87"},           {"Hektar", "H18"},  {"ha", "H18"},
    {"Hectares", "H18"},    {"Stunden", "HUR"}, {"Std.", "HUR"},
    {"h", "HUR"},           {"kg", "KGM"},      {"kilomètre", "KMT"},
    {"kWh", "KWH"},         {"KW", "KWT"},      {"Einheit", "LS"},
    {"Einheiten", "LS"},    {"Psch.", "LS"},    {"", "LS"},
    {"   ", "LS"},          {"Liter", "LTR"},   {"mg", "MGM"},
    {"min.", "MIN"},        {"ml", "MLT"},      {"mm", "MMT"},
    {"Monate", "MON"},      {"m²", "MTK"},      {"m 2", "MTK"},
    {"Mètre carré", "MTK"}, {"m³", "MTQ"},      {"lfm", "MTR"},
    {"Mètres", "MTR"},      {"MWh", "MWH"},     {"%", "P1"},
    {"Paar", "PR"},         {"Set(s)", "SET"},  {"Tonnen", "TNE"},
    {"Wochen", "WEE"},      {"Fässer", "XBA"},  {"faesser", "XBA"},
    {"FASS", "XBA"},        {"fût", "XBA"},     {"Beutel", "XBG"},
    {"Bund", "XBH"},        {"Boîte", "XBX"},   {"Karton", "XBX"},
    {"Kisten", "XCS"},      {"Packung", "XPK"}, {"Palette", "XPX"},
    {"Rollen", "XRO"},      {"Säcke", "XSA"},   {"\tStk\xC2\xA0", "H87"},
};

TEST(Einheiten, WoerterUndCodes) {
    // value_or turns a missing mapping into a readable failure rather than an exception from
    // value(). The table also shows that empty and all-blank texts map to LS.
    for (const auto& f : EINHEITEN) EXPECT_EQ(code(f.text).value_or("(keiner)"), f.code) << "„" << f.text << "“";
    // Accents match only precomposed, as listed; line breaks stay in the normal form.
    for (const char* t : {"Kartons",
                          "pie\xCC\x80"
                          "ce",
                          "Stck\n", "qm2", "hektare", "Stück(e)"})
        EXPECT_FALSE(code(t)) << t;
}

// VELK_TESTDATEN is a build-time path to the test data folder.
TEST(Einheiten, NurCodesDerAmtlichenListe) {
    // Every code the table gives must pass the unit code list of the EN 16931
    // validation; hectare as HAR did not.
    std::ifstream f(std::string(VELK_TESTDATEN) + "/codelists/unece-rec20-rec21-units.txt");
    std::vector<std::string> liste;
    for (std::string z; std::getline(f, z);)
        if (!z.empty()) liste.push_back(z);
    // Stops the test with one clear failure when the list file is missing or empty, instead of one
    // failure per code.
    ASSERT_GT(liste.size(), 1000u);
    std::vector<std::string> codes;
    for (const auto& e : EINHEITEN) codes.emplace_back(e.code);
    // Sort and unique reduce the table's codes to distinct ones. The count of 37 must be raised
    // whenever a row brings a code not used before.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ(codes.size(), 37u);
    for (const auto& c : codes) EXPECT_NE(std::find(liste.begin(), liste.end(), c), liste.end()) << c;
}

TEST(Einheiten, Normalform) {
    // Inner blanks and the point are dropped and capitals are lowered, so " S t k . " gives "stk".
    EXPECT_EQ(normalisiereEinheit(" S t k . "), "stk");
    EXPECT_EQ(normalisiereEinheit("\tM\xC3\x88TRE\xC2\xA0"), "m\xC3\xA8tre");
    EXPECT_EQ(normalisiereEinheit("\nstk"), "\nstk");  // line breaks are no blanks here
}

// Builds a line item whose only set field is the unit text.
Posten mitEinheit(std::string einheit) {
    Posten p;
    p.einheit = std::move(einheit);
    return p;
}

TEST(Einheiten, UnbekannteEinmalInErsterSchreibweise) {
    std::vector<Posten> zeilen;
    for (const char* e : {"Rollen", " Kartons ", "KARTONS.", "kartons", "   ", "", "Kolli", "Stk", "kolli."})
        zeilen.push_back(mitEinheit(e));
    // Unknown units are reported once, in the first spelling seen and trimmed. " Kartons " yields
    // "Kartons", and the later "KARTONS." and "kartons" share its normal form, so they add
    // nothing. Blank and empty texts map to LS, and "Stk" and "Rollen" are known. An empty list
    // gives an empty result.
    EXPECT_EQ(unbekannteEinheiten(zeilen), (std::vector<std::string>{"Kartons", "Kolli"}));
    EXPECT_TRUE(unbekannteEinheiten({}).empty());
}

TEST(LandCode, NamenUndCodes) {
    struct Fall {
        const char* ein;
        const char* aus;
    };
    const Fall faelle[] = {
        {"de", "DE"},
        {"  Österreich\t", "AT"},
        {"SCHWEIZ", "CH"},
        {"xq", "XQ"},
        {"Dänemark", "DE"},
        {"D", "DE"},
        {"", "DE"},
        {"España", "ES"},
        {"Vereinigtes Königreich", "GB"},
        {"USA", "US"},
        {"öa", "ÖA"},
        {"ßx", "SSX"},
        {"d1", "DE"},
        {"e\xCC\x81x", "DE"},
        {"Liechtenstein", "LI"},
    };
    // Known names map to their codes, and any two letters are upper-cased even when not a country
    // ("xq" gives "XQ", "ßx" gives "SSX"). Everything else falls back to DE, including empty text,
    // one letter, a digit and a decomposed accent.
    for (const auto& f : faelle) EXPECT_EQ(landCode(f.ein), f.aus) << f.ein;
}

TEST(WaehrungCode, ZeichenUndCodes) {
    struct Fall {
        const char* ein;
        const char* aus;
    };
    const Fall faelle[] = {
        {"€", "EUR"},   {"euro", "EUR"},   {" sfr ", "CHF"}, {"Fr.", "CHF"}, {"$", "USD"},   {"£", "GBP"},
        {"jpy", "JPY"}, {"Dollar", "EUR"}, {"12", "EUR"},    {"", "EUR"},    {"e u", "EUR"}, {"äöü", "ÄÖÜ"},
    };
    // Symbols and names map to codes, and three letters are upper-cased as they stand ("äöü" gives
    // "ÄÖÜ"). Other texts fall back to EUR, among them "Dollar", digits, empty text and "e u".
    for (const auto& f : faelle) EXPECT_EQ(waehrungCode(f.ein), f.aus) << f.ein;
}

TEST(SteuerIdArt, Arten) {
    struct Fall {
        const char* ein;
        int art;
    };
    const Fall faelle[] = {
        {"DE136695976", 0}, {"de 136 695 976", 0}, {"12/345/67890", 1}, {"1DE23", 1}, {"Musterfirma", 2}, {"", 2},
        {"D-1", 1},         {"ÄB123", 1},          {"ab1", 0},          {"²", 1},
    };
    // 0 is two ASCII letters, in any case, followed by digits; inner blanks are allowed. 1 is
    // other text with a digit, including "²" and a non-ASCII letter prefix. 2 is text without
    // digits, or empty text.
    for (const auto& f : faelle) EXPECT_EQ(steuerIdArt(f.ein), f.art) << f.ein;
}

TEST(KaeuferName, AnsprechpartnerVorName) {
    Kaeufer k;
    k.name = "Beispiel AG";
    EXPECT_EQ(kaeuferName(k), "Beispiel AG");
    // A contact person made only of blanks does not replace the company name.
    k.ansprechpartner = " \t";
    EXPECT_EQ(kaeuferName(k), "Beispiel AG");
    k.ansprechpartner = "\xC2\xA0Herr Beispiel ";
    // A non-blank contact person replaces the name and is trimmed, including a leading
    // non-breaking space.
    EXPECT_EQ(kaeuferName(k), "Herr Beispiel");
}

}  // namespace
}  // namespace velk
