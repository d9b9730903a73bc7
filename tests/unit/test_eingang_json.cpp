// The summary JSON and the invoice JSON of an incoming invoice, from records
// built by hand: every member that converts, folds or renames something, and
// the promise of "beleg" that the creating side reads it again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "beleg.h"
#include "eingang.h"
#include "json.h"
#include "zugferd.h"

namespace velk {
namespace {

// The summary is parsed back so the tests inspect members instead of text. On a parse failure the
// failure is recorded and a default value is returned, so the lookups that follow yield null
// instead of crashing.
JsonWert summary(const MVERechnung& r, bool ausPdf = false) {
    auto w = liesJson(uebersichtJson(r, ausPdf));
    EXPECT_TRUE(w.has_value());
    return w ? *w : JsonWert();
}

// belegJson builds the output tree, schreibeJson writes it, and the text is parsed again, so the
// tests check what the serializer really emits.
JsonWert beleg(const MVERechnung& r) {
    auto w = liesJson(schreibeJson(belegJson(r)));
    EXPECT_TRUE(w.has_value());
    return w ? *w : JsonWert();
}

// The member at a path of keys and array indexes ("positionen.0.gesamtCent"),
// or null when there is none.
const JsonWert& bei(const JsonWert& w, const std::string& pfad) {
    // A static null value, so a missing path can be returned by reference without dangling.
    static const JsonWert nichts;
    const JsonWert* k = &w;
    std::size_t pos = 0;
    // Each pass takes one dot-separated segment. When find finds no dot, min clamps to the end,
    // and pos = ende + 1 then passes the size, ending the loop. "positionen.0.gesamtCent" takes
    // "positionen", then index 0, then "gesamtCent".
    while (pos <= pfad.size()) {
        const auto ende = std::min(pfad.find('.', pos), pfad.size());
        const std::string teil = pfad.substr(pos, ende - pos);
        // Inside an array the segment must be an index: stoul throws on a non-numeric segment, and
        // an index past the end gives null.
        if (k->art() == JsonWert::Art::feld) {
            const auto i = std::stoul(teil);
            if (i >= k->feld().size()) return nichts;
            k = &k->feld()[i];
        } else {
            k = k->finde(teil);
            if (!k) return nichts;
        }
        pos = ende + 1;
    }
    return *k;
}

// A member present with a JSON null counts as absent too.
bool hat(const JsonWert& w, const std::string& pfad) { return !bei(w, pfad).istNull(); }
std::string text(const JsonWert& w, const std::string& pfad) { return bei(w, pfad).text(); }
// The type is checked as well, so a number written as text fails even if its digits match.
double zahl(const JsonWert& w, const std::string& pfad) {
    const auto& z = bei(w, pfad);
    EXPECT_EQ(z.art(), JsonWert::Art::zahl) << pfad;
    return z.zahl();
}

// Builds a VAT entry; every part left out stays empty.
MVESteuer steuer(std::optional<double> satz, std::optional<double> basis = std::nullopt,
                 std::optional<double> betrag = std::nullopt, std::optional<std::string> kategorie = std::nullopt) {
    MVESteuer s;
    s.satz = satz;
    s.basis = basis;
    s.betrag = betrag;
    s.kategorie = std::move(kategorie);
    return s;
}

// zuschlag true is a charge and false an allowance; the summary files them under "zuschlaege" and
// "nachlaesse".
MVEZuAbschlag zuAb(bool zuschlag, std::optional<double> betrag, std::optional<std::string> grund = std::nullopt,
                   std::optional<std::string> code = std::nullopt) {
    MVEZuAbschlag z;
    z.zuschlag = zuschlag;
    z.betrag = betrag;
    z.grund = std::move(grund);
    z.grundCode = std::move(code);
    return z;
}

// ausPdf decides "ZUGFeRD" against "XRechnung". Type code 381 sets gutschrift; 384 and a missing
// code leave it false but present, and typCode is only written when BT-3 exists. vollwertig holds
// until BT-24 names the BASICWL profile.
TEST(Uebersicht, HerkunftSyntaxUndArt) {
    MVERechnung r;
    r.felder = {{"BT-1", "R-1"}, {"BT-3", "381"}};
    auto w = summary(r, true);
    EXPECT_EQ(text(w, "format"), "ZUGFeRD");
    EXPECT_EQ(text(w, "syntax"), "CII");
    EXPECT_TRUE(bei(w, "gutschrift").wahrheit());
    r.syntax = Syntax::ubl;
    r.felder["BT-3"] = "384";
    w = summary(r, false);
    EXPECT_EQ(text(w, "format"), "XRechnung");
    EXPECT_EQ(text(w, "syntax"), "UBL");
    EXPECT_EQ(bei(w, "gutschrift").art(), JsonWert::Art::wahrheit);
    EXPECT_FALSE(bei(w, "gutschrift").wahrheit());
    EXPECT_EQ(text(w, "typCode"), "384");
    r.felder.erase("BT-3");
    w = summary(r);
    EXPECT_FALSE(bei(w, "gutschrift").wahrheit());
    EXPECT_FALSE(hat(w, "typCode"));
    // Members that are always there, even for a record with almost nothing.
    for (const char* k : {"steuersaetze", "steuersaetzeText", "lieferant", "kaeufer", "kundennummern", "positionen",
                          "nachlaesse", "zuschlaege", "beleg", "rechenfehler", "vollwertig"})
        EXPECT_TRUE(hat(w, k)) << k;
    EXPECT_TRUE(bei(w, "vollwertig").wahrheit());
    r.felder["BT-24"] = "urn:factur-x.eu:1p0:BASICWL";
    EXPECT_FALSE(bei(summary(r), "vollwertig").wahrheit());
}

// Amounts must use a dot; surrounding blanks are trimmed. The double product decides the cents:
// 1.005 is held just below itself, so its product with 100 stays below 100.5, giving 100. The
// product of 2.675 lands on 267.5 and rounds away from zero to 268. 0.005 gives 0.5, hence 1.
TEST(Uebersicht, BetraegeInCent) {
    struct Fall {
        const char* text;
        std::optional<std::int64_t> cent;
    };
    const Fall faelle[] = {
        {"100.00", 10000}, {"100,00", std::nullopt}, {"-5.5", -550}, {" 12.34 ", 1234},
        // No decimal correction before rounding: the double decides.
        {"1.005", 100},    {"2.675", 268},          {"0.005", 1},   {"-0.005", -1},
    };
    for (const auto& f : faelle) {
        MVERechnung r;
        r.felder = {{"BT-1", "1"}, {"BT-109", f.text}};
        const auto w = summary(r);
        if (f.cent) {
            ASSERT_TRUE(hat(w, "nettoCent")) << f.text;
            EXPECT_EQ(static_cast<std::int64_t>(zahl(w, "nettoCent")), *f.cent) << f.text;
        } else {
            EXPECT_FALSE(hat(w, "nettoCent")) << f.text;
        }
    }
    // Beyond the range the nearest bound, written exactly.
    MVERechnung r;
    // Both values exceed the int64 range. The raw text is searched, because parsing it into a
    // double would lose the exact digits of the bounds.
    r.felder = {{"BT-112", "1e30"}, {"BT-109", "-1e30"}};
    const std::string json = uebersichtJson(r, false);
    EXPECT_NE(json.find("\"bruttoCent\":9223372036854775807"), std::string::npos);
    EXPECT_NE(json.find("\"nettoCent\":-9223372036854775808"), std::string::npos);
}

// Halves round away from zero, NaN gives 0, and values past the range clamp to the int64 bounds.
TEST(Uebersicht, Skalierung) {
    EXPECT_EQ(skaliert(2.5, 1), 3);
    EXPECT_EQ(skaliert(-2.5, 1), -3);
    EXPECT_EQ(skaliert(std::nan(""), 100), 0);
    EXPECT_EQ(skaliert(-1e300, 100), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(skaliert(1.2345, 10000), 12345);
}

// Several distinct rates give no single rate member. The text lists each rate once, ascending here
// (7 before 19), while the array keeps every entry in input order. 50.005 gives 5001 cents.
// Missing basis or category is left out.
TEST(Uebersicht, Steuersaetze) {
    MVERechnung r;
    r.felder = {{"BT-1", "1"}};
    r.steuern = {steuer(19, 100, 19, "S"), steuer(7, 50.005, 3.5, "S"), steuer(19)};
    auto w = summary(r);
    EXPECT_FALSE(hat(w, "steuersatzHundertstel"));
    EXPECT_EQ(text(w, "steuersaetzeText"), "7 %, 19 %");
    ASSERT_EQ(bei(w, "steuersaetze").feld().size(), 3u);
    EXPECT_EQ(zahl(w, "steuersaetze.0.satzHundertstel"), 1900);
    EXPECT_EQ(zahl(w, "steuersaetze.0.basisCent"), 10000);
    EXPECT_EQ(zahl(w, "steuersaetze.0.steuerCent"), 1900);
    EXPECT_EQ(text(w, "steuersaetze.0.kategorie"), "S");
    EXPECT_EQ(zahl(w, "steuersaetze.1.basisCent"), 5001);
    EXPECT_FALSE(hat(w, "steuersaetze.2.basisCent"));
    EXPECT_FALSE(hat(w, "steuersaetze.2.kategorie"));

    // A single rate of 0 is still written, as 0, not left out.
    r.steuern = {steuer(0, 10, 0, "E")};
    w = summary(r);
    EXPECT_EQ(zahl(w, "steuersatzHundertstel"), 0);
    EXPECT_EQ(text(w, "steuersaetzeText"), "0 %");

    // Repeated equal rates count as one, so two 5.5 entries still give a single rate of 550.
    r.steuern = {steuer(5.5), steuer(5.5), steuer(16)};
    EXPECT_EQ(text(summary(r), "steuersaetzeText"), "5,50 %, 16 %");
    r.steuern = {steuer(5.5), steuer(5.5)};
    EXPECT_EQ(zahl(summary(r), "steuersatzHundertstel"), 550);

    // With no rate at all the text member is still there, as an empty string.
    r.steuern = {steuer(std::nullopt, 100, 0)};
    w = summary(r);
    EXPECT_FALSE(hat(w, "steuersatzHundertstel"));
    EXPECT_EQ(bei(w, "steuersaetzeText").art(), JsonWert::Art::text);
    EXPECT_EQ(text(w, "steuersaetzeText"), "");
}

// Whole numbers get no decimals; others get two with a comma. The exact binary halves 0.125 and
// 0.375 go to the even hundredth: "0,12" and "0,38".
TEST(Uebersicht, ZahlMitKomma) {
    EXPECT_EQ(zahlMitKomma(19), "19 %");
    EXPECT_EQ(zahlMitKomma(5.5), "5,50 %");
    EXPECT_EQ(zahlMitKomma(0.125), "0,12 %");
    EXPECT_EQ(zahlMitKomma(0.375), "0,38 %");
    EXPECT_EQ(zahlMitKomma(-2.5), "-2,50 %");
    EXPECT_EQ(zahlMitKomma(0), "0 %");
}

// Days from BT-2 to BT-9. A due date before the invoice date, an impossible date, a compact or
// one-digit-month form gives nothing. A time suffix after the date is ignored: 31 January to 1
// March 2024 is 30 days across the leap day. The summary writes a number, the invoice JSON a text.
TEST(Uebersicht, Zahlungsziel) {
    struct Fall {
        const char* datum;
        const char* faellig;
        std::optional<int> tage;
    };
    const Fall faelle[] = {
        {"2024-03-01", "2024-03-31", 30},
        {"2024-03-01", "2024-03-01", 0},
        {"2024-03-01", "2024-02-29", std::nullopt},
        {"2024-01-31", "2024-02-30", std::nullopt},
        {"2024-01-31", "2024-03-01T12:00:00+01:00", 30},
        {"2023-12-31", "2024-01-01", 1},
        {"20240301", "2024-03-31", std::nullopt},
        {"2024-03-01", "2024-3-31", std::nullopt},
    };
    for (const auto& f : faelle) {
        MVERechnung r;
        r.felder = {{"BT-1", "1"}, {"BT-2", f.datum}, {"BT-9", f.faellig}};
        const auto w = summary(r);
        const auto b = beleg(r);
        if (f.tage) {
            EXPECT_EQ(zahl(w, "zahlungszielTage"), *f.tage) << f.faellig;
            EXPECT_EQ(text(b, "rechnung.zahlungszielTage"), std::to_string(*f.tage)) << f.faellig;
        } else {
            EXPECT_FALSE(hat(w, "zahlungszielTage")) << f.faellig;
            EXPECT_FALSE(hat(b, "rechnung.zahlungszielTage")) << f.faellig;
        }
    }
    // tagNummer counts days from 1970-01-01 and takes only ten ASCII characters in the dashed
    // form, so a short day or full-width digits fail.
    EXPECT_EQ(tagNummer("1970-01-01"), 0);
    EXPECT_EQ(tagNummer("1970-01-0"), std::nullopt);
    EXPECT_EQ(tagNummer("１９７０-01-01"), std::nullopt);
}

// ustId is only trimmed, while ustIdKompakt is upper-cased and drops blanks, dots and hyphens. The
// supplier object holds exactly the 13 members set here and nothing else.
TEST(Uebersicht, LieferantUndKaeufer) {
    MVERechnung r;
    r.felder = {{"BT-1", "1"},           {"BT-27", "Lieferant GmbH"}, {"BT-31", " de 123.456-789 "},
                {"BT-32", "201/113/40209"}, {"BT-29", "L-1"},          {"BT-35", "Weg 1"},
                {"BT-38", "12345"},       {"BT-37", "Ort"},            {"BT-40", "DE"},
                {"BT-84", "DE02120300000000202051"}, {"BT-86", "BYLADEM1001"}, {"BT-43", "a@b.de"},
                {"BT-42", "0123"},        {"BT-44", "Käufer AG"},      {"BT-46", "K-7"},
                {"BT-10", "04011000-12345-34"}};
    const auto w = summary(r);
    const struct {
        const char* pfad;
        const char* wert;
    } erwartet[] = {
        {"lieferant.name", "Lieferant GmbH"}, {"lieferant.ustId", "de 123.456-789"},
        {"lieferant.ustIdKompakt", "DE123456789"}, {"lieferant.steuernummer", "201/113/40209"},
        {"lieferant.kennung", "L-1"}, {"lieferant.strasse", "Weg 1"}, {"lieferant.plz", "12345"},
        {"lieferant.ort", "Ort"}, {"lieferant.land", "DE"}, {"lieferant.iban", "DE02120300000000202051"},
        {"lieferant.bic", "BYLADEM1001"}, {"lieferant.email", "a@b.de"}, {"lieferant.telefon", "0123"},
        {"kaeufer.name", "Käufer AG"}, {"kaeufer.kennung", "K-7"}, {"kaeufer.referenz", "04011000-12345-34"},
    };
    for (const auto& e : erwartet) EXPECT_EQ(text(w, e.pfad), e.wert) << e.pfad;
    EXPECT_EQ(bei(w, "lieferant").objekt().size(), 13u);
    // Separators alone leave nothing. ß upper-cases to "SS", and an em space is removed like any
    // other blank.
    EXPECT_EQ(ustIdNormalform("  \u00a0-. "), "");
    EXPECT_EQ(ustIdNormalform("straße\u2003nr"), "STRASSENR");
}

// Codes match regardless of letter case; an unknown code comes back unchanged, in its own case.
TEST(Uebersicht, Einheiten) {
    const std::pair<const char*, const char*> faelle[] = {
        {"C62", "Stk."}, {"h87", "Stk."}, {"XPP", "Stk."}, {"xpk", "Pck."}, {"SET", "Set"}, {"PR", "Paar"},
        {"LS", "pauschal"}, {"HUR", "Std."}, {"MIN", "Min."}, {"DAY", "Tag"}, {"WEE", "Woche"},
        {"MON", "Monat"}, {"ANN", "Jahr"}, {"KGM", "kg"}, {"GRM", "g"}, {"TNE", "t"}, {"MTR", "m"},
        {"KMT", "km"}, {"MTK", "m\u00b2"}, {"MTQ", "m\u00b3"}, {"ltr", "l"}, {"abc", "abc"}, {"Xyz", "Xyz"},
    };
    for (const auto& [code, wort] : faelle) EXPECT_EQ(einheitText(code), wort) << code;
}

// Quantity and price are in ten-thousandths, so the price 1.23456 rounds to 12346. The allowances
// add up to 5.00 + 2.50 = 750 cents. Their reasons are joined with "; ". The code comes from the
// first, and the percent of 10 from the second, the only one that has it. An empty position stays
// in the list as an empty object.
TEST(Uebersicht, PositionMitNachlaessen) {
    MVERechnung r;
    r.felder = {{"BT-1", "1"}};
    MVEPosition p;
    p.felder = {{"BT-126", "1"},     {"BT-153", "Schrauben"}, {"BT-154", "verzinkt"}, {"BT-155", "A-1"},
                {"BT-130", "h87"},    {"BT-151", "S"},         {"BT-129", "2.5"},      {"BT-146", "1.23456"},
                {"BT-131", "3.09"},   {"BT-152", "19"},        {"BT-127", "eilig"}};
    p.zuAbschlaege = {zuAb(false, 5.00, "Treue", "95"), zuAb(false, 2.50, "Menge"), zuAb(true, std::nullopt)};
    p.zuAbschlaege[1].prozent = 10;
    r.positionen = {p, MVEPosition{}};
    const auto w = summary(r);
    EXPECT_EQ(text(w, "positionen.0.nr"), "1");
    EXPECT_EQ(text(w, "positionen.0.bezeichnung"), "Schrauben");
    EXPECT_EQ(text(w, "positionen.0.beschreibung"), "verzinkt");
    EXPECT_EQ(text(w, "positionen.0.artikelnummer"), "A-1");
    EXPECT_EQ(text(w, "positionen.0.einheit"), "h87");
    EXPECT_EQ(text(w, "positionen.0.einheitText"), "Stk.");
    EXPECT_EQ(text(w, "positionen.0.kategorie"), "S");
    EXPECT_EQ(zahl(w, "positionen.0.mengeZehntausendstel"), 25000);
    EXPECT_EQ(zahl(w, "positionen.0.einzelpreisZehntausendstel"), 12346);
    EXPECT_EQ(zahl(w, "positionen.0.gesamtCent"), 309);
    EXPECT_EQ(zahl(w, "positionen.0.steuersatzHundertstel"), 1900);
    EXPECT_EQ(text(w, "positionen.0.notiz"), "eilig");
    EXPECT_EQ(zahl(w, "positionen.0.nachlassCent"), 750);
    EXPECT_EQ(text(w, "positionen.0.nachlassGrund"), "Treue; Menge");
    EXPECT_EQ(text(w, "positionen.0.nachlassCode"), "95");
    EXPECT_EQ(zahl(w, "positionen.0.nachlassProzentHundertstel"), 1000);
    // A charge without any amount still tells that there is one.
    EXPECT_EQ(zahl(w, "positionen.0.zuschlagCent"), 0);
    EXPECT_FALSE(hat(w, "positionen.0.zuschlagGrund"));
    EXPECT_FALSE(hat(w, "positionen.0.zuschlagCode"));
    EXPECT_FALSE(hat(w, "positionen.0.zuschlagProzentHundertstel"));
    ASSERT_EQ(bei(w, "positionen").feld().size(), 2u);
    EXPECT_TRUE(bei(w, "positionen.1").objekt().empty());
}

// Charges and allowances are split into two arrays. The allowance without an amount is still
// listed, as an empty object, so the array has two entries.
TEST(Uebersicht, DokumentNachlaesseUndZuschlaege) {
    MVERechnung r;
    r.felder = {{"BT-1", "1"}};
    MVEZuAbschlag n = zuAb(false, 10, "Rabatt", "95");
    n.basis = 400;
    n.prozent = 2.5;
    n.satz = 19;
    n.kategorie = "S";
    r.zuAbschlaege = {zuAb(true, 4.5, "Fracht"), n, zuAb(false, std::nullopt)};
    const auto w = summary(r);
    ASSERT_EQ(bei(w, "nachlaesse").feld().size(), 2u);
    ASSERT_EQ(bei(w, "zuschlaege").feld().size(), 1u);
    EXPECT_EQ(zahl(w, "nachlaesse.0.betragCent"), 1000);
    EXPECT_EQ(zahl(w, "nachlaesse.0.basisCent"), 40000);
    EXPECT_EQ(zahl(w, "nachlaesse.0.prozentHundertstel"), 250);
    EXPECT_EQ(zahl(w, "nachlaesse.0.satzHundertstel"), 1900);
    EXPECT_EQ(text(w, "nachlaesse.0.kategorie"), "S");
    EXPECT_EQ(text(w, "nachlaesse.0.grund"), "Rabatt");
    EXPECT_EQ(text(w, "nachlaesse.0.code"), "95");
    EXPECT_TRUE(bei(w, "nachlaesse.1").objekt().empty());
    EXPECT_EQ(zahl(w, "zuschlaege.0.betragCent"), 450);
    EXPECT_EQ(text(w, "zuschlaege.0.grund"), "Fracht");
}

// The machine form #SKONTO#TAGE=..#PROZENT=..# is found inside other text. Free text works when
// the percent comes before "Skonto", with a comma or a dot decimal; days are optional. "Skonto 2
// %" is not recognised, and empty or missing text gives nothing.
TEST(Uebersicht, SkontoAusZahlungsbedingungen) {
    struct Fall {
        std::optional<std::string> text;
        std::optional<std::int64_t> hundertstel;
        std::optional<std::int64_t> tage;
    };
    const Fall faelle[] = {
        {"Zahlbar in 30 Tagen.\n#SKONTO#TAGE=10#PROZENT=2.50#\n", 250, 10},
        {"#SKONTO#TAGE=14#PROZENT=3#", 300, 14},
        {"2 % Skonto bei Zahlung in 10 Tagen, 30 Tage netto", 200, 10},
        {"3,5% Skonto", 350, std::nullopt},
        {"Skonto 2 %", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        const auto s = skontoAusRechnung(f.text);
        const std::string name = f.text.value_or("<keiner>");
        ASSERT_EQ(s.has_value(), f.hundertstel.has_value()) << name;
        if (!s) continue;
        EXPECT_EQ(skaliert(s->prozent, 100), *f.hundertstel) << name;
        EXPECT_EQ(s->tage, f.tage) << name;
    }
    // The summary takes the discount from BT-20 and also copies that text unchanged.
    MVERechnung r;
    r.felder = {{"BT-1", "1"}, {"BT-20", "2 % Skonto bei Zahlung in 10 Tagen"}};
    const auto w = summary(r);
    EXPECT_EQ(zahl(w, "skontoHundertstel"), 200);
    EXPECT_EQ(zahl(w, "skontoTage"), 10);
    EXPECT_EQ(text(w, "zahlungsbedingungen"), "2 % Skonto bei Zahlung in 10 Tagen");
}

// BT-46 comes first, trimmed. Several labels for customer numbers are found in BT-20, BT-83 and
// the notes. A number that appears twice ("K-100", "4711") is listed once, and a buyer reference
// in the Leitweg form is skipped.
TEST(Uebersicht, Kundennummern) {
    MVERechnung r;
    r.felder = {{"BT-1", "1"}, {"BT-46", " K-100 "}, {"BT-10", "991-12345-06"}, {"BT-20", "Kd.-Nr. K-100"},
                {"BT-83", "Kundennummer: 4711"}};
    r.notizen = {"Ihre Kundennr. 0815, Kunden Nr 4711", "ohne"};
    EXPECT_EQ(kundennummern(r), (std::vector<std::string>{"K-100", "0815", "4711"}));
    // A buyer reference that is no Leitweg-ID is a candidate itself.
    r.felder["BT-10"] = "Abteilung 7";
    EXPECT_EQ(kundennummern(r), (std::vector<std::string>{"K-100", "Abteilung 7", "0815", "4711"}));
    EXPECT_EQ(bei(summary(r), "kundennummern").feld().size(), 4u);

    // Many numbers in one note, most of them repeated: each once, in order.
    MVERechnung viele;
    std::string notiz;
    for (int i = 0; i < 20000; ++i) notiz += "Kd-Nr " + std::to_string(i % 5000) + " ";
    viele.notizen = {notiz};
    const auto liste = kundennummern(viele);
    ASSERT_EQ(liste.size(), 5000u);
    EXPECT_EQ(liste.front(), "0");
    EXPECT_EQ(liste.back(), "4999");
}

// BR-CO-15 compares net plus tax with the gross total: 100 + 19 = 119 against 120, reported with
// German decimal commas. When the sums agree the array is still present, empty.
TEST(Uebersicht, Rechenfehler) {
    MVERechnung r;
    r.felder = {{"BT-1", "1"}, {"BT-109", "100"}, {"BT-110", "19"}, {"BT-112", "120"}};
    auto w = summary(r);
    ASSERT_EQ(bei(w, "rechenfehler").feld().size(), 1u);
    EXPECT_EQ(text(w, "rechenfehler.0"), "BR-CO-15: 119,00 statt 120,00");
    r.felder["BT-112"] = "119.00";
    w = summary(r);
    EXPECT_EQ(bei(w, "rechenfehler").art(), JsonWert::Art::feld);
    EXPECT_TRUE(bei(w, "rechenfehler").feld().empty());
}

// The number is trimmed. A payable amount of "0" is still written. Blanks in BT-110 count as no
// tax, and without BT-20 neither payment terms nor a discount appear.
TEST(Uebersicht, KopfTexte) {
    MVERechnung r;
    r.felder = {{"BT-1", " R-1 "}, {"BT-2", "2024-01-02"}, {"BT-9", "2024-01-30"}, {"BT-72", "2024-01-01"},
                {"BT-5", "EUR"}, {"BT-83", "Zweck"}, {"BT-13", "B-9"}, {"BT-24", "urn:cen.eu:en16931:2017"},
                {"BT-115", "0"}, {"BT-110", "  "}};
    const auto w = summary(r);
    EXPECT_EQ(text(w, "nummer"), "R-1");
    EXPECT_EQ(text(w, "datum"), "2024-01-02");
    EXPECT_EQ(text(w, "faellig"), "2024-01-30");
    EXPECT_EQ(text(w, "leistungsdatum"), "2024-01-01");
    EXPECT_EQ(text(w, "waehrung"), "EUR");
    EXPECT_EQ(text(w, "verwendungszweck"), "Zweck");
    EXPECT_EQ(text(w, "bestellnummer"), "B-9");
    EXPECT_EQ(text(w, "profil"), "urn:cen.eu:en16931:2017");
    EXPECT_EQ(zahl(w, "zahlbetragCent"), 0);
    EXPECT_FALSE(hat(w, "steuerCent"));
    EXPECT_FALSE(hat(w, "zahlungsbedingungen"));
    EXPECT_FALSE(hat(w, "skontoHundertstel"));
}

// ---- the invoice JSON -----------------------------------------------------------

TEST(Beleg, ZahlText) {
    // Up to four decimals with trailing zeros dropped. Negative zero and tiny negatives print "0",
    // and 1e20 prints all its digits without an exponent. 0.00015 is held just below itself and
    // gives 0.0001, while 0.00016 gives 0.0002.
    const std::pair<double, const char*> faelle[] = {
        {19, "19"},          {7.5, "7.5"},    {0.125, "0.125"},  {1.23456, "1.2346"}, {-0.00001, "0"},
        {-0.0, "0"},         {100.0, "100"},  {-12.5, "-12.5"},  {0.00015, "0.0001"}, {0.00016, "0.0002"}, {2.00005, "2"}, {0.5, "0.5"}, {1e20, "100000000000000000000"},
        {std::nan(""), "NaN"}, {-INFINITY, "-inf"}, {INFINITY, "inf"},
    };
    for (const auto& [x, t] : faelle) EXPECT_EQ(zahlText(x), t) << t;
}

// Missing and empty values change nothing, so "a" keeps "1". A real value removes the old entry
// and appends a new one, so "a" moves behind "b".
TEST(Beleg, ErsetzeText) {
    JsonAusgabe::Objekt o;
    ersetzeText(o, "a", "1");
    ersetzeText(o, "b", "2");
    ersetzeText(o, "a", std::nullopt);
    ersetzeText(o, "a", "");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].wert.text(), "1");
    ersetzeText(o, "a", "3");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].schluessel, "b");
    EXPECT_EQ(o[1].schluessel, "a");
    EXPECT_EQ(o[1].wert.text(), "3");
}

