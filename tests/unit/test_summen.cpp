// The totals check with the per-rate tax correction, the net reconciliation of
// gross prices, and the spreading of document allowances and charges without
// a rate, each with its tolerances at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "regel.h"
#include "test_regel_hilfe.h"
#include "zahlen.h"

namespace velk {
namespace {

using namespace regeltest;

// The unit price is net divided by quantity: 50.42 at quantity 2 gives 25.21, the unit price the
// reconciliation cases start from.
Posten posten(double netto, double satz, double menge = 1, std::optional<std::string> kategorie = std::nullopt) {
    Posten p;
    p.netto = netto;
    p.steuersatz = satz;
    p.menge = menge;
    p.einzelpreis = netto / menge;
    p.kategorie = std::move(kategorie);
    return p;
}

Beleg beleg(std::vector<Posten> positionen) {
    Beleg b = leererBeleg();
    for (std::size_t i = 0; i < positionen.size(); ++i) positionen[i].id = positionen[i].posNr = i + 1;
    b.positionen = std::move(positionen);
    return b;
}

// The code is fixed. Without a rate, the amount is marked ohneSatz, which is what
// verteileNachlaesse replaces with per-group pieces; with a rate it stays as given.
Zusatz::Betrag betrag(double b, std::string grund, std::optional<double> satz = std::nullopt) {
    Zusatz::Betrag x;
    x.betrag = b;
    x.grund = std::move(grund);
    x.code = "95";
    if (satz) {
        x.satz = *satz;
    } else {
        x.ohneSatz = true;
    }
    return x;
}

// "category rate amount reason" per allowance or charge, joined with "; ".
std::string text(const std::vector<Zusatz::Betrag>& liste) {
    std::string s;
    for (const Zusatz::Betrag& b : liste) {
        if (!s.empty()) s += "; ";
        // Amounts with a rate keep an empty category, so their text starts with a space, as in "
        // 19,00 5,00 Treue".
        s += b.kategorie + " " + betragText(b.satz) + " " + betragText(b.betrag) + " " + b.grund;
        if (b.ohneSatz) s += " (ohne Satz)";
    }
    return s;
}

// Reduces an optional failure to its description, or "(ok)" when there is none.
std::string fehler(const std::optional<ZUGFeRD::Fehler>& f) { return f ? f->description() : "(ok)"; }

std::string ausgleich(const Beleg& b) {
    std::string s;
    // Renders the recorded tax corrections as "rate:delta " per entry, e.g. "19,00:0,01 "; an
    // empty string means nothing was corrected.
    for (const auto& [satz, delta] : b.steuerAusgleich) s += betragText(satz) + ":" + betragText(delta) + " ";
    return s;
}

// ---- comparing one total ----------------------------------------------------------------

TEST(VergleicheBetrag, HalberCentIstDieGrenze) {
    // The tolerance is half a cent inclusive: a difference of 0.005 passes and 0.0051 fails. The
    // message rounds both to two places, so 0.0051 shows as 0,01. A NaN on either side always
    // fails. The first argument is the host figure and the second the computed one.
    EXPECT_EQ(fehler(vergleicheBetrag("Netto", 0.005, 0)), "(ok)");
    EXPECT_EQ(fehler(vergleicheBetrag("Netto", 100, 100.005)), "(ok)");
    EXPECT_EQ(fehler(vergleicheBetrag("Netto", 0.0051, 0)), "Summen: Netto: FileMaker 0,01, berechnet 0,00");
    EXPECT_EQ(fehler(vergleicheBetrag("Brutto", 119.01, 119)), "Summen: Brutto: FileMaker 119,01, berechnet 119,00");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fehler(vergleicheBetrag("Steuer", nan, 19)), "Summen: Steuer: FileMaker nan, berechnet 19,00");
    EXPECT_EQ(fehler(vergleicheBetrag("Steuer", 19, nan)), "Summen: Steuer: FileMaker 19,00, berechnet nan");
}

// ---- the totals check through the reader ------------------------------------------------------

struct SummenFall {
    const char* name;
    std::string json;
    // "(gelesen)" means the reader accepted the document; anything else is the expected failure
    // text.
    std::string antwort;
    std::string ausgleich;
};

std::string summen(const char* netto, const char* steuer, const char* brutto, const char* steuer19,
                   const char* steuer7 = "3.5") {
    // Host totals with two groups, 100 at 19 % and 50 at 7 %, mirroring the template lines that
    // the gross-price test replaces by string. The computed tax is 19 + 3.5 = 22.50 and the gross
    // is 172.50.
    return std::string(R"({"netto": )") + netto + R"(, "steuer": )" + steuer + R"(, "brutto": )" + brutto +
           R"(, "steuergruppen": [{"satz": 19, "basis": 100, "steuer": )" + steuer19 +
           R"(}, {"satz": 7, "basis": 50, "steuer": )" + steuer7 + "}]}";
}

TEST(PruefeSummen, ToleranzenUndSteuerausgleich) {
    const std::string v = vorlage();
    // The host tax per group is rounded to cents before comparing. 19.014 → 19.01 is one cent and
    // gets recorded; 19.015 → 19.02 is two cents and fails on the total tax. The net is compared
    // before the tax, so 151/23 reports the net. Missing totals read as 0. A credit note with
    // negative figures records the same +0,01 as the invoice.
    const SummenFall faelle[] = {
        {"stimmt", v, "(gelesen)", ""},
        {"ein Cent mehr Steuer wird uebernommen", mitSummen(v, summen("150", "22.51", "172.51", "19.01")), "(gelesen)",
         "19,00:0,01 "},
        {"ein Cent weniger Steuer wird uebernommen", mitSummen(v, summen("150", "22.49", "172.49", "19", "3.49")),
         "(gelesen)", "7,00:-0,01 "},
        {"gerundet ein Cent", mitSummen(v, summen("150", "22.51", "172.51", "19.014")), "(gelesen)", "19,00:0,01 "},
        {"gerundet zwei Cent", mitSummen(v, summen("150", "22.52", "172.52", "19.015")),
         "Summen: Steuer: FileMaker 22,52, berechnet 22,50", ""},
        {"zwei Cent", mitSummen(v, summen("150", "22.52", "172.52", "19.02")),
         "Summen: Steuer: FileMaker 22,52, berechnet 22,50", ""},
        {"Netto knapp in der Toleranz", mitSummen(v, summen("150.005", "22.5", "172.5", "19")), "(gelesen)", ""},
        {"Netto knapp daneben", mitSummen(v, summen("150.0051", "22.5", "172.5", "19")),
         "Summen: Netto: FileMaker 150,01, berechnet 150,00", ""},
        {"Brutto daneben", mitSummen(v, summen("150", "22.5", "172.51", "19")),
         "Summen: Brutto: FileMaker 172,51, berechnet 172,50", ""},
        {"Netto wird vor Steuer verglichen", mitSummen(v, summen("151", "23", "174", "19")),
         "Summen: Netto: FileMaker 151,00, berechnet 150,00", ""},
        {"ohne summen", mitSummen(v, ""), "Summen: Netto: FileMaker 0,00, berechnet 150,00", ""},
        {"Gutschrift mit negativen Summen",
         mitSummen(geaendert({{R"("art": "rechnung")", R"("art": "gutschrift")"}}),
                   summen("-150", "-22.51", "-172.51", "-19.01")),
         "(gelesen)", "19,00:0,01 "},
    };
    for (const SummenFall& f : faelle) {
        EXPECT_EQ(antwort(f.json), f.antwort) << f.name;
        // The correction is only checked for cases the reader accepts.
        if (f.antwort == "(gelesen)") {
            EXPECT_EQ(ausgleich(gelesen(f.json)), f.ausgleich) << f.name;
        }
    }
}

TEST(PruefeSummen, ZweiGruppenBeimSelbenSatz) {
    // Both groups meet the one host group at 19 %; one pair per rate, the later one wins.
    Beleg b = beleg({posten(100, 19), posten(100, 19, 1, "K")});
    // S and K at 19 % each have tax 19, 38 in total. Both are matched against the single host
    // group at 19 %, and one entry for 19 % results.
    EXPECT_EQ(fehler(pruefeSummen(b, json(R"({"netto": 200, "steuer": 38.01, "brutto": 238.01,
        "steuergruppen": [{"satz": 19, "basis": 200, "steuer": 19.01}]})"))),
              "(ok)");
    EXPECT_EQ(ausgleich(b), "19,00:0,01 ");

    // Two groups at 0 % against one host group at 0 %: nothing to correct.
    Beleg null = beleg({posten(100, 0, 1, "E"), posten(50, 0, 1, "K")});
    // All groups are at 0 %, so no correction is recorded even though the host merges them.
    EXPECT_EQ(fehler(pruefeSummen(null, json(R"({"netto": 150, "steuer": 0, "brutto": 150,
        "steuergruppen": [{"satz": 0, "basis": 150, "steuer": 0}]})"))),
              "(ok)");
    EXPECT_EQ(ausgleich(null), "");
}

// A group at 0 % is never corrected: a host cent there is the totals failure,
// with one 0 % group as with two, while a cent at 19 % beside them is still taken.
TEST(PruefeSummen, NullProzentGruppenOhneAusgleich) {
    struct Fall {
        const char* name;
        std::vector<Posten> zeilen;
        std::string summen;
        std::string antwort;
        std::string ausgleich;
    };
    // A cent at 0 % is never absorbed, whether it is +0.01 or −0.01 or whether one or two 0 %
    // groups exist; it surfaces as the total tax failure. A matching cent at 19 % is still
    // recorded beside the 0 % groups, but a cent moved from 19 % to 0 % fails.
    const Fall faelle[] = {
        {"eine Gruppe zu 0 %", {posten(100, 0, 1, "E")},
         R"({"netto": 100, "steuer": 0.01, "brutto": 100.01, "steuergruppen": [{"satz": 0, "basis": 100, "steuer": 0.01}]})",
         "Summen: Steuer: FileMaker 0,01, berechnet 0,00", ""},
        {"zwei Gruppen zu 0 %", {posten(100, 0, 1, "E"), posten(50, 0, 1, "Z")},
         R"({"netto": 150, "steuer": 0.01, "brutto": 150.01, "steuergruppen": [{"satz": 0, "basis": 150, "steuer": 0.01}]})",
         "Summen: Steuer: FileMaker 0,01, berechnet 0,00", ""},
        {"ein Cent weniger zu 0 %", {posten(100, 0, 1, "E"), posten(50, 0, 1, "Z")},
         R"({"netto": 150, "steuer": -0.01, "brutto": 149.99, "steuergruppen": [{"satz": 0, "basis": 150, "steuer": -0.01}]})",
         "Summen: Steuer: FileMaker 0,01, berechnet 0,00", ""},
        {"19 % daneben wird ausgeglichen", {posten(100, 19), posten(100, 0, 1, "E"), posten(50, 0, 1, "Z")},
         R"({"netto": 250, "steuer": 19.01, "brutto": 269.01, "steuergruppen": [{"satz": 19, "basis": 100, "steuer": 19.01}, {"satz": 0, "basis": 150, "steuer": 0}]})",
         "(ok)", "19,00:0,01 "},
        {"der Cent bei 0 % statt bei 19 %", {posten(100, 19), posten(100, 0, 1, "E")},
         R"({"netto": 200, "steuer": 19.01, "brutto": 219.01, "steuergruppen": [{"satz": 19, "basis": 100, "steuer": 19}, {"satz": 0, "basis": 100, "steuer": 0.01}]})",
         "Summen: Steuer: FileMaker 19,01, berechnet 19,00", ""},
    };
    for (const Fall& f : faelle) {
        // Each case builds a fresh Beleg, because pruefeSummen writes its corrections into
        // b.steuerAusgleich.
        Beleg b = beleg(f.zeilen);
        EXPECT_EQ(fehler(pruefeSummen(b, json(f.summen))), f.antwort) << f.name;
        EXPECT_EQ(ausgleich(b), f.ausgleich) << f.name;
    }
}

// ---- gross prices: net per rate -------------------------------------------------------------------

TEST(PasseNettoAn, CentsAufDieGroessteZeile) {
    struct Fall {
        const char* name;
        std::vector<Steuervorgabe> vorgaben;
        std::string ergebnis;  // the failure, or the nets and unit prices after the reconciliation
    };
    // The two lines sum to 84.03. Each line allows one cent, but all cents go to the largest line:
    // 84.05 gives 50.44, unit 25.22, while 33.61 stays. Three cents fail. A negative basis counts
    // like a positive one, and a basis of 0 or a rate without lines is skipped. A rate within
    // 0.001 counts as 19; outside it nothing is matched and nothing fails.
    const Fall faelle[] = {
        {"gleich", {{19, 84.03, 0}}, "50,42/25,21 33,61/33,61"},
        {"ein Cent", {{19, 84.04, 0}}, "50,43/25,21 33,61/33,61"},
        {"zwei Cent bei zwei Zeilen", {{19, 84.05, 0}}, "50,44/25,22 33,61/33,61"},
        {"ein Cent weniger", {{19, 84.02, 0}}, "50,41/25,20 33,61/33,61"},
        {"drei Cent bei zwei Zeilen", {{19, 84.06, 0}},
         "Summen: Netto bei 19,00 %: FileMaker 84,06, aus den Zeilen 84,03"},
        {"sieben Cent", {{19, 84.10, 0}}, "Summen: Netto bei 19,00 %: FileMaker 84,10, aus den Zeilen 84,03"},
        {"Gutschrift mit negativer Basis", {{19, -84.04, 0}}, "50,43/25,21 33,61/33,61"},
        {"Basis 0 zaehlt nicht", {{19, 0, 0}}, "50,42/25,21 33,61/33,61"},
        {"Satz ohne Zeilen", {{7, 99, 0}}, "50,42/25,21 33,61/33,61"},
        {"Satz innerhalb von 0,001", {{19.0009, 84.04, 0}}, "50,43/25,21 33,61/33,61"},
        {"Satz ausserhalb von 0,001", {{19.0011, 84.10, 0}}, "50,42/25,21 33,61/33,61"},
        {"Satz wird mit zwei Stellen genannt", {{19.0004, 90, 0}},
         "Summen: Netto bei 19,00 %: FileMaker 90,00, aus den Zeilen 84,03"},
    };
    for (const Fall& f : faelle) {
        // A fresh Beleg per case, because passeNettoAn changes nets and unit prices in place.
        Beleg b = beleg({posten(50.42, 19, 2), posten(33.61, 19)});
        const auto ergebnis = passeNettoAn(b, f.vorgaben);
        std::string s;
        if (ergebnis) {
            s = ergebnis->description();
        } else {
            for (const Posten& p : b.positionen)
                s += (s.empty() ? "" : " ") + betragText(p.netto) + "/" + betragText(p.einzelpreis);
        }
        EXPECT_EQ(s, f.ergebnis) << f.name;
    }

    // One cent per line: with a single line, two cents are too many.
    Beleg eine = beleg({posten(10, 19)});
    // 10.01 is one cent over 10 and is taken. The second call then sees 10.01 as the line total,
    // so 10.03 is two cents over one line and fails.
    EXPECT_EQ(fehler(passeNettoAn(eine, {{19, 10.01, 0}})), "(ok)");
    EXPECT_EQ(eine.positionen[0].netto, 10.01);
    EXPECT_EQ(fehler(passeNettoAn(eine, {{19, 10.03, 0}})),
              "Summen: Netto bei 19,00 %: FileMaker 10,03, aus den Zeilen 10,01");

    // Equal amounts: the first line takes the cent; a quantity of 0 gives unit price 0.
    Beleg gleich = beleg({posten(40, 19), posten(40, 19)});
    // Quantity 0 gives unit price 0 rather than a division. Between two equal nets, the first line
    // takes the cent.
    gleich.positionen[0].menge = 0;
    EXPECT_EQ(fehler(passeNettoAn(gleich, {{19, 80.01, 0}})), "(ok)");
    EXPECT_EQ(gleich.positionen[0].netto, 40.01);
    EXPECT_EQ(gleich.positionen[0].einzelpreis, 0);
    EXPECT_EQ(gleich.positionen[1].netto, 40);
}

TEST(PasseNettoAn, BruttopreiseImBeleg) {
    // 60.00 and 40.00 gross at 19 % give the nets 50.42 and 33.61; the host says 84.04.
    const std::string brutto = mitSummen(
        geaendert({{R"("ueberweisung")", R"("ueberweisung", "preise": "Brutto")"},
                   {R"("gesamt": 100, "steuersatz": 19)", R"("gesamt": 60, "steuersatz": 19)"},
                   {R"("gesamt": 50, "steuersatz": 7)", R"("gesamt": 40, "steuersatz": 19)"}}),
        R"({"netto": 84.04, "steuer": 15.97, "brutto": 100.01,
            "steuergruppen": [{"satz": 19, "basis": 84.04, "steuer": 15.97}]})");
    const Beleg b = gelesen(brutto);
    ASSERT_EQ(b.positionen.size(), 2u);
    EXPECT_EQ(b.positionen[0].netto, 50.43);
    EXPECT_DOUBLE_EQ(b.positionen[0].einzelpreis, 25.215);
    EXPECT_EQ(b.positionen[1].netto, 33.61);

    // Only gross prices are reconciled: the same figures with net prices fail on the net total.
    std::string netto = brutto;
    // Removing the gross marker makes the same amounts net, so the lines total 100 against the
    // host's 84.04.
    netto.replace(netto.find(R"(, "preise": "Brutto")"), std::string(R"(, "preise": "Brutto")").size(), "");
    EXPECT_EQ(antwort(netto), "Summen: Netto: FileMaker 84,04, berechnet 100,00");
}

// ---- spreading allowances and charges without a rate -----------------------------------------------

struct Verteilung {
    const char* name;
    std::vector<Posten> positionen;
    std::vector<Zusatz::Betrag> nachlaesse;
    std::vector<Zusatz::Betrag> zuschlaege;
    std::string summen;
    // The host totals as JSON, and either "allowances | charges" as text or the failure.
    std::string erwartet;  // allowances | charges, or the failure
};

TEST(VerteileNachlaesse, AnteileUndAnpassung) {
    const std::vector<Posten> zweiSaetze{posten(100, 19), posten(50, 7)};
    const std::string ohneGruppen = "{}";
    // Plain split: 10 over 100 and 50 gives 6.67/3.33. Host bases move a cent when the deviations
    // cancel: 100 − 93.34 = 6.66 and 50 − 46.66 = 3.34. A rated allowance stays first and is
    // counted: 100 − 5 − 6.66 = 88.34. Over one entry, three cents are too many. Two entries allow
    // two cents, and the first takes both (6.65/3.35). Deviations that do not cancel, a piece that
    // would turn negative, or two groups sharing a host rate all leave the rounded split.
    const Verteilung faelle[] = {
        {"ohne summen bleibt die Rundung", zweiSaetze, {betrag(10, "Pauschal")}, {}, ohneGruppen,
         "S 19,00 6,67 Pauschal; S 7,00 3,33 Pauschal | "},
        {"der Cent folgt den Gruppen des Hosts", zweiSaetze, {betrag(10, "Pauschal")}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 93.34}, {"satz": 7, "basis": 46.66}]})",
         "S 19,00 6,66 Pauschal; S 7,00 3,34 Pauschal | "},
        {"Zuschlag andersherum", zweiSaetze, {}, {betrag(10, "Fracht")},
         R"({"steuergruppen": [{"satz": 19, "basis": 106.66}, {"satz": 7, "basis": 53.34}]})",
         " | S 19,00 6,66 Fracht; S 7,00 3,34 Fracht"},
        {"Nachlass mit Satz zaehlt mit und bleibt vorn", zweiSaetze,
         {betrag(10, "Pauschal"), betrag(5, "Treue", 19)}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 88.34}, {"satz": 7, "basis": 46.66}]})",
         " 19,00 5,00 Treue; S 19,00 6,66 Pauschal; S 7,00 3,34 Pauschal | "},
        {"drei Cent sind fuer einen Eintrag zu viel", zweiSaetze, {betrag(10, "Pauschal")}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 93.30}, {"satz": 7, "basis": 46.70}]})",
         "S 19,00 6,67 Pauschal; S 7,00 3,33 Pauschal | "},
        {"zwei Eintraege erlauben zwei Cent, nur der erste aendert sich", zweiSaetze,
         {betrag(10, "Erster"), betrag(10, "Zweiter")}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 86.68}, {"satz": 7, "basis": 43.32}]})",
         "S 19,00 6,65 Erster; S 7,00 3,35 Erster; S 19,00 6,67 Zweiter; S 7,00 3,33 Zweiter | "},
        {"Abweichungen, die sich nicht aufheben, aendern nichts", zweiSaetze, {betrag(10, "Pauschal")}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 93.34}, {"satz": 7, "basis": 46.67}]})",
         "S 19,00 6,67 Pauschal; S 7,00 3,33 Pauschal | "},
        {"ein negativer Anteil verwirft die Anpassung", zweiSaetze, {betrag(0.01, "Cent")}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 99.98}, {"satz": 7, "basis": 50.01}]})",
         "S 19,00 0,01 Cent | "},
        // Fitting S and K at 19 % would cancel the cent at 7 %; they share the host's group and stay.
        {"zwei Gruppen beim selben Satz werden nicht angepasst",
         {posten(100, 19), posten(100, 19, 1, "K"), posten(100, 7)}, {betrag(10, "Pauschal")}, {},
         R"({"steuergruppen": [{"satz": 19, "basis": 96.67}, {"satz": 7, "basis": 96.66}]})",
         "S 19,00 3,34 Pauschal; K 19,00 3,33 Pauschal; S 7,00 3,33 Pauschal | "},
        {"eine Gruppe nimmt alles", {posten(80, 19), posten(20, 19)}, {betrag(10, "Pauschal")}, {betrag(3, "Fracht")},
         ohneGruppen, "S 19,00 10,00 Pauschal | S 19,00 3,00 Fracht"},
        {"ein Nachlass von 0 gibt ein Stueck von 0", zweiSaetze, {betrag(0, "Hinweis")}, {}, ohneGruppen,
         "S 19,00 0,00 Hinweis | "},
        {"Gruppen ohne Netto zaehlen nicht", {posten(100, 19), posten(0, 7)}, {betrag(10, "Pauschal")}, {}, ohneGruppen,
         "S 19,00 10,00 Pauschal | "},
        {"ohne Positionen", {}, {betrag(10, "Pauschal")}, {}, ohneGruppen,
         "JSON: Nachlass/Zuschlag ohne Steuersatz: es gibt keine Positionen, auf die er verteilt werden kann"},
        {"Netto hebt sich auf", {posten(100, 19), posten(-100, 7)}, {}, {betrag(1, "Fracht")}, ohneGruppen,
         "JSON: Nachlass/Zuschlag ohne Steuersatz: es gibt keine Positionen, auf die er verteilt werden kann"},
        {"alle mit Satz: nichts geschieht", {}, {betrag(10, "Treue", 19)}, {}, ohneGruppen, " 19,00 10,00 Treue | "},
    };
    for (const Verteilung& f : faelle) {
        Beleg b = beleg(f.positionen);
        b.zusatz.nachlaesse = f.nachlaesse;
        b.zusatz.zuschlaege = f.zuschlaege;
        // The host totals come in as JSON; entries marked ohneSatz are replaced in b.zusatz by
        // their per-group pieces, and a failure leaves the lists to be ignored here.
        const auto ergebnis = verteileNachlaesse(b, json(f.summen));
        const std::string s =
            ergebnis ? ergebnis->description() : text(b.zusatz.nachlaesse) + " | " + text(b.zusatz.zuschlaege);
        EXPECT_EQ(s, f.erwartet) << f.name;
    }
}

