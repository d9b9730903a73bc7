// The value checks of IBAN, VAT identifier, country and currency, with the
// answers of velk_IBAN and velk_UStId. Valid IBANs and German check digits
// below were computed independently (arbitrary-precision MOD 97, MOD 11,10).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pruefung.h"
#include "unicode.h"

namespace velk {
namespace {

using MVPruefung::pruefeText;

// The expected answer is "1" for an accepted text, or the full reason with its prefix.
struct Fall {
    const char* name;
    std::string eingabe;
    std::string erwartet;
};

// Reads one code per line from the code lists under VELK_TESTDATEN. Dropping a trailing CR lets
// files with CR LF work, and empty lines are skipped. A missing file gives an empty list, which
// the size assertions of the callers catch.
std::vector<std::string> codesAus(const std::string& datei) {
    std::ifstream f(std::string(VELK_TESTDATEN) + "/codelists/" + datei);
    std::vector<std::string> codes;
    std::string zeile;
    while (std::getline(f, zeile)) {
        if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
        if (!zeile.empty()) codes.push_back(zeile);
    }
    return codes;
}

// ---------------------------------------------------------------------------
// IBAN

TEST(PruefungIban, Antworten) {
    // These three reasons are shared by many cases. The length reasons are built per case because
    // they carry counts.
    const std::string zeichen = "IBAN: unerlaubte Zeichen (erlaubt: Buchstaben und Ziffern)";
    const std::string anfang = "IBAN: muss mit Ländercode und zwei Prüfziffern beginnen (z. B. DE12…)";
    const std::string pruefziffer = "IBAN: Prüfziffer falsch (Tippfehler?)";
    // The groups follow the order of the checks: characters, then start, then length, then check
    // digits. "DE0" shows start before length, and a 21-character DE text shows length before
    // check digits.
    const Fall faelle[] = {
        {"leer", "", "1"},
        {"Leerzeichen", "   ", "1"},
        {"Unicode-Leerraum", "\t\n\r\xC2\xA0\xE2\x80\x83\xE3\x80\x80", "1"},
        {"gültig", "DE02120300000000202051", "1"},
        {"in Vierergruppen", "DE02 1203 0000 0000 2020 51", "1"},
        {"klein geschrieben", "de02 1203 0000 0000 2020 51", "1"},
        {"Buchstaben in der BBAN, klein", "gb29 nwbk 6016 1331 9268 19", "1"},
        {"Zeilenumbruch und geschütztes Leerzeichen", "DE89 3704\n0044\xC2\xA0" "0532 0130 00", "1"},
        {"FR mit Buchstabe", "FR14 2004 1010 0505 0001 3M02 606", "1"},
        {"MT, 31 Zeichen", "MT84 MALT 0110 0001 2345 MTLC AST0 01S", "1"},
        {"NO, 15 Zeichen", "NO93 8601 1117 947", "1"},
        {"Land ohne Tabelleneintrag", "XK05 1212 0123 4567 8906", "1"},
        {"fremdes Land, 15 Zeichen", "XX08 1234 5678 901", "1"},
        {"fremdes Land, 34 Zeichen", "XX32" + std::string(30, '1'), "1"},

        {"Bindestriche", "DE02-1203-0000-0000-2020-51", zeichen},
        {"Umlaut", "DE02 1203 0000 0000 2020 5\xC3\xA4", zeichen},
        {"Ziffern in voller Breite", "DE02\xEF\xBC\x91" "203 0000 0000 2020 51", zeichen},
        {"NUL im Text", std::string("DE02120300000000\0" "202051", 23), zeichen},
        {"ungültiges UTF-8", "DE0212030000000020205\xFF", zeichen},
        // The characters are judged before the start, so a short text with a dash says so.
        {"Zeichen vor Anfang", "D-", zeichen},

        {"nur Land", "DE", anfang},
        {"drei Zeichen", "DE0", anfang},
        {"Ziffer statt Land", "1E02120300000000202051", anfang},
        {"Buchstabe statt Prüfziffer", "DEX2120300000000202051", anfang},
        {"nur Ziffern", "1234", anfang},

        {"DE mit 21 Zeichen", "DE02 1203 0000 0000 2020 5", "IBAN: für DE müssen es 22 Zeichen sein, es sind 21"},
        {"DE mit 23 Zeichen", "DE02 1203 0000 0000 2020 511", "IBAN: für DE müssen es 22 Zeichen sein, es sind 23"},
        {"DE nur Anfang", "DE02", "IBAN: für DE müssen es 22 Zeichen sein, es sind 4"},
        {"fremdes Land, 14 Zeichen", "XK05 1212 0123 45", "IBAN: muss 15 bis 34 Zeichen haben, es sind 14"},
        {"fremdes Land, 35 Zeichen", "XX32" + std::string(31, '1'), "IBAN: muss 15 bis 34 Zeichen haben, es sind 35"},
        {"sehr lang", "DE02" + std::string(1000000, '7'), "IBAN: für DE müssen es 22 Zeichen sein, es sind 1000004"},

        {"eine Ziffer geändert", "DE02 1203 0000 0000 2020 52", pruefziffer},
        {"Prüfziffern geändert", "DE03 1203 0000 0000 2020 51", pruefziffer},
        {"Ziffern vertauscht", "DE02 1203 0000 0000 2020 15", pruefziffer},
        {"Buchstabe geändert", "GB29 NWBL 6016 1331 9268 19", pruefziffer},
        {"fremdes Land, falsch", "XX09 1234 5678 901", pruefziffer},
    };
    // Each case runs through pruefeText with kind 1 and through MVPruefung::iban. The second gives
    // nullopt when the text is accepted.
    for (const auto& f : faelle) {
        EXPECT_EQ(pruefeText(1, f.eingabe), f.erwartet) << f.name;
        // The reason without its prefix, or nothing, for the field checks.
        const auto grund = MVPruefung::iban(f.eingabe);
        EXPECT_EQ(grund ? "IBAN: " + *grund : "1", f.erwartet) << f.name;
    }
}

TEST(PruefungIban, LaengeJeLand) {
    // Each entry pairs a country with its IBAN length and one accepted IBAN of that length.
    struct Land {
        const char* land;
        int laenge;
        const char* iban;  // right length and check digits, letters mixed in
    };
    const Land laender[] = {
        {"AD", 24, "AD71095L34WE63H3C3257645"},      {"AT", 20, "AT685F73WG74KKH3GH53"},
        {"BE", 16, "BE2342FY8869E7G9"},              {"BG", 22, "BG33FWN16HGK236FP4G3J3"},
        {"CH", 21, "CH49BNE7T09H9395U1OT5"},         {"CY", 28, "CY965G9DB1Q88I47C60S19B62M4S"},
        {"CZ", 24, "CZ28FGUW01O2IBHV94X57AOM"},      {"DE", 22, "DE3843QO9LGNW88P4M2192"},
        {"DK", 18, "DK100J7B33T88R555Z"},            {"EE", 20, "EE76B5085F78W7ZF7P62"},
        {"ES", 24, "ES47N4495194M40BXH168096"},      {"FI", 18, "FI52E3JG08OYCJLNR3"},
        {"FO", 18, "FO909ZTZNVF55556AK"},            {"FR", 27, "FR11532438071I360G9E63J14Z3"},
        {"GB", 22, "GB13J49K62I3A77YB9AA95"},        {"GI", 23, "GI0496R1R6AXO0D13D39OE1"},
        {"GL", 18, "GL14SD9LZ5OY6D302T"},            {"GR", 27, "GR414EETC1K4JVUSY2V5W5RV42D"},
        {"HR", 21, "HR77B2Q11U7A62OI28VQ2"},         {"HU", 28, "HU2335464A213AJJX0AL2VL5XM74"},
        {"IE", 22, "IE13UPS2A17UK15VQ595R5"},        {"IS", 26, "IS77Q00819H9VL9JWIAM29FF81"},
        {"IT", 27, "IT950VQL6DR87Z2WZ31638C5SH0"},   {"LI", 21, "LI056E6X83R29MHWD6WC8"},
        {"LT", 20, "LT52E9DC1Z8T1I0TV919"},          {"LU", 20, "LU71AJQ7F30NDDFAUT6F"},
        {"LV", 21, "LV7835272T6C8F1S480JC"},         {"MC", 27, "MC11IC2O78CEVAC5OD6F2X88675"},
        {"MT", 31, "MT95804M5743M9U7T9PLM396894R65B"}, {"NL", 18, "NL480MX40P7C516220"},
        {"NO", 15, "NO135Q311F98P14"},               {"PL", 28, "PL971DJ8C47U465672T17S8W7YNW"},
        {"PT", 25, "PT20659ECGBO0573VO17471K5"},     {"RO", 24, "RO65V65IY446Z7901F67J82D"},
        {"SE", 24, "SE34P57063129K9DS388CN17"},      {"SI", 19, "SI232V16201QCF2CA58"},
        {"SK", 24, "SK926MWL7MBEX5C9O3412XPQ"},      {"SM", 27, "SM54K8523X804KR67035MX4ZCM8"},
        {"VA", 22, "VA92I5O82910780631F052"},
    };
    for (const auto& l : laender) {
        const std::string iban = l.iban;
        // Catches a table row whose sample does not have the stated length.
        ASSERT_EQ(iban.size(), static_cast<std::size_t>(l.laenge)) << l.land;
        EXPECT_EQ(pruefeText(1, iban), "1") << l.land;
        const std::string soll = "IBAN: für " + std::string(l.land) + " müssen es " + std::to_string(l.laenge) +
                                 " Zeichen sein, es sind ";
        // Dropping the last character or appending "0" breaks the check digits too. Since length
        // is judged first, the reason is still the length, for example "es sind 21" for DE.
        EXPECT_EQ(pruefeText(1, iban.substr(0, iban.size() - 1)), soll + std::to_string(l.laenge - 1)) << l.land;
        EXPECT_EQ(pruefeText(1, iban + "0"), soll + std::to_string(l.laenge + 1)) << l.land;
    }
}

// MOD 97 catches every change of one character into another of its kind and
// every swap of two different neighbours of one kind; a weaker remainder
// (say, a digit sum) would not. A letter is two digits in the number, so
// changes across the kinds carry no such promise.
TEST(PruefungIban, EinzelneTippfehlerFallenAuf) {
    // One all-digit IBAN and two with letters in the BBAN, so both kinds of substitution are
    // covered.
    const std::string gueltig[] = {"DE89370400440532013000", "GB29NWBK60161331926819", "FR1420041010050500013M02606"};
    const std::string ziffern = "0123456789", buchstaben = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto istZiffer = [](char c) { return c >= '0' && c <= '9'; };
    int geprueft = 0;
    for (const auto& iban : gueltig) {
        ASSERT_EQ(pruefeText(1, iban), "1");
        // Starts at 2, so the check digits are changed as well. Replacing only with the same kind
        // keeps the start rule met, so the reason can only be the check digit.
        for (std::size_t i = 2; i < iban.size(); ++i) {
            for (char c : istZiffer(iban[i]) ? ziffern : buchstaben) {
                if (c == iban[i]) continue;
                std::string t = iban;
                t[i] = c;
                EXPECT_EQ(pruefeText(1, t), "IBAN: Prüfziffer falsch (Tippfehler?)") << t;
                ++geprueft;
            }
            // Not across the check digits and the country, which would change the reason.
            if (i >= 4 && i + 1 < iban.size() && iban[i] != iban[i + 1] &&
                istZiffer(iban[i]) == istZiffer(iban[i + 1])) {
                std::string t = iban;
                std::swap(t[i], t[i + 1]);
                EXPECT_EQ(pruefeText(1, t), "IBAN: Prüfziffer falsch (Tippfehler?)") << t;
                ++geprueft;
            }
        }
    }
    // The lower bound shows the loops ran. The DE IBAN alone gives 20 positions × 9 digits = 180
    // single changes.
    EXPECT_GT(geprueft, 500);
}

// ---------------------------------------------------------------------------
// VAT identifier

TEST(PruefungUstId, Antworten) {
    const std::string anfang = "USt-IdNr.: muss mit dem Ländercode beginnen (z. B. DE…)";
    // The groups run from accepted texts through start, unknown or wrong country, structure, and
    // check digit.
    const Fall faelle[] = {
        {"leer", "", "1"},
        {"Leerraum", " \t\n\xC2\xA0", "1"},
        {"gültig", "DE136695976", "1"},
        {"zweites gültiges", "DE811569869", "1"},
        {"mit Leerzeichen, klein", "de 136 695 976", "1"},
        {"mit Punkten", "DE 136.695.976", "1"},
        {"Schweiz wie üblich geschrieben", "CHE-123.456.789 MWST", "1"},
        {"Schweiz ohne Zusatz", "che-123.456.789", "1"},
        {"Griechenland", "EL123456789", "1"},
        {"Nordirland", "XI 123 4567 89", "1"},

        {"nur Land", "DE", anfang},
        {"ein Zeichen", "D", anfang},
        {"Ziffer vorn", "1DE136695976", anfang},
        {"Ziffer an zweiter Stelle", "D1136695976", anfang},
        {"Umlaut im Land", "\xC3\x84T U12345678", anfang},

        {"GR statt EL", "GR123456789", "USt-IdNr.: für Griechenland lautet der Ländercode EL, nicht GR"},
        {"GR klein", "gr 123456789", "USt-IdNr.: für Griechenland lautet der Ländercode EL, nicht GR"},
        {"Land unbekannt", "XX123456789", "USt-IdNr.: Ländercode „XX“ unbekannt"},
        {"USA unbekannt", "US12-3456789", "USt-IdNr.: Ländercode „US“ unbekannt"},

        {"DE mit acht Ziffern", "DE13669597", "USt-IdNr.: passt nicht zum Aufbau für DE"},
        {"DE mit zehn Ziffern", "DE1366959761", "USt-IdNr.: passt nicht zum Aufbau für DE"},
        {"DE mit Umlaut", "DE13669597\xC3\xA4", "USt-IdNr.: passt nicht zum Aufbau für DE"},
        {"DE mit NUL", std::string("DE13669597\0", 11), "USt-IdNr.: passt nicht zum Aufbau für DE"},
        {"DE mit ungültigem UTF-8", "DE13669597\xFF", "USt-IdNr.: passt nicht zum Aufbau für DE"},
        {"Schweiz mit falschem Zusatz", "CHE-123.456.789 HR", "USt-IdNr.: passt nicht zum Aufbau für CH"},

        {"DE Prüfziffer falsch", "DE136695975", "USt-IdNr.: Prüfziffer falsch (Tippfehler?)"},
        {"DE Ziffern vertauscht", "DE163695976", "USt-IdNr.: Prüfziffer falsch (Tippfehler?)"},
    };
    // ustId returns the reason without the "USt-IdNr.: " prefix that pruefeText adds.
    for (const auto& f : faelle) {
        EXPECT_EQ(pruefeText(2, f.eingabe), f.erwartet) << f.name;
        const auto grund = MVPruefung::ustId(f.eingabe);
        EXPECT_EQ(grund ? "USt-IdNr.: " + *grund : "1", f.erwartet) << f.name;
    }
}

TEST(PruefungUstId, JedeAndereArtPrueftDieUstId) {
    // The kinds 0, 3 and -1 all give VAT answers here. Among the kinds shown, only 1 gives IBAN
    // answers.
    EXPECT_EQ(pruefeText(0, "GR123456789"), "USt-IdNr.: für Griechenland lautet der Ländercode EL, nicht GR");
    EXPECT_EQ(pruefeText(3, "DE136695976"), "1");
    EXPECT_EQ(pruefeText(-1, "DE1"), "USt-IdNr.: passt nicht zum Aufbau für DE");
    // A VAT identifier is no IBAN and the other way round.
    EXPECT_EQ(pruefeText(1, "DE136695976"), "IBAN: für DE müssen es 22 Zeichen sein, es sind 11");
    // A DE IBAN has 20 characters after "DE", so the DE structure rejects it before any check
    // digit is looked at.
    EXPECT_EQ(pruefeText(2, "DE02120300000000202051"), "USt-IdNr.: passt nicht zum Aufbau für DE");
}

// Each country lists accepted and rejected forms. Every rejection must name that country in the
// structure reason.
TEST(PruefungUstId, AufbauJeLand) {
    struct Land {
        const char* land;
        std::vector<std::string> gueltig;
        std::vector<std::string> falsch;
    };
    const Land laender[] = {
        {"AT", {"ATU12345678"}, {"ATU1234567", "ATU123456789", "AT123456789", "ATX12345678"}},
        {"BE", {"BE0123456789", "BE1234567890"}, {"BE2123456789", "BE012345678", "BE01234567890"}},
        {"BG", {"BG123456789", "BG1234567890"}, {"BG12345678", "BG12345678901"}},
        {"CH",
         {"CHE123456789", "CHE123456789MWST", "CHE123456789TVA", "CHE123456789IVA", "CHE123456789TPV"},
         {"CHE12345678", "CH123456789", "CHE123456789MWS", "CHE123456789VAT", "CHX123456789"}},
        {"CY", {"CY12345678L"}, {"CY123456789", "CY1234567L", "CY12345678LL"}},
        {"CZ", {"CZ12345678", "CZ123456789", "CZ1234567890"}, {"CZ1234567", "CZ12345678901", "CZ1234567A"}},
        {"DE", {"DE136695976"}, {"DE13669597", "DE1366959760", "DE13669597A"}},
        {"EE", {"EE123456789"}, {"EE12345678", "EE1234567890"}},
        {"EL", {"EL123456789"}, {"EL12345678", "EL1234567890"}},
        {"PT", {"PT123456789"}, {"PT12345678", "PT1234567890"}},
        {"DK", {"DK12345678"}, {"DK1234567", "DK123456789"}},
        {"FI", {"FI12345678"}, {"FI1234567", "FI123456789"}},
        {"HU", {"HU12345678"}, {"HU1234567", "HU123456789"}},
        {"LU", {"LU12345678"}, {"LU1234567", "LU123456789"}},
        {"MT", {"MT12345678"}, {"MT1234567", "MT123456789"}},
        {"SI", {"SI12345678"}, {"SI1234567", "SI123456789"}},
        {"ES", {"ESX1234567X", "ES12345678Z", "ES123456789", "ESA1234567B"},
         {"ES1234567", "ESX12345X7X", "ES+1234567X", "ESX12345678X"}},
        {"FR", {"FRXX123456789", "FR12345678901", "FRA1123456789"},
         {"FR1234567890", "FRXX12345678A", "FRXX1234567890"}},
        {"GB", {"GB123456789", "GB123456789012", "GBGD123", "GBHA123"},
         {"GB12345678", "GB1234567890", "GBGD1234", "GBAB123", "GBHA12A"}},
        {"XI", {"XI123456789", "XI123456789012", "XIGD001", "XIHA999"}, {"XI12345", "XIGD12"}},
        {"HR", {"HR12345678901"}, {"HR1234567890", "HR123456789012"}},
        {"IT", {"IT12345678901"}, {"IT1234567890", "IT123456789012"}},
        {"LV", {"LV12345678901"}, {"LV1234567890", "LV123456789012"}},
        {"IE", {"IE1234567A", "IE1234567AB", "IE1+23456A", "IE1*23456A", "IE1B23456C"},
         {"IE1234567", "IE12345678", "IE1/23456A", "IE1234567ABC", "IE12345678A"}},
        {"LT", {"LT123456789", "LT123456789012"}, {"LT1234567890", "LT12345678901", "LT12345678"}},
        {"NL", {"NL123456789B01"}, {"NL123456789A01", "NL123456789B1", "NL12345678B01"}},
        {"NO", {"NO123456789MVA"}, {"NO123456789", "NO123456789MV", "NO12345678MVA"}},
        {"PL", {"PL1234567890"}, {"PL123456789", "PL12345678901"}},
        {"SK", {"SK1234567890"}, {"SK123456789", "SK12345678901"}},
        {"RO", {"RO12", "RO123456", "RO1234567890"}, {"RO1", "RO12345678901", "RO12A"}},
        {"SE", {"SE123456789012"}, {"SE12345678901", "SE1234567890123"}},
    };
    // Catches a country dropped from the table. The table holds 31 countries, and every row is
    // checked.
    EXPECT_EQ(std::size(laender), 31u);
    for (const auto& l : laender) {
        for (const auto& u : l.gueltig) EXPECT_EQ(pruefeText(2, u), "1") << u;
        for (const auto& u : l.falsch) {
            EXPECT_EQ(pruefeText(2, u), "USt-IdNr.: passt nicht zum Aufbau für " + std::string(l.land)) << u;
        }
    }
}

TEST(PruefungUstId, PruefzifferDE) {
    // pruefzifferDE takes the nine digits without the country code.
    EXPECT_TRUE(MVPruefung::pruefzifferDE("136695976"));
    EXPECT_TRUE(MVPruefung::pruefzifferDE("811569869"));
    // 11 - p is 10 here, written as check digit 0.
    EXPECT_TRUE(MVPruefung::pruefzifferDE("000000020"));
    // 11 - p comes out as 10 here as well, so the check digit is again 0.
    EXPECT_TRUE(MVPruefung::pruefzifferDE("000000280"));
    EXPECT_FALSE(MVPruefung::pruefzifferDE("136695975"));

    // Exactly one ninth digit fits any eight.
    const std::string anfaenge[] = {"00000000", "99999999", "13669597", "81156986", "12345678", "50505050"};
    for (const auto& a : anfaenge) {
        int passend = 0;
        // Counting matching ninth digits over '0' to '9' must give exactly 1, so the check digit
        // follows from the first eight digits.
        for (char c = '0'; c <= '9'; ++c) passend += MVPruefung::pruefzifferDE(a + c) ? 1 : 0;
        EXPECT_EQ(passend, 1) << a;
    }
    // Every change of one of the first eight digits is caught.
    const std::string gueltig = "136695976";
    // Only the first eight digits are changed, since a change of the ninth is already covered by
    // the count of exactly one.
    for (std::size_t i = 0; i < 8; ++i) {
        for (char c = '0'; c <= '9'; ++c) {
            if (c == gueltig[i]) continue;
            std::string t = gueltig;
            t[i] = c;
            EXPECT_FALSE(MVPruefung::pruefzifferDE(t)) << t;
        }
    }
    // Anything but nine ASCII digits is no German VAT number.
    for (const char* t : {"", "13669597", "1366959760", "13669597A", "1366959 6", "\xD9\xA1" "36695976"}) {
        EXPECT_FALSE(MVPruefung::pruefzifferDE(t)) << t;
    }
}

// ---------------------------------------------------------------------------
// Country and currency

std::string landGrund(const std::string& text) {
    // The reason quotes the input after trimming, as "  Allemagne \n" shows.
    // UngueltigesUtf8ImGrund shows invalid bytes replaced.
    return "„" + text + "“ ist kein bekanntes Land (ISO-Code angeben, z. B. DE, AT, FR)";
}

TEST(PruefungLand, Antworten) {
    struct LandFall {
        const char* eingabe;
        std::optional<std::string> grund;
    };
    // nullopt means accepted. Empty and blank texts pass, as do codes and country names the
    // normalisation knows.
    const LandFall faelle[] = {
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"DE", std::nullopt},
        {"de", std::nullopt},
        {" DE\n", std::nullopt},
        {"D", std::nullopt},
        {"DEU", std::nullopt},
        {"Deutschland", std::nullopt},
        {"GERMANY", std::nullopt},
        {"Österreich", std::nullopt},
        {"oesterreich", std::nullopt},
        {"A", std::nullopt},
        {"Schweiz", std::nullopt},
        {"Suisse", std::nullopt},
        {"Frankreich", std::nullopt},
        {"fr", std::nullopt},
        {"España", std::nullopt},
        {"Vereinigtes Königreich", std::nullopt},
        {"USA", std::nullopt},
        {"XI", std::nullopt},
        {"AN", std::nullopt},

        // Names the normalisation does not know turn into "DE" there.
        {"Allemagne", landGrund("Allemagne")},
        {"Phantasien", landGrund("Phantasien")},
        {"Dänemark", landGrund("Dänemark")},
        {"Bundesrepublik Deutschland", landGrund("Bundesrepublik Deutschland")},
        {"  Allemagne \n", landGrund("Allemagne")},
        {"XX", landGrund("XX")},
        {"xx", landGrund("xx")},
        {"D E", landGrund("D E")},
        {"DEUT", landGrund("DEUT")},
        {"\xC3\x84\xC3\x96", landGrund("\xC3\x84\xC3\x96")},
        // Two characters but not two letters: looked up by name, so they would be written as "DE".
        {"1A", landGrund("1A")},
        {"D1", landGrund("D1")},
    };
    for (const auto& f : faelle) EXPECT_EQ(MVPruefung::land(f.eingabe), f.grund) << f.eingabe;
}

TEST(PruefungLand, JederLaenderCodeGilt) {
    // The minimum size catches a missing or cut-short file.
    auto codes = codesAus("iso-3166-1-alpha2.txt");
    ASSERT_GE(codes.size(), 250u);
    // South Sudan is an ISO 3166-1 code though the file of the validation lacks it.
    codes.push_back("SS");
    for (const auto& c : codes) {
        if (c == "1A") continue;  // see above: never a two-letter code
        EXPECT_EQ(MVPruefung::land(c), std::nullopt) << c;
        std::string klein = c;
        // Lower-cases by offset, which works only for A to Z. "1A" is skipped above, and the
        // offset would also turn it into "Qa".
        for (char& z : klein) z = static_cast<char>(z - 'A' + 'a');
        EXPECT_EQ(MVPruefung::land(klein), std::nullopt) << klein;
    }
    // Withdrawn or never assigned codes.
    for (const char* c : {"YU", "CS", "SU", "ZR", "UK", "EL", "EU", "QQ", "ZZ"}) {
        EXPECT_EQ(MVPruefung::land(c), landGrund(c)) << c;
    }
}

std::string waehrungGrund(const std::string& text) {
    // Like landGrund, with the input quoted after trimming.
    return "„" + text + "“ ist keine bekannte Währung (ISO-Code angeben, z. B. EUR, CHF, USD)";
}

TEST(PruefungWaehrung, Antworten) {
    struct WaehrungFall {
        const char* eingabe;
        std::optional<std::string> grund;
    };
    // Codes, lower-case codes, names and signs the normalisation knows are accepted. Unknown words
    // and three letters outside ISO 4217 get the reason.
    const WaehrungFall faelle[] = {
        {"", std::nullopt},
        {" \n", std::nullopt},
        {"EUR", std::nullopt},
        {"eur", std::nullopt},
        {"Euro", std::nullopt},
        {"€", std::nullopt},
        {" € ", std::nullopt},
        {"usd", std::nullopt},
        {"$", std::nullopt},
        {"£", std::nullopt},
        {"GBP", std::nullopt},
        {"sfr", std::nullopt},
        {"Fr.", std::nullopt},
        {"chf", std::nullopt},
        {"jpy", std::nullopt},
        {"CNH", std::nullopt},

        // Words the normalisation does not know turn into "EUR" there.
        {"Dollar", waehrungGrund("Dollar")},
        {"Euros", waehrungGrund("Euros")},
        {"EU", waehrungGrund("EU")},
        {"12", waehrungGrund("12")},
        {"E U R", waehrungGrund("E U R")},
        {"\tDollar\n", waehrungGrund("Dollar")},
        // Three letters that are no ISO 4217 code.
        {"XYZ", waehrungGrund("XYZ")},
        {"abc", waehrungGrund("abc")},
        {"\xC3\x84\xC3\x96\xC3\x9C", waehrungGrund("\xC3\x84\xC3\x96\xC3\x9C")},
    };
    for (const auto& f : faelle) EXPECT_EQ(MVPruefung::waehrung(f.eingabe), f.grund) << f.eingabe;
}

TEST(PruefungWaehrung, ListeNachIso4217) {
    const auto codes = codesAus("iso-4217-currencies.txt");
    // The minimum size catches a missing or cut-short file.
    ASSERT_GE(codes.size(), 170u);
    for (const auto& c : codes) {
        // Replaced by XCG and by the euro; the list the field checks use has dropped them.
        if (c == "ANG" || c == "BGN") {
            EXPECT_EQ(MVPruefung::waehrung(c), waehrungGrund(c)) << c;
        } else {
            EXPECT_EQ(MVPruefung::waehrung(c), std::nullopt) << c;
        }
    }
    // These two are checked directly, whether or not the file lists them.
    EXPECT_EQ(MVPruefung::waehrung("STN"), std::nullopt);
    EXPECT_EQ(MVPruefung::waehrung("XCG"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Outside data: any bytes, any length

TEST(PruefungRobust, BeliebigeBytesGebenGueltigeTexte) {
    // A fixed seed makes the same 4000 texts come up on every run.
    std::mt19937 zufall(20240611);
    // The blocks mix ASCII, separators, NUL, whole multi-byte sequences and single bytes that are
    // not valid UTF-8 on their own, so joins can break sequences apart.
    const std::string bausteine[] = {"A", "z", "0", "9", " ", "-", ".", "\n", std::string(1, '\0'), "\xFF", "\xC3",
                                     "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xCC\x81", "DE", "GR", "\xC2\xA0",
                                     "\xC3\x9F"};
    for (int n = 0; n < 4000; ++n) {
        std::string t;
        // Between 0 and 39 blocks, so the empty text is included.
        const int laenge = static_cast<int>(zufall() % 40);
        for (int i = 0; i < laenge; ++i) t += bausteine[zufall() % std::size(bausteine)];
        for (int art : {1, 2}) {
            // For kinds 1 and 2, every answer must be valid UTF-8 and either "1" or a reason with
            // that kind's prefix.
            const std::string a = pruefeText(art, t);
            EXPECT_TRUE(istGueltigesUtf8(a)) << art;
            EXPECT_TRUE(a == "1" || a.rfind(art == 1 ? "IBAN: " : "USt-IdNr.: ", 0) == 0) << a;
        }
        // Country and currency reasons must be valid UTF-8 whenever they are present.
        for (const auto& g : {MVPruefung::land(t), MVPruefung::waehrung(t)}) {
            if (g) {
                EXPECT_TRUE(istGueltigesUtf8(*g));
            }
        }
    }
}

TEST(PruefungRobust, UngueltigesUtf8ImGrund) {
    // Each invalid byte becomes the three-byte sequence shown, so two invalid bytes give it twice
    // and the reason stays valid UTF-8.
    EXPECT_EQ(MVPruefung::land("X\xFF"), landGrund("X\xEF\xBF\xBD"));
    EXPECT_EQ(MVPruefung::waehrung("\xFF\xFE"), waehrungGrund("\xEF\xBF\xBD\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace velk