// 381 gives a credit note, 384 a correction, and any other code or none an ordinary invoice.
// Prices are always marked as net, and version is a number. The optional blocks are absent when
// the record has nothing for them.
TEST(Beleg, KopfUndFesteMitglieder) {
    struct Fall {
        std::optional<std::string> typ;
        const char* art;
    };
    for (const Fall& f : {Fall{"381", "gutschrift"}, Fall{"384", "korrektur"}, Fall{"380", "rechnung"},
                          Fall{"326", "rechnung"}, Fall{std::nullopt, "rechnung"}}) {
        MVERechnung r;
        if (f.typ) r.felder["BT-3"] = *f.typ;
        const auto b = beleg(r);
        EXPECT_EQ(text(b, "rechnung.art"), f.art);
        EXPECT_EQ(text(b, "rechnung.preise"), "netto");
        EXPECT_EQ(text(b, "format"), "ZUGFeRD-JSON");
        EXPECT_EQ(bei(b, "version").art(), JsonWert::Art::zahl);
        EXPECT_EQ(bei(b, "version").zahlText(), "1");
        for (const char* k : {"verkaeufer", "kaeufer", "positionen", "summen", "summen.steuergruppen"})
            EXPECT_TRUE(hat(b, k)) << k;
        for (const char* k : {"zahlungsempfaenger", "steuervertreter", "lieferung", "rechnung.hinweise",
                              "rechnung.nachlaesse", "rechnung.zuschlaege", "rechnung.anhaenge"})
            EXPECT_FALSE(hat(b, k)) << k;
    }
    // Only the summary member holds the invoice JSON, as an object.
    MVERechnung r;
    r.felder = {{"BT-1", "R-9"}};
    EXPECT_EQ(text(summary(r), "beleg.rechnung.nummer"), "R-9");
}

