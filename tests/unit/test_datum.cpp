// Dates: the date member of the invoice JSON, the stored form turned into the
// ISO form, validity and day counts, against a table computed with Python's
// datetime.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "cii.h"
#include "json.h"
#include "referenz_tabelle.h"

namespace velk {
namespace {

JsonWert objektMit(JsonWert wert, std::string schluessel = "datum") {
    JsonWert::Objekt o;
    o.push_back({std::move(schluessel), std::move(wert)});
    return JsonWert(std::move(o));
}

JsonWert text(const std::string& t, std::string schluessel = "datum") {
    return objektMit(JsonWert(t), std::move(schluessel));
}

TEST(DatumFeld, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("datum");
    ASSERT_GT(faelle.size(), 100u);
    for (const auto& f : faelle) {
        const Datumsangabe d = datumFeld(text(f[0]), "datum");
        if (f[1] == "FEHLER") {
            EXPECT_FALSE(d.datum) << f[0];
            EXPECT_EQ(d.fehler, "datum „" + f[0] + "“ ist kein Datum JJJJ-MM-TT");
        } else {
            EXPECT_EQ(d.datum.value_or("(keins)"), f[1]) << f[0];
            EXPECT_EQ(d.fehler, "") << f[0];
        }
    }
}

TEST(DatumFeld, OhneDatumUndArtenDesWerts) {
    const JsonWert leer{JsonWert::Objekt{}};
    for (const JsonWert& o : {leer, objektMit(JsonWert()), text(""), text(" \t\r\n\xE3\x80\x80")}) {
        const Datumsangabe d = datumFeld(o, "datum");
        EXPECT_FALSE(d.datum);
        EXPECT_EQ(d.fehler, "");
    }
    // The member text is trimmed of every white space, line breaks included.
    EXPECT_EQ(datumFeld(text("\n 2024-03-15\r\n"), "datum").datum.value_or(""), "15.03.2024");
    // A number is no date; its text appears in the message.
    EXPECT_EQ(datumFeld(objektMit(JsonWert(JsonWert::Zahl{"2024", 2024})), "datum").fehler,
              "datum „2024“ ist kein Datum JJJJ-MM-TT");
    EXPECT_EQ(datumFeld(objektMit(JsonWert(true)), "datum").fehler, "datum „1“ ist kein Datum JJJJ-MM-TT");
    EXPECT_EQ(datumFeld(text(" 2024-02-30 ", "leistungsdatum"), "leistungsdatum").fehler,
              "leistungsdatum „2024-02-30“ ist kein Datum JJJJ-MM-TT");
    // Four characters that are not four digits, and a year of five digits.
    EXPECT_NE(datumFeld(text("+999-01-01"), "datum").fehler, "");
    EXPECT_NE(datumFeld(text("２０２４-01-01"), "datum").fehler, "");
}

TEST(IsoDatum, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("iso");
    ASSERT_GT(faelle.size(), 100u);
    for (const auto& f : faelle) EXPECT_EQ(isoDatum(f[0]), f.size() > 1 ? f[1] : "") << f[0];
}

TEST(IsoDatum, NurWaagrechteLeerzeichenFallenWeg) {
    EXPECT_EQ(isoDatum("\t05.01.2024\t"), "2024-01-05");
    EXPECT_EQ(isoDatum("\n05.01.2024"), "");
    EXPECT_EQ(isoDatum("05.01.2024\r\n"), "");
}

TEST(IstGueltigesDatum, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("gueltig");
    ASSERT_GT(faelle.size(), 300u);
    for (const auto& f : faelle)
        EXPECT_EQ(istGueltigesDatum(referenz::ganz(f[0]), referenz::ganz(f[1]), referenz::ganz(f[2])), f[3] == "1")
            << f[0] << "-" << f[1] << "-" << f[2];
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_FALSE(istGueltigesDatum(min, 1, 1));
    EXPECT_FALSE(istGueltigesDatum(2024, min, 1));
    EXPECT_FALSE(istGueltigesDatum(2024, 1, max));
    EXPECT_TRUE(istGueltigesDatum(max, 12, 31));
}

TEST(TageSeit1970, StimmtMitReferenzUeberein) {
    const auto faelle = referenz::faelle("tage");
    ASSERT_GT(faelle.size(), 300u);
    for (const auto& f : faelle)
        EXPECT_EQ(tageSeit1970(referenz::ganz(f[0]), referenz::ganz(f[1]), referenz::ganz(f[2])), referenz::ganz(f[3]))
            << f[0] << "-" << f[1] << "-" << f[2];
}

TEST(TageSeit1970, ExtremeWerteSaettigen) {
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(tageSeit1970(max, 12, 31), max);
    EXPECT_EQ(tageSeit1970(min, 1, 1), min);
    // No check of month and day, but no overflow either.
    tageSeit1970(2024, max, min);
    tageSeit1970(2024, min, max);
}

}  // namespace
}  // namespace velk