TEST(VerteileNachlaesse, KleinunternehmerVerteiltAufE) {
    Beleg b = beleg({posten(100, 19), posten(50, 7)});
    b.settings.kleinunternehmer = true;
    b.zusatz.nachlaesse = {betrag(10, "Pauschal")};
    // With the small-business flag there is one E group at 0 %, so the whole 10 becomes a single
    // piece.
    EXPECT_EQ(fehler(verteileNachlaesse(b, json("{}"))), "(ok)");
    EXPECT_EQ(text(b.zusatz.nachlaesse), "E 0,00 10,00 Pauschal");
}

TEST(VerteileNachlaesse, StueckeErgebenGenauDenBetrag) {
    const double betraege[] = {0.01, 0.05, 0.99, 10, 33.33, 99.99, 1234.57, 0.005};
    for (double a : betraege) {
        // Rates 19, 7, 0 and 16, with a 0 % line of only 0.03. For each amount, both lists must
        // come out as two-place pieces, none still marked ohneSatz, summing to the amount rounded
        // to two places.
        Beleg b = beleg({posten(100, 19), posten(50, 7), posten(0.03, 0), posten(33.33, 16)});
        b.zusatz.nachlaesse = {betrag(a, "Pauschal")};
        b.zusatz.zuschlaege = {betrag(a, "Fracht")};
        ASSERT_EQ(fehler(verteileNachlaesse(b, json("{}"))), "(ok)");
        for (const auto* liste : {&b.zusatz.nachlaesse, &b.zusatz.zuschlaege}) {
            double summe = 0;
            for (const Zusatz::Betrag& s : *liste) {
                EXPECT_FALSE(s.ohneSatz);
                EXPECT_EQ(s.betrag, runde(s.betrag, 2)) << a;
                summe += s.betrag;
            }
            EXPECT_NEAR(summe, runde(a, 2), 1e-9) << a;
        }
    }
}