// Leading zeros of the number are kept as text. Without BT-72 the period start also fills
// leistungsdatum. 2 January to 1 February gives 30 days. The UBL code 35 becomes 29. A note
// without a code gets no code member.
TEST(Beleg, Kopffelder) {
    MVERechnung r;
    r.felder = {
        {"BT-1", "0042"},  {"BT-2", "2024-01-02"}, {"BT-73", "2024-01-01"}, {"BT-74", "2024-01-31"},
        {"BT-9", "2024-02-01"}, {"BT-5", "EUR"},  {"BT-6", "CHF"},         {"BT-111", "17.10"},
        {"BT-7", "2024-01-15"}, {"BT-8", "35"},   {"BT-10", "LW-1"},       {"BT-11", "P-1"},
        {"BT-11-Name", "Bau"},  {"BT-12", "V-1"}, {"BT-13", "B-1"},        {"BT-14", "A-1"},
        {"BT-15", "W-1"},  {"BT-16", "L-1"},     {"BT-17", "T-1"},         {"BT-18", "O-1"},
        {"BT-18-1", "AAB"}, {"BT-19", "K-1"},    {"BT-25", "R-0"},         {"BT-26", "2023-12-01"},
        {"BT-20", "30 Tage"}, {"BT-81", "58"},   {"BT-82", "Überweisung"}, {"BT-83", "Zweck"},
        {"BT-87", "1234"}, {"BT-88", "Inhaber"}, {"BT-89", "M-1"},         {"BT-90", "DE98ZZZ09999999999"},
        {"BT-91", "DE02120300000000202051"}, {"BT-113", "10.00"}, {"BT-114", "0.01"},
    };
    r.notizen = {"erste", "zweite"};
    r.notizCodes = {std::nullopt, "AAI"};
    const auto b = beleg(r);
    const std::pair<const char*, const char*> erwartet[] = {
        {"nummer", "0042"}, {"datum", "2024-01-02"}, {"leistungsdatum", "2024-01-01"},
        {"leistungsdatumVon", "2024-01-01"}, {"leistungsdatumBis", "2024-01-31"}, {"faellig", "2024-02-01"},
        {"zahlungszielTage", "30"}, {"waehrung", "EUR"}, {"steuerwaehrung", "CHF"},
        {"steuerInSteuerwaehrung", "17.10"}, {"steuerpunktdatum", "2024-01-15"}, {"steuerpunktCode", "29"},
        {"kaeuferreferenz", "LW-1"}, {"projekt", "P-1"}, {"projektName", "Bau"}, {"vertrag", "V-1"},
        {"bestellnummer", "B-1"}, {"auftragsnummer", "A-1"}, {"wareneingang", "W-1"}, {"lieferschein", "L-1"},
        {"vergabe", "T-1"}, {"objektkennung", "O-1"}, {"objektkennungSchema", "AAB"}, {"buchungskonto", "K-1"},
        {"vorherigeRechnung", "R-0"}, {"vorherigeRechnungDatum", "2023-12-01"}, {"zahlungsbedingungen", "30 Tage"},
        {"zahlungsart", "58"}, {"zahlungsartText", "Überweisung"}, {"verwendungszweck", "Zweck"},
        {"kartennummer", "1234"}, {"karteninhaber", "Inhaber"}, {"mandat", "M-1"},
        {"glaeubigerId", "DE98ZZZ09999999999"}, {"kaeuferIban", "DE02120300000000202051"},
        {"anzahlung", "10.00"}, {"rundung", "0.01"},
    };
    for (const auto& [k, v] : erwartet) EXPECT_EQ(text(b, std::string("rechnung.") + k), v) << k;
    ASSERT_EQ(bei(b, "rechnung.hinweise").feld().size(), 2u);
    EXPECT_EQ(text(b, "rechnung.hinweise.0.text"), "erste");
    EXPECT_FALSE(hat(b, "rechnung.hinweise.0.code"));
    EXPECT_EQ(text(b, "rechnung.hinweise.1.code"), "AAI");

    // A delivery date wins over the period start; the VAT point codes of UBL
    // become those of CII, others stay.
    const std::pair<const char*, const char*> codes[] = {{"3", "5"}, {"35", "29"}, {"432", "72"}, {"29", "29"},
                                                         {"5", "5"}};
    // Each pass sets a delivery date, which must win over the period start set earlier.
    for (const auto& [ein, aus] : codes) {
        r.felder["BT-8"] = ein;
        r.felder["BT-72"] = "2024-01-20";
        const auto b2 = beleg(r);
        EXPECT_EQ(text(b2, "rechnung.steuerpunktCode"), aus) << ein;
        EXPECT_EQ(text(b2, "rechnung.leistungsdatum"), "2024-01-20");
    }
}

