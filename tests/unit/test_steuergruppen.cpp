// The VAT breakdown: grouping of lines by category and rate, document
// allowances and charges joining or opening groups, the exemption reasons,
// and the order of groups and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "regel.h"
#include "zahlen.h"

namespace velk {
namespace {

// Builds a line with quantity 1, so the unit price equals the net. An empty category leaves the
// choice to the rate; the KategorieMitBefreiung cases show S for a positive rate and Z for 0.
Posten posten(double netto, double satz, std::optional<std::string> kategorie = std::nullopt) {
    Posten p;
    p.netto = netto;
    p.steuersatz = satz;
    p.kategorie = std::move(kategorie);
    p.menge = 1;
    p.einzelpreis = netto;
    return p;
}

// Builds an allowance or charge with a rate. An empty category is resolved from the rate, as
// KategorieFuerBetrag shows (S at 19, Z at 0). The reason is fixed because no case here prints it.
Zusatz::Betrag betrag(double b, double satz, std::string kategorie = "") {
    Zusatz::Betrag x;
    x.betrag = b;
    x.satz = satz;
    x.kategorie = std::move(kategorie);
    x.grund = "Rabatt";
    return x;
}

Beleg beleg(std::vector<Posten> positionen, std::vector<Zusatz::Betrag> nachlaesse = {},
            std::vector<Zusatz::Betrag> zuschlaege = {}, bool klein = false) {
    Beleg b = leererBeleg();
    // Numbers id and posNr from 1 in the given order, so the lines keep their input order unless a
    // test sets posNr itself.
    for (std::size_t i = 0; i < positionen.size(); ++i) positionen[i].id = positionen[i].posNr = i + 1;
    b.positionen = std::move(positionen);
    b.zusatz.nachlaesse = std::move(nachlaesse);
    b.zusatz.zuschlaege = std::move(zuschlaege);
    // With the small-business flag, every line and every amount falls into one E group at 0 %,
    // whatever its own rate or category.
    b.settings.kleinunternehmer = klein;
    return b;
}

// One group per line: "category rate: nettoPre - rabatt = netto, steuer" and
// the reason and code when there are any.
std::string text(const std::vector<SteuerGruppe>& gruppen) {
    std::string s;
    for (const SteuerGruppe& g : gruppen) {
        s += g.kategorie + " " + betragText(g.satz) + ": " + betragText(g.nettoPre) + " - " + betragText(g.rabatt) +
             " = " + betragText(g.netto) + ", " + betragText(g.steuer);
        // The reason and the code are optional and printed only when set. A K group prints both; a
        // plain S or Z group prints neither.
        if (g.befreiungsgrund) s += " [" + *g.befreiungsgrund + "]";
        if (g.befreiungsCode) s += " {" + *g.befreiungsCode + "}";
        s += "\n";
    }
    return s;
}

// The name is only streamed on failure, to tell the cases apart.
struct Fall {
    const char* name;
    Beleg beleg;
    std::string erwartet;
};

TEST(Steuergruppen, Aufschluesselung) {
    // Worked sums. 19.004 prints as 19,00 and shares the 19 % group: 150 × 0.19 = 28.50. In the
    // rabatt column charges count negatively: 10 − 2.5 = 7.50, so netto is 92.50 and tax 17.575 →
    // 17.58. An allowance at a rate without lines opens a group with nettoPre 0: −5 × 0.07 =
    // −0.35. Groups run by rate descending, then by category descending, with AE last.
    const Fall faelle[] = {
        {"leer", beleg({}), ""},
        {"gerundete Saetze teilen eine Gruppe", beleg({posten(100, 19), posten(50, 19.004)}),
         "S 19,00: 150,00 - 0,00 = 150,00, 28,50\n"},
        {"S und K beim selben Satz", beleg({posten(100, 19, "K"), posten(50, 19)}),
         "S 19,00: 50,00 - 0,00 = 50,00, 9,50\n"
         "K 19,00: 100,00 - 0,00 = 100,00, 19,00 [Steuerfreie innergemeinschaftliche Lieferung] {VATEX-EU-IC}\n"},
        {"Kleinunternehmer: eine Gruppe E 0 %",
         beleg({posten(100, 19), posten(50, 7, "K"), posten(20, 0, "AE")}, {betrag(10, 19, "S")}, {betrag(5, 7)},
               true),
         "E 0,00: 170,00 - 5,00 = 165,00, 0,00 [Kleinunternehmer gemäß § 19 UStG]\n"},
        {"Nachlass zu einem Satz ohne Zeilen", beleg({posten(100, 19)}, {betrag(5, 7)}),
         "S 19,00: 100,00 - 0,00 = 100,00, 19,00\n"
         "S 7,00: 0,00 - 5,00 = -5,00, -0,35\n"},
        {"Zuschlag erhoeht das Netto", beleg({posten(100, 19)}, {betrag(10, 19)}, {betrag(2.5, 19, "S")}),
         "S 19,00: 100,00 - 7,50 = 92,50, 17,58\n"},
        {"Zuschlag allein", beleg({posten(100, 19)}, {}, {betrag(2.5, 19)}),
         "S 19,00: 100,00 - -2,50 = 102,50, 19,48\n"},
        {"fremde Kategorie oeffnet eine Gruppe ohne Grund",
         beleg({posten(100, 0)}, {betrag(3, 0, "L"), betrag(2, 0, "Z")}),
         "Z 0,00: 100,00 - 2,00 = 98,00, 0,00\n"
         "L 0,00: 0,00 - 3,00 = -3,00, 0,00\n"},
        {"Nachlass mit Kategorie E oeffnet eine Gruppe mit Grund", beleg({posten(100, 19)}, {betrag(3, 0, "E")}),
         "S 19,00: 100,00 - 0,00 = 100,00, 19,00\n"
         "E 0,00: 0,00 - 3,00 = -3,00, 0,00 [Steuerbefreit gemäß § 4 UStG]\n"},
        {"Nachlass S zum Satz 0 bekommt keinen Grund", beleg({posten(100, 19)}, {betrag(3, 0, "S")}),
         "S 19,00: 100,00 - 0,00 = 100,00, 19,00\n"
         "S 0,00: 0,00 - 3,00 = -3,00, 0,00\n"},
        {"Saetze absteigend", beleg({posten(10, 0, "E"), posten(20, 0), posten(30, 7), posten(40, 19)}),
         "S 19,00: 40,00 - 0,00 = 40,00, 7,60\n"
         "S 7,00: 30,00 - 0,00 = 30,00, 2,10\n"
         "Z 0,00: 20,00 - 0,00 = 20,00, 0,00\n"
         "E 0,00: 10,00 - 0,00 = 10,00, 0,00 [Steuerbefreit gemäß § 4 UStG]\n"},
        {"Kategorien beim selben Satz absteigend, AE nach E",
         beleg({posten(1, 0, "AE"), posten(2, 0, "E"), posten(3, 0, "G"), posten(4, 0, "K"), posten(5, 0, "O"),
                posten(6, 0)},
               {betrag(1, 0, "S")}),
         "Z 0,00: 6,00 - 0,00 = 6,00, 0,00\n"
         "S 0,00: 0,00 - 1,00 = -1,00, 0,00\n"
         "O 0,00: 5,00 - 0,00 = 5,00, 0,00 [Nicht im Inland steuerbare Leistung] {VATEX-EU-O}\n"
         "K 0,00: 4,00 - 0,00 = 4,00, 0,00 [Steuerfreie innergemeinschaftliche Lieferung] {VATEX-EU-IC}\n"
         "G 0,00: 3,00 - 0,00 = 3,00, 0,00 [Steuerfreie Ausfuhrlieferung] {VATEX-EU-G}\n"
         "E 0,00: 2,00 - 0,00 = 2,00, 0,00 [Steuerbefreit gemäß § 4 UStG]\n"
         "AE 0,00: 1,00 - 0,00 = 1,00, 0,00 [Steuerschuldnerschaft des Leistungsempfängers] {VATEX-EU-AE}\n"},
        // Tax is taken from the rounded group net, not summed per line.
        {"Steuer aus der Gruppensumme", beleg({posten(0.5, 7), posten(0.5, 7), posten(0.5, 7)}),
         "S 7,00: 1,50 - 0,00 = 1,50, 0,11\n"},
    };
    // Each case renders its groups and compares them as text, so order, rounding, reasons and
    // codes are checked together.
    for (const Fall& f : faelle) EXPECT_EQ(text(berechneSteuergruppen(f.beleg)), f.erwartet) << f.name;
}

TEST(Steuergruppen, NurPositionenOhneNachlaesse) {
    // The allowance of 10 and the charge of 1 sit on the Beleg but must not reach the groups,
    // because only the lines are passed on.
    const Beleg b = beleg({posten(100, 19), posten(50, 7)}, {betrag(10, 19)}, {betrag(1, 7)});
    EXPECT_EQ(text(steuergruppenAusPositionen(b.positionen, false)),
              "S 19,00: 100,00 - 0,00 = 100,00, 19,00\n"
              "S 7,00: 50,00 - 0,00 = 50,00, 3,50\n");
    // The sum is rounded, so that 0.1 + 0.2 is the 0.3 the writer writes.
    const auto summe = steuergruppenAusPositionen({posten(0.1, 19), posten(0.2, 19)}, false);
    ASSERT_EQ(summe.size(), 1u);
    // An exact compare: 0.1 + 0.2 in binary doubles is not 0.3, so this holds only if the group
    // sum is rounded.
    EXPECT_EQ(summe[0].nettoPre, 0.3);
    EXPECT_EQ(summe[0].netto, 0.3);
    // A small business ignores the lines' own categories too.
    EXPECT_EQ(text(steuergruppenAusPositionen(b.positionen, true)),
              "E 0,00: 150,00 - 0,00 = 150,00, 0,00 [Kleinunternehmer gemäß § 19 UStG]\n");
}

TEST(Steuergruppen, SatzOhneZahlSortiertZuletzt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN never equals NaN, so the two NaN lines give two separate groups; with 19 and 7 that
    // makes four groups.
    const auto gruppen = berechneSteuergruppen(beleg({posten(1, nan), posten(2, 7), posten(3, nan), posten(4, 19)}));
    ASSERT_EQ(gruppen.size(), 4u);
    // Numeric rates come first in descending order, and the NaN groups follow after them.
    EXPECT_EQ(gruppen[0].satz, 19);
    EXPECT_EQ(gruppen[1].satz, 7);
    EXPECT_TRUE(std::isnan(gruppen[2].satz));
    EXPECT_TRUE(std::isnan(gruppen[3].satz));
}

TEST(Steuergruppen, KategorieMitBefreiung) {
    struct K {
        double satz;
        bool klein;
        std::optional<std::string> kategorie;
        std::string erwartet;
    };
    // An explicit category wins over the rate (E at 19), and the small-business flag wins over
    // both. Without a category, a positive rate gives S, and 0 or a negative rate gives Z. An
    // unknown or lowercase category falls back to the rate and gets no reason.
    const K faelle[] = {
        {19, true, "K", "E|Kleinunternehmer gemäß § 19 UStG|-"},
        {0, false, "K", "K|Steuerfreie innergemeinschaftliche Lieferung|VATEX-EU-IC"},
        {0, false, "G", "G|Steuerfreie Ausfuhrlieferung|VATEX-EU-G"},
        {19, false, "E", "E|Steuerbefreit gemäß § 4 UStG|-"},
        {0, false, "O", "O|Nicht im Inland steuerbare Leistung|VATEX-EU-O"},
        {0, false, "AE", "AE|Steuerschuldnerschaft des Leistungsempfängers|VATEX-EU-AE"},
        {7, false, std::nullopt, "S|-|-"},
        {0, false, std::nullopt, "Z|-|-"},
        {-1, false, std::nullopt, "Z|-|-"},
        {19, false, "k", "S|-|-"},  // compared byte for byte
        {0, false, "L", "Z|-|-"},
    };
    for (const K& f : faelle) {
        const Steuerkategorie k = kategorieMitBefreiung(f.satz, f.klein, f.kategorie);
        EXPECT_EQ(k.kategorie + "|" + k.befreiungsgrund.value_or("-") + "|" + k.befreiungsCode.value_or("-"),
                  f.erwartet)
            << f.kategorie.value_or("(keine)") << " " << f.satz;
    }
}

TEST(Steuergruppen, KategorieFuerBetrag) {
    Beleg b = leererBeleg();
    // The amount's own category is taken as given, an empty one follows the rate, and the
    // small-business flag turns even K into E.
    EXPECT_EQ(kategorieFuerBetrag(b, betrag(1, 19, "K")), "K");
    EXPECT_EQ(kategorieFuerBetrag(b, betrag(1, 19)), "S");
    EXPECT_EQ(kategorieFuerBetrag(b, betrag(1, 0)), "Z");
    b.settings.kleinunternehmer = true;
    EXPECT_EQ(kategorieFuerBetrag(b, betrag(1, 19, "K")), "E");
}

TEST(Steuergruppen, ReihenfolgeDerPositionen) {
    std::vector<Posten> p{posten(1, 19), posten(2, 19), posten(3, 19), posten(4, 19)};
    p[0].posNr = 3;
    p[1].posNr = 1;
    p[2].posNr = 3;
    p[3].posNr = 2;
    std::string folge;
    for (const Posten* x : sortierePositionen(p)) folge += betragText(x->netto) + " ";
    // Sorted by posNr ascending, with ties kept in input order: posNr 1 (2,00), 2 (4,00), then the
    // two lines at 3 in their original order (1,00, 3,00).
    EXPECT_EQ(folge, "2,00 4,00 1,00 3,00 ");
}

}  // namespace
}  // namespace velk