TEST(BetraegeNachAnteilen, StueckeJeGruppeUndArt) {
    std::vector<SteuerGruppe> gruppen(3);
    gruppen[0].satz = 19;
    gruppen[0].kategorie = "S";
    gruppen[1].satz = 7;
    gruppen[1].kategorie = "S";
    gruppen[2].satz = 0;
    gruppen[2].kategorie = "K";
    // Each entry carries its amount, a flag and one share per group. The call's last argument
    // selects entries by that flag, so false takes A and C and true takes only B. A's 6 and 4
    // become pieces, while its share of 0.0001 gives none; C has no share above 0.0001 and lands
    // whole on the first group.
    const std::vector<Eintrag> eintraege{
        {betrag(10, "A"), false, {6, 0.0001, 4}},
        {betrag(5, "B"), true, {5, 0, 0}},
        {betrag(2, "C"), false, {-1, 0.0001, 0}},  // no share above 0.0001: one piece with everything
    };
    EXPECT_EQ(text(betraegeNachAnteilen(eintraege, gruppen, false)),
              "S 19,00 6,00 A; K 0,00 4,00 A; S 19,00 2,00 C");
    EXPECT_EQ(text(betraegeNachAnteilen(eintraege, gruppen, true)), "S 19,00 5,00 B");
}

TEST(VerteileNachlaesse, ImBelegVorDerSummenpruefung) {
    const std::string json = mitSummen(
        geaendert({kopf(R"("nachlaesse": [{"betrag": 15, "grund": "Sonderrabatt"}])")}),
        R"({"netto": 135, "steuer": 20.25, "brutto": 155.25,
            "steuergruppen": [{"satz": 19, "basis": 90, "steuer": 17.1}, {"satz": 7, "basis": 45, "steuer": 3.15}]})");
    const Beleg b = gelesen(json);
    EXPECT_EQ(text(b.zusatz.nachlaesse), "S 19,00 10,00 Sonderrabatt; S 7,00 5,00 Sonderrabatt");
    EXPECT_TRUE(b.steuerAusgleich.empty());
    // Without positions nothing can be spread; the reader stops before the totals.
    EXPECT_EQ(antwort(geaendert({kopf(R"("nachlaesse": [{"betrag": 15, "grund": "Sonderrabatt"}])"),
                                 {R"("positionen": [)", R"("positionen": [], "alt": [)"}})),
              "JSON: Nachlass/Zuschlag ohne Steuersatz: es gibt keine Positionen, auf die er verteilt werden kann");
}

}  // namespace
}  // namespace velk