// Each BT field maps to one named member of its party. A further seller ID without a scheme leaves
// out kennungSchema.
TEST(Beleg, Parteien) {
    MVERechnung r;
    r.felder = {
        {"BT-27", "V"},   {"BT-28", "VH"},  {"BT-29", "VK"},  {"BT-29-1", "0088"}, {"BT-30", "HRB 1"},
        {"BT-30-1", "0002"}, {"BT-31", "DE123456789"}, {"BT-32", "123/456"}, {"BT-33", "GF: X"},
        {"BT-34", "v@x.de"}, {"BT-34-S", "EM"}, {"BT-35", "S1"}, {"BT-36", "S2"}, {"BT-162", "S3"},
        {"BT-37", "O"}, {"BT-38", "1"}, {"BT-39", "R"}, {"BT-40", "DE"}, {"BT-41", "Kontakt"},
        {"BT-42", "T"}, {"BT-43", "E"}, {"BT-84", "IBAN"}, {"BT-85", "Inhaber"}, {"BT-86", "BIC"},
        {"BT-44", "K"}, {"BT-45", "KH"}, {"BT-46", "KK"}, {"BT-46-1", "0088"}, {"BT-47", "KR"},
        {"BT-47-1", "0002"}, {"BT-48", "ATU1"}, {"BT-49", "k@x.de"}, {"BT-49-S", "EM"}, {"BT-50", "K1"},
        {"BT-51", "K2"}, {"BT-163", "K3"}, {"BT-52", "KO"}, {"BT-53", "KP"}, {"BT-54", "KR2"},
        {"BT-55", "AT"}, {"BT-56", "AP"}, {"BT-57", "KT"}, {"BT-58", "KE"}, {"BT-70", "Lager"},
    };
    r.weitereVerkaeuferKennungen = {{"W1", "0088"}, {"W2", std::nullopt}};
    const auto b = beleg(r);
    const std::pair<const char*, const char*> v[] = {
        {"name", "V"}, {"handelsname", "VH"}, {"kennung", "VK"}, {"kennungSchema", "0088"},
        {"registernummer", "HRB 1"}, {"registerSchema", "0002"}, {"ustId", "DE123456789"},
        {"steuernummer", "123/456"}, {"rechtliches", "GF: X"}, {"elektronischeAdresse", "v@x.de"},
        {"elektronischeAdresseSchema", "EM"}, {"strasse", "S1"}, {"adresszeile2", "S2"}, {"adresszeile3", "S3"},
        {"ort", "O"}, {"plz", "1"}, {"region", "R"}, {"land", "DE"}, {"kontakt", "Kontakt"}, {"telefon", "T"},
        {"email", "E"}, {"iban", "IBAN"}, {"kontoinhaber", "Inhaber"}, {"bic", "BIC"},
    };
    for (const auto& [k, w] : v) EXPECT_EQ(text(b, std::string("verkaeufer.") + k), w) << k;
    EXPECT_EQ(text(b, "verkaeufer.weitereKennungen.0.kennung"), "W1");
    EXPECT_EQ(text(b, "verkaeufer.weitereKennungen.0.kennungSchema"), "0088");
    EXPECT_FALSE(hat(b, "verkaeufer.weitereKennungen.1.kennungSchema"));
    const std::pair<const char*, const char*> k[] = {
        {"name", "K"}, {"handelsname", "KH"}, {"kennung", "KK"}, {"kennungSchema", "0088"},
        {"registernummer", "KR"}, {"registerSchema", "0002"}, {"ustId", "ATU1"}, {"elektronischeAdresse", "k@x.de"},
        {"elektronischeAdresseSchema", "EM"}, {"strasse", "K1"}, {"adresszeile2", "K2"}, {"adresszeile3", "K3"},
        {"ort", "KO"}, {"plz", "KP"}, {"region", "KR2"}, {"land", "AT"}, {"ansprechpartner", "AP"},
        {"telefon", "KT"}, {"email", "KE"},
    };
    for (const auto& [kk, w] : k) EXPECT_EQ(text(b, std::string("kaeufer.") + kk), w) << kk;
    // Only a deliver-to name: the delivery party with just that.
    EXPECT_EQ(bei(b, "lieferung").objekt().size(), 1u);
    EXPECT_EQ(text(b, "lieferung.name"), "Lager");
    EXPECT_FALSE(hat(b, "zahlungsempfaenger"));
    EXPECT_FALSE(hat(b, "steuervertreter"));

    // A second record without a deliver-to name: its delivery object still carries ID and address,
    // but no name.
    MVERechnung r2;
    r2.felder = {{"BT-59", "PE"}, {"BT-60", "PK"}, {"BT-60-1", "SEPA"}, {"BT-61", "PR"}, {"BT-61-1", "0002"},
                 {"BT-62", "SV"}, {"BT-63", "DE999"}, {"BT-64", "SV1"}, {"BT-65", "SV2"}, {"BT-164", "SV3"},
                 {"BT-66", "SVO"}, {"BT-67", "SVP"}, {"BT-68", "SVR"}, {"BT-69", "FR"}, {"BT-71", "LK"},
                 {"BT-71-1", "0088"}, {"BT-75", "L1"}, {"BT-76", "L2"}, {"BT-165", "L3"}, {"BT-77", "LO"},
                 {"BT-78", "LP"}, {"BT-79", "LR"}, {"BT-80", "IT"}};
    const auto b2 = beleg(r2);
    const std::pair<const char*, const char*> weitere[] = {
        {"zahlungsempfaenger.name", "PE"}, {"zahlungsempfaenger.kennung", "PK"},
        {"zahlungsempfaenger.kennungSchema", "SEPA"}, {"zahlungsempfaenger.registernummer", "PR"},
        {"zahlungsempfaenger.registerSchema", "0002"}, {"steuervertreter.name", "SV"},
        {"steuervertreter.ustId", "DE999"}, {"steuervertreter.strasse", "SV1"},
        {"steuervertreter.adresszeile2", "SV2"}, {"steuervertreter.adresszeile3", "SV3"},
        {"steuervertreter.ort", "SVO"}, {"steuervertreter.plz", "SVP"}, {"steuervertreter.region", "SVR"},
        {"steuervertreter.land", "FR"}, {"lieferung.kennung", "LK"}, {"lieferung.kennungSchema", "0088"},
        {"lieferung.strasse", "L1"}, {"lieferung.adresszeile2", "L2"}, {"lieferung.adresszeile3", "L3"},
        {"lieferung.ort", "LO"}, {"lieferung.plz", "LP"}, {"lieferung.region", "LR"}, {"lieferung.land", "IT"},
    };
    for (const auto& [kk, w] : weitere) EXPECT_EQ(text(b2, kk), w) << kk;
    EXPECT_FALSE(hat(b2, "lieferung.name"));
}

