// The payment-terms and customer-number scanners, with the phrases real
// invoices carry, and texts of a megabyte that a rescanning scanner would
// take minutes over.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "phrasen.h"

namespace velk {
namespace {

struct SkontoFall {
    const char* text;
    std::optional<std::string> prozent;
    std::optional<std::string> tage;
};

TEST(Phrasen, Skonto) {
    const SkontoFall faelle[] = {
        {"2 % Skonto innerhalb von 10 Tagen, 30 Tage netto", "2", "10"},
        {"3,5%Skonto", "3,5", std::nullopt},
        {"Zahlbar mit 1.5 %  SKONTO bei Zahlung in 14 Tag", "1.5", "14"},
        {"Skonto 2 % bei 10 Tagen", std::nullopt, std::nullopt},
        {"2% Skonto bis 2025-05-01, danach 10 Tage", "2", std::nullopt},
        {"2% Skonto bei Zahlung binnen 10 Werktagen", "2", std::nullopt},
        // The days must come within 41 characters after the word.
        {"2% Skonto .........................................10 Tage", "2", std::nullopt},
        {"2% Skonto ......................................10 Tage", "2", "10"},
        // The comma of "1,5,7" belongs to no decimal part of 1, so the match
        // starts at 5.
        {"1,5,7 % Skonto", "5,7", std::nullopt},
        {"12, % Skonto", std::nullopt, std::nullopt},
        {"Rechnung 4711: 2\xC2\xA0%\xE2\x80\x83skonto 7\xC2\xA0TAGE", "2", "7"},
        // The Kelvin sign lower-cases to k.
        {"2 % S\xE2\x84\xAAONTO", "2", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        const auto s = skontoAusText(f.text);
        ASSERT_EQ(s.has_value(), f.prozent.has_value());
        if (!s) continue;
        EXPECT_EQ(s->prozent, *f.prozent);
        EXPECT_EQ(s->tage, f.tage);
    }
}

TEST(Phrasen, SkontoCode) {
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"x #SKONTO#TAGE=14#PROZENT=2.00#\n", "#SKONTO#TAGE=14#PROZENT=2.00#"},
        {"#SKONTO#TAGE=7#PROZENT=3#BASISBETRAG=10.00#", "#SKONTO#TAGE=7#PROZENT=3#"},
        {"#SKONTO#TAGE=7#PROZENT=3,5#", "#SKONTO#TAGE=7#PROZENT=3,5#"},
        {"#SKONTO#TAGE=7#PROZENT=3,#", std::nullopt},
        {"#skonto#tage=7#prozent=3#", std::nullopt},
        {"#SKONTO#TAGE=#PROZENT=3# #SKONTO#TAGE=10#PROZENT=1#", "#SKONTO#TAGE=10#PROZENT=1#"},
        {"#SKONTO#TAGE=10#PROZENT=#", std::nullopt},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(skontoCodeAusText(text), erwartet) << text;
}

TEST(Phrasen, Kundennummer) {
    const std::pair<const char*, std::vector<std::string>> faelle[] = {
        {"Kundennummer: 4711", {"4711"}},
        {"Kd.-Nr. 12345", {"12345"}},
        {"KdNr#A-12/3.", {"A-12/3"}},
        {"Kunden Nr 998", {"998"}},
        {"Kundenname 4711", {}},
        {"XKd.-Nr. 12345", {}},
        {"Ihre Kd-Nr. 1; unsere Kundennummer K-2", {"1", "K-2"}},
        {"Kund.No: X9", {"X9"}},
        {"kd nummer ---", {}},
        {"_kdnr 5", {}},
        {"\xC3\xA4kdnr 5", {}},
        {"(KDNR 5)", {"5"}},
        {"Kdnrx 5", {}},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(kundennummerAusText(text), erwartet) << text;
}

TEST(Phrasen, LeitwegId) {
    const std::pair<const char*, bool> faelle[] = {
        {"991-12345-67", true},    {"991-12345-67\n", true}, {"12345678-90", true},
        {"991-12345-6", false},    {"9-12345-67", false},    {"991-123_45-67", false},
        {"991-12345-67\n\n", false}, {"", false},            {"991--67", false},
        {"04011000-1234512345-06", true}, {"1234567890123-12", false}, {"991-abcDEF-12", true},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(istLeitwegId(text), erwartet) << text;
}

// A megabyte of digits, of blanks after a keyword and of number-like runs: a
// scanner that rescans from every position would need hours here.
TEST(Phrasen, GrosseTexteLinear) {
    const std::string ziffern(1 << 20, '7');
    EXPECT_FALSE(skontoAusText(ziffern));
    EXPECT_FALSE(skontoCodeAusText(ziffern));
    EXPECT_TRUE(kundennummerAusText(ziffern).empty());
    std::string mitKomma;
    for (int i = 0; i < (1 << 18); ++i) mitKomma += "1,2 ";
    EXPECT_FALSE(skontoAusText(mitKomma));
    const std::string leer = "2" + std::string(1 << 20, ' ') + "x";
    EXPECT_FALSE(skontoAusText(leer));
    std::string kd;
    for (int i = 0; i < (1 << 17); ++i) kd += "kd nr ";
    // Every second "kd" is the number of the phrase before it.
    EXPECT_EQ(kundennummerAusText(kd).size(), 1u << 16);
    const std::string nummer = "Kdnr " + std::string(1 << 20, '9') + " Kdnr 5";
    const auto n = kundennummerAusText(nummer);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].size(), 1u << 20);
    std::string code;
    for (int i = 0; i < (1 << 16); ++i) code += "#SKONTO#TAGE=1#PROZENT=";
    EXPECT_FALSE(skontoCodeAusText(code));
}

}  // namespace
}  // namespace velk