// An exemption reason comes from the first VAT entry with the same category. For "E" that is
// "steuerfrei" without a code, though a later E entry has one. Name and description are joined by
// a newline. Without BT-152 the rate is "0". The unit becomes text with its code kept beside it.
TEST(Beleg, Positionen) {
    MVERechnung r;
    r.steuern = {steuer(0, 100.00, 0, "E"), steuer(0, 5, 0, "E"), steuer(0, 1, 0, "AE")};
    r.steuern[0].grund = "steuerfrei";
    r.steuern[1].grund = "anders";
    r.steuern[1].grundCode = "VATEX-EU-X";
    r.steuern[2].grundCode = "VATEX-EU-AE";
    MVEPosition voll;
    voll.felder = {
        {"BT-126", "1"},  {"BT-153", "Name"}, {"BT-154", "Beschreibung"}, {"BT-127", "Notiz"},
        {"BT-128", "OK"}, {"BT-128-1", "AAB"}, {"BT-129", "2.000"},      {"BT-130", "HUR"},
        {"BT-131", "100.00"}, {"BT-132", "BP"}, {"BT-133", "BK"},        {"BT-134", "2024-01-01"},
        {"BT-135", "2024-01-31"}, {"BT-146", "50.00"}, {"BT-148", "60.00"}, {"BT-149", "1"},
        {"BT-151", "E"},  {"BT-155", "ART"},  {"BT-156", "KART"},        {"BT-157", "4000001"},
        {"BT-157-1", "0160"}, {"BT-158", "X, Y"}, {"BT-158-1", "STI"},   {"BT-159", "DE"},
    };
    voll.klassifikationen = {{"X", "STI", "1.0"}, {"Y", std::nullopt, std::nullopt}};
    voll.merkmale = {{"Farbe", "rot"}};
    voll.zuAbschlaege = {zuAb(false, 10, "Treue"), zuAb(true, 2.5)};
    voll.zuAbschlaege[0].prozent = 2.5;
    voll.zuAbschlaege[0].basis = 400;
    MVEPosition nurBeschreibung;
    nurBeschreibung.felder = {{"BT-154", "nur so"}, {"BT-151", "e"}};
    MVEPosition ae;
    ae.felder = {{"BT-153", "X"}, {"BT-151", "AE"}, {"BT-152", "0"}};
    r.positionen = {voll, nurBeschreibung, MVEPosition{}, ae};
    const auto b = beleg(r);
    ASSERT_EQ(bei(b, "positionen").feld().size(), 4u);
    const std::pair<const char*, const char*> erwartet[] = {
        {"nr", "1"}, {"bezeichnung", "Name\nBeschreibung"}, {"notiz", "Notiz"}, {"objektkennung", "OK"},
        {"objektkennungSchema", "AAB"}, {"menge", "2.000"}, {"einheit", "Std."}, {"einheitCode", "HUR"},
        {"gesamt", "100.00"}, {"bestellposition", "BP"}, {"buchungskonto", "BK"}, {"von", "2024-01-01"},
        {"bis", "2024-01-31"}, {"einzelpreis", "50.00"}, {"nettopreis", "50.00"}, {"listenpreis", "60.00"},
        {"preisbasismenge", "1"}, {"kategorie", "E"}, {"steuersatz", "0"}, {"artikelnr", "ART"},
        {"artikelnrKaeufer", "KART"}, {"gtin", "4000001"}, {"gtinSchema", "0160"}, {"klassifikation", "X, Y"},
        {"klassifikationSchema", "STI"}, {"ursprungsland", "DE"}, {"befreiungsgrund", "steuerfrei"},
    };
    for (const auto& [k, w] : erwartet) EXPECT_EQ(text(b, std::string("positionen.0.") + k), w) << k;
    // The first VAT entry of a category decides, even without a code.
    EXPECT_FALSE(hat(b, "positionen.0.befreiungsgrundCode"));
    EXPECT_EQ(text(b, "positionen.0.klassifikationen.0.code"), "X");
    EXPECT_EQ(text(b, "positionen.0.klassifikationen.0.schema"), "STI");
    EXPECT_EQ(text(b, "positionen.0.klassifikationen.0.version"), "1.0");
    EXPECT_FALSE(hat(b, "positionen.0.klassifikationen.1.schema"));
    EXPECT_EQ(text(b, "positionen.0.merkmale.0.name"), "Farbe");
    EXPECT_EQ(text(b, "positionen.0.merkmale.0.wert"), "rot");
    EXPECT_EQ(text(b, "positionen.0.nachlaesse.0.betrag"), "10");
    EXPECT_EQ(text(b, "positionen.0.nachlaesse.0.prozent"), "2.5");
    EXPECT_EQ(text(b, "positionen.0.nachlaesse.0.basis"), "400");
    EXPECT_EQ(text(b, "positionen.0.nachlaesse.0.grund"), "Treue");
    EXPECT_EQ(text(b, "positionen.0.zuschlaege.0.betrag"), "2.5");

    // Without a name the text still starts with the newline. The lower-case category matches no
    // VAT entry.
    EXPECT_EQ(text(b, "positionen.1.bezeichnung"), "\nnur so");
    EXPECT_FALSE(hat(b, "positionen.1.befreiungsgrund"));  // "e" is no "E"
    EXPECT_EQ(text(b, "positionen.1.steuersatz"), "0");
    // A position with nothing still has an empty description and the rate "0", and no other
    // member.
    EXPECT_EQ(bei(b, "positionen.2.bezeichnung").art(), JsonWert::Art::text);
    EXPECT_EQ(text(b, "positionen.2.bezeichnung"), "");
    EXPECT_EQ(bei(b, "positionen.2").objekt().size(), 2u);  // bezeichnung and steuersatz
    // The AE position finds only a code in its VAT entry, so it gets the code without a reason.
    EXPECT_FALSE(hat(b, "positionen.3.befreiungsgrund"));
    EXPECT_EQ(text(b, "positionen.3.befreiungsgrundCode"), "VATEX-EU-AE");
}

// The totals are copied as the texts of the record. The VAT group amounts pass through zahlText,
// so 100.00 becomes "100". A group without a rate gets only satz "0". Attachment bytes are written
// as Base64, and empty data is left out.
TEST(Beleg, SummenUndAnhaenge) {
    MVERechnung r;
    r.felder = {{"BT-109", "100.00"}, {"BT-110", "19.00"}, {"BT-112", "119.00"}};
    r.steuern = {steuer(19, 100.00, 19.00, "S"), steuer(std::nullopt)};
    r.steuern[0].grund = "G";
    r.steuern[0].grundCode = "C";
    MVEAnhang mit;
    mit.kennung = "A1";
    mit.beschreibung = "Stundenzettel";
    mit.mime = "application/pdf";
    mit.dateiname = "z.pdf";
    mit.daten = Bytes{'H', 'a', 'l', 'l', 'o'};
    MVEAnhang ohne;
    ohne.kennung = "A2";
    ohne.url = "https://example.org/a";
    ohne.daten = Bytes{};
    r.anhaenge = {mit, ohne};
    const auto b = beleg(r);
    EXPECT_EQ(text(b, "summen.netto"), "100.00");
    EXPECT_EQ(text(b, "summen.steuer"), "19.00");
    EXPECT_EQ(text(b, "summen.brutto"), "119.00");
    EXPECT_EQ(text(b, "summen.steuergruppen.0.satz"), "19");
    EXPECT_EQ(text(b, "summen.steuergruppen.0.basis"), "100");
    EXPECT_EQ(text(b, "summen.steuergruppen.0.steuer"), "19");
    EXPECT_EQ(text(b, "summen.steuergruppen.0.kategorie"), "S");
    EXPECT_EQ(text(b, "summen.steuergruppen.0.befreiungsgrund"), "G");
    EXPECT_EQ(text(b, "summen.steuergruppen.0.befreiungsgrundCode"), "C");
    EXPECT_EQ(text(b, "summen.steuergruppen.1.satz"), "0");
    EXPECT_EQ(bei(b, "summen.steuergruppen.1").objekt().size(), 1u);
    EXPECT_EQ(text(b, "rechnung.anhaenge.0.kennung"), "A1");
    EXPECT_EQ(text(b, "rechnung.anhaenge.0.beschreibung"), "Stundenzettel");
    EXPECT_EQ(text(b, "rechnung.anhaenge.0.mime"), "application/pdf");
    EXPECT_EQ(text(b, "rechnung.anhaenge.0.dateiname"), "z.pdf");
    EXPECT_EQ(text(b, "rechnung.anhaenge.0.daten"), "SGFsbG8=");
    EXPECT_EQ(text(b, "rechnung.anhaenge.1.url"), "https://example.org/a");
    EXPECT_FALSE(hat(b, "rechnung.anhaenge.1.daten"));
}

// The promise of "beleg": the creating side takes it and writes the same
// header, parties, lines and totals again.
TEST(Beleg, WirdWiederZurRechnung) {
    MVERechnung r;
    r.felder = {
        {"BT-1", "R-2024-17"}, {"BT-2", "2024-03-01"}, {"BT-3", "380"}, {"BT-5", "EUR"}, {"BT-9", "2024-03-31"},
        {"BT-10", "04011000-12345-34"}, {"BT-27", "Lieferant GmbH"}, {"BT-31", "DE136695976"},
        {"BT-35", "Hauptstr. 1"}, {"BT-37", "Berlin"}, {"BT-38", "10115"}, {"BT-40", "DE"},
        {"BT-43", "info@lieferant.de"}, {"BT-42", "030 123456"}, {"BT-41", "Frau Muster"},
        {"BT-34", "info@lieferant.de"}, {"BT-34-S", "EM"},
        {"BT-44", "Kunde AG"}, {"BT-50", "Nebenweg 2"}, {"BT-52", "Hamburg"}, {"BT-53", "20095"},
        {"BT-55", "DE"}, {"BT-49", "kunde@example.org"}, {"BT-49-S", "EM"},
        {"BT-81", "58"}, {"BT-84", "DE02120300000000202051"},
        {"BT-106", "300.00"}, {"BT-109", "300.00"}, {"BT-110", "43.00"}, {"BT-112", "343.00"},
        {"BT-115", "343.00"}, {"BT-20", "Zahlbar innerhalb von 30 Tagen."},
    };
    MVEPosition a;
    a.felder = {{"BT-126", "1"}, {"BT-153", "Beratung"}, {"BT-129", "2"}, {"BT-130", "HUR"},
                {"BT-146", "100.00"}, {"BT-131", "200.00"}, {"BT-151", "S"}, {"BT-152", "19"}};
    MVEPosition b;
    b.felder = {{"BT-126", "2"}, {"BT-153", "Buch"}, {"BT-154", "gebunden"}, {"BT-129", "4"},
                {"BT-130", "C62"}, {"BT-146", "25.00"}, {"BT-131", "100.00"}, {"BT-151", "S"}, {"BT-152", "5"}};
    r.positionen = {a, b};
    r.steuern = {steuer(19, 200, 38, "S"), steuer(5, 100, 5, "S")};
    const std::string json = schreibeJson(belegJson(r));
    auto e = ZUGFeRD::xml(json);
    // The message that calls std::get on the error is only evaluated when the assertion fails, so
    // it runs only when the variant holds that error.
    ASSERT_TRUE(std::holds_alternative<Ergebnis>(e)) << std::get<ZUGFeRD::Fehler>(e).description() << "\n" << json;
    const std::string& xml = std::get<Ergebnis>(e).xml;
    for (const char* stueck : {"<ram:ID>R-2024-17</ram:ID>", "<udt:DateTimeString format=\"102\">20240301</udt:DateTimeString>",
                               "<ram:LineTotalAmount>300.00</ram:LineTotalAmount>",
                               "<ram:GrandTotalAmount>343.00</ram:GrandTotalAmount>",
                               "<ram:DuePayableAmount>343.00</ram:DuePayableAmount>", "<ram:Name>Beratung</ram:Name>",
                               "<ram:Description>gebunden</ram:Description>",
                               "<ram:BuyerReference>04011000-12345-34</ram:BuyerReference>"})
        EXPECT_NE(xml.find(stueck), std::string::npos) << stueck;
}

}  // namespace
}  // namespace velk
