// Reading the invoice JSON into the invoice record: a minimal valid invoice
// and copies of it with small changes, a full invoice with all further data,
// and the getters and small readers of the format.
//
// The fixtures are valid invoices also for the totals and content checks, so
// that these tests keep their meaning once those checks report findings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "beleg.h"

namespace velk {
namespace {

// Reads a fixture whole and in binary mode; if the file cannot be opened the result is empty, and
// every test that reads it then fails.
std::string datei(const char* name) {
    std::ifstream f(std::string(VELK_QUELLE) + "/tests/daten/beleg/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Read once and kept in a function-local static; geaendert starts from a copy of it, so no case
// changes what the others see.
const std::string& minimal() {
    static const std::string text = datei("minimal.json");
    return text;
}

// One textual edit of the fixture: alt is the exact text searched for and neu what takes its
// place.
struct Ersetzung {
    std::string alt, neu;
};

Ersetzung ersetze(std::string alt, std::string neu) { return {std::move(alt), std::move(neu)}; }

// Further members of "rechnung", of the seller, of the buyer, of the second
// line, and of the root.
Ersetzung kopf(const std::string& m) { return {R"("waehrung": "EUR")", R"("waehrung": "EUR", )" + m}; }
// Each helper inserts a member after an anchor text that must stand once in minimal.json; m must
// be a complete JSON member, and the trailing comma and space keep the object well-formed.
Ersetzung verkaeufer(const std::string& m) {
    return {R"("telefon": "030 1234567")", R"("telefon": "030 1234567", )" + m};
}
Ersetzung kaeufer(const std::string& m) { return {R"("name": "Beispiel AG")", R"("name": "Beispiel AG", )" + m}; }
Ersetzung zeile2(const std::string& m) { return {R"("bezeichnung": "Versand")", R"("bezeichnung": "Versand", )" + m}; }
// Here the member goes in front of the line array at the root, so m is followed by the comma
// instead.
Ersetzung wurzel(const std::string& m) { return {R"("positionen": [)", m + R"(, "positionen": [)"}; }

// Turns on the unit price check, under which each line's quantity times price is compared with its
// total.
const Ersetzung preisPruefung = kopf(R"("pruefeEinzelpreise": true)");

// The minimal invoice with each text replaced; each must occur exactly once,
// so that a changed fixture cannot silently turn a case into a no-op.
std::string geaendert(std::initializer_list<Ersetzung> ersetzungen, std::string text = minimal()) {
    // Edits are applied in order to the running text, so a later edit can match text an earlier
    // one inserted, and an earlier one can remove or double a later anchor.
    for (const auto& e : ersetzungen) {
        const std::size_t pos = text.find(e.alt);
        // An anchor found zero or several times records a failure and that edit is skipped; the
        // case then usually also fails its own expectation.
        if (pos == std::string::npos || text.find(e.alt, pos + 1) != std::string::npos) {
            ADD_FAILURE() << "nicht genau einmal in der Vorlage: " << e.alt;
            continue;
        }
        text.replace(pos, e.alt.size(), e.neu);
    }
    return text;
}

// Maps any result to one comparable string: the failure's description, or "(gelesen)" when the
// invoice was read, so tables can expect success and failure alike.
std::string fehlerText(const OderFehler<Beleg>& r) {
    if (const auto* f = std::get_if<ZUGFeRD::Fehler>(&r)) return f->description();
    return "(gelesen)";
}

// On failure the test is marked failed and an empty record comes back, so the caller's own
// expectations still run instead of stopping at the first error.
Beleg gelesen(const std::string& json) {
    auto r = belegAusJson(json);
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&r)) {
        ADD_FAILURE() << f->description();
        return leererBeleg();
    }
    return std::get<Beleg>(std::move(r));
}

// Only for well-formed test texts: the result of liesJson is unwrapped without a check.
JsonWert json(std::string_view text) { return liesJson(text).value(); }

// ---- the minimal invoice ----------------------------------------------------------

TEST(BelegAusJson, MinimalerBeleg) {
    // The date is read as 2024-03-15 and stored as 15.03.2024; the number text R-2024-17 is kept
    // in zusatz.nummer, while the numeric field holds 1, as it does for every number text in these
    // tests that is not a plain integer.
    const Beleg b = gelesen(minimal());
    EXPECT_FALSE(b.xrechnung);
    EXPECT_EQ(b.rechnung.typCode, 380);
    EXPECT_EQ(b.rechnung.nummer, 1);
    EXPECT_EQ(b.zusatz.nummer, "R-2024-17");
    EXPECT_EQ(b.titel, "Rechnung R-2024-17");
    EXPECT_EQ(b.rechnung.datum.value_or(""), "15.03.2024");
    EXPECT_FALSE(b.rechnung.leistungsdatum);
    EXPECT_EQ(b.rechnung.waehrung, "EUR");
    EXPECT_EQ(b.rechnung.text, "");
    EXPECT_EQ(b.rechnung.zahlungsbedingungen, "Zahlbar innerhalb von 14 Tagen ohne Abzug.");
    EXPECT_EQ(b.rechnung.skontoProzent, 0);
    EXPECT_EQ(b.settings.kontoinhaber, "Muster GmbH");
    EXPECT_EQ(b.settings.steuerId, "DE136695976");
    EXPECT_EQ(b.settings.land, "DE");
    EXPECT_FALSE(b.settings.kleinunternehmer);
    EXPECT_EQ(b.kaeufer.name, "Beispiel AG");
    EXPECT_FALSE(b.kaeufer.ansprechpartner);
    // The fixture's payment kind "ueberweisung" is stored as code 58.
    EXPECT_EQ(b.zusatz.zahlungsart, 58);
    EXPECT_EQ(b.zusatz.verkaeuferSteuernummer, "");
    EXPECT_FALSE(b.zusatz.lieferung);
    EXPECT_TRUE(b.hinweise.empty());
    EXPECT_TRUE(b.steuerAusgleich.empty());

    ASSERT_EQ(b.positionen.size(), 2u);
    ASSERT_EQ(b.zusatz.zeilen.size(), 2u);
    const Posten& p1 = b.positionen[0];
    EXPECT_EQ(p1.id, 1u);
    EXPECT_EQ(p1.posNr, 1u);
    EXPECT_EQ(p1.bezeichnung, "Beratung");
    EXPECT_FALSE(p1.beschreibung);
    EXPECT_FALSE(p1.kategorie);
    EXPECT_EQ(p1.einheit, "Std");
    // With quantity 2 and total 100 the unit price is derived as 100 / 2 = 50.
    EXPECT_EQ(p1.menge, 2);
    EXPECT_EQ(p1.netto, 100);
    EXPECT_EQ(p1.einzelpreis, 50);
    EXPECT_EQ(p1.steuersatz, 19);
    const Posten& p2 = b.positionen[1];
    EXPECT_EQ(p2.id, 2u);
    EXPECT_EQ(p2.posNr, 2u);
    EXPECT_EQ(p2.einheit, "");  // quantity 1 without unit: a lump sum
    EXPECT_EQ(p2.netto, 10);
}

// The original line array is renamed to "alt", so it stays valid JSON but is no longer read, and
// the totals are zeroed to match; either outcome passes as long as a failure, if any, is not of
// the kind json.
TEST(BelegAusJson, LeereZeilenliste) {
    // An empty line array passes the reading; what is missing then is for the
    // checks to say, none of which is a failure of the JSON.
    auto r = belegAusJson(geaendert({ersetze(R"("positionen": [)", R"("positionen": [], "alt": [)"),
                                     ersetze(R"("netto": 110)", R"("netto": 0)"),
                                     ersetze(R"("steuer": 20.9,)", R"("steuer": 0,)"),
                                     ersetze(R"("brutto": 130.9)", R"("brutto": 0)")}));
    if (const auto* f = std::get_if<ZUGFeRD::Fehler>(&r)) {
        EXPECT_NE(f->art, ZUGFeRD::Fehler::json) << f->description();
    } else {
        EXPECT_TRUE(std::get<Beleg>(r).positionen.empty());
        EXPECT_TRUE(std::get<Beleg>(r).zusatz.zeilen.empty());
    }
}

// ---- failures of the kind json, with their texts ------------------------------------

struct Fehlerfall {
    // name labels the case in the failure message; json is the whole invoice text and erwartet the
    // exact text fehlerText must give.
    const char* name;
    std::string json;
    std::string erwartet;
};

TEST(BelegAusJson, Fehlertexte) {
    // Anchor for the version cases; each replaces it with another value or another key.
    const std::string version = R"("version": 1)";
    // The format is compared exactly: another case, a leading space or a missing key all give this
    // text.
    const std::string keinFormat = "JSON: format ist nicht „ZUGFeRD-JSON“";
    // The tail after the rejected text; each payment case writes its own value in front of it.
    const std::string zahlungsart =
        "“ unbekannt (Code nach UNTDID 4461 oder ueberweisung, lastschrift, karte, bar, online)";
    // Shared by every array that must hold only objects, whichever section of the invoice it sits
    // in.
    const std::string keineObjekte = " enthält Einträge, die keine Objekte sind";
    // The version is read as an integer: a missing key, 0.99 and "NaN" all give 0, 1e300 saturates
    // to the largest 64-bit value and "-inf" to the smallest. art is trimmed and lowercased before
    // its message. Number texts made only of zeros, negative numbers and the smallest 64-bit value
    // are refused. Dates must be valid calendar dates in year-month-day form with four-digit
    // years, and the year 0 fails. Under the price check the mismatch message shows quantity,
    // price, discount and totals with decimal commas, and signs are dropped.
    const Fehlerfall faelle[] = {
        {"kein JSON", "{", "JSON: nicht lesbar"},
        {"Wurzel ist ein Feld", "[]", "JSON: nicht lesbar"},
        {"format klein", geaendert({ersetze(R"("ZUGFeRD-JSON")", R"("zugferd-json")")}), keinFormat},
        {"format mit Leerzeichen", geaendert({ersetze(R"("ZUGFeRD-JSON")", R"(" ZUGFeRD-JSON")")}), keinFormat},
        {"format fehlt", geaendert({ersetze(R"("format")", R"("Format")")}), keinFormat},

        {"version 2", geaendert({ersetze(version, R"("version": 2)")}),
         "JSON: Version 2 wird nicht unterstützt (erwartet 1)"},
        {"version fehlt", geaendert({ersetze(version, R"("Version": 1)")}),
         "JSON: Version 0 wird nicht unterstützt (erwartet 1)"},
        {"version 0.99", geaendert({ersetze(version, R"("version": 0.99)")}),
         "JSON: Version 0 wird nicht unterstützt (erwartet 1)"},
        {"version NaN", geaendert({ersetze(version, R"("version": "NaN")")}),
         "JSON: Version 0 wird nicht unterstützt (erwartet 1)"},
        {"version riesig", geaendert({ersetze(version, R"("version": 1e300)")}),
         "JSON: Version 9223372036854775807 wird nicht unterstützt (erwartet 1)"},
        {"version -inf", geaendert({ersetze(version, R"("version": "-inf")")}),
         "JSON: Version -9223372036854775808 wird nicht unterstützt (erwartet 1)"},

        {"art storno", geaendert({ersetze(R"("art": "rechnung")", R"("art": " STORNO ")")}),
         "JSON: art „storno“ unbekannt (rechnung, gutschrift, korrektur)"},

        // the further data
        {"vorherigeRechnungDatum", geaendert({kopf(R"("vorherigeRechnungDatum": "30.12.2023")")}),
         "JSON: vorherigeRechnungDatum „30.12.2023“ ist kein Datum JJJJ-MM-TT"},
        {"steuerInSteuerwaehrung", geaendert({kopf(R"("steuerInSteuerwaehrung": "inf")")}),
         "JSON: steuerInSteuerwaehrung „inf“ ist keine Zahl"},
        {"zahlungsart Scheck", geaendert({ersetze(R"("ueberweisung")", R"("Scheck")")}),
         "JSON: zahlungsart „Scheck" + zahlungsart},
        {"zahlungsart 0", geaendert({ersetze(R"("ueberweisung")", "0")}), "JSON: zahlungsart „0" + zahlungsart},
        {"zahlungsart 100", geaendert({ersetze(R"("ueberweisung")", R"("100")")}),
         "JSON: zahlungsart „100" + zahlungsart},
        {"leistungsdatumVon", geaendert({kopf(R"("leistungsdatumVon": "2024-02-30")")}),
         "JSON: leistungsdatumVon „2024-02-30“ ist kein Datum JJJJ-MM-TT"},
        {"anzahlung", geaendert({kopf(R"("anzahlung": "NaN")")}), "JSON: anzahlung „NaN“ ist keine Zahl"},
        {"rundung", geaendert({kopf(R"("rundung": "-Infinity")")}), "JSON: rundung „-Infinity“ ist keine Zahl"},
        {"nachlaesse mit Zahl", geaendert({kopf(R"("nachlaesse": [1])")}), "JSON: nachlaesse" + keineObjekte},
        {"zuschlaege mit null", geaendert({kopf(R"("zuschlaege": [{"betrag": 1, "grund": "x"}, null])")}),
         "JSON: zuschlaege" + keineObjekte},
        {"Nachlass betrag", geaendert({kopf(R"("nachlaesse": [{"betrag": "1e999"}])")}),
         "JSON: betrag „1e999“ ist keine Zahl"},
        {"Nachlass satz", geaendert({kopf(R"("nachlaesse": [{"betrag": 1, "satz": "nan"}])")}),
         "JSON: satz „nan“ ist keine Zahl"},
        {"Nachlass prozent, auch wenn er wegfiele", geaendert({kopf(R"("nachlaesse": [{"prozent": "inf"}])")}),
         "JSON: prozent „inf“ ist keine Zahl"},
        {"anhaenge mit Text", geaendert({kopf(R"("anhaenge": ["x"])")}), "JSON: anhaenge" + keineObjekte},
        {"Kennungen des Verkäufers", geaendert({verkaeufer(R"("weitereKennungen": [[]])")}),
         "JSON: weitereKennungen" + keineObjekte},
        {"Kennungen des Käufers", geaendert({kaeufer(R"("weitereKennungen": [{}, true])")}),
         "JSON: weitereKennungen" + keineObjekte},
        {"Kennungen der Lieferung", geaendert({wurzel(R"("lieferung": {"weitereKennungen": ["x"]})")}),
         "JSON: weitereKennungen" + keineObjekte},
        {"Zeile von", geaendert({zeile2(R"("von": "2024-13-01")")}),
         "JSON: von „2024-13-01“ ist kein Datum JJJJ-MM-TT"},
        {"Zeile bis", geaendert({zeile2(R"("bis": "01.01.2024")")}),
         "JSON: bis „01.01.2024“ ist kein Datum JJJJ-MM-TT"},
        {"Zeile listenpreis", geaendert({zeile2(R"("listenpreis": "inf")")}), "JSON: listenpreis „inf“ ist keine Zahl"},
        {"Zeile klassifikationen", geaendert({zeile2(R"("klassifikationen": [1])")}),
         "JSON: klassifikationen" + keineObjekte},
        {"Zeile merkmale", geaendert({zeile2(R"("merkmale": ["a"])")}), "JSON: merkmale" + keineObjekte},
        {"Zeile nachlaesse", geaendert({zeile2(R"("nachlaesse": [2])")}), "JSON: nachlaesse" + keineObjekte},
        {"Zeile zuschlaege", geaendert({zeile2(R"("zuschlaege": [{"betrag": "inf"}])")}),
         "JSON: betrag „inf“ ist keine Zahl"},
        {"Zeile preisbasismenge", geaendert({zeile2(R"("preisbasismenge": "1e400")")}),
         "JSON: preisbasismenge „1e400“ ist keine Zahl"},
        {"Zeile nettopreis", geaendert({zeile2(R"("nettopreis": "-nan")")}), "JSON: nettopreis „-nan“ ist keine Zahl"},

        // the header
        {"nummer 0", geaendert({ersetze(R"("R-2024-17")", R"("0")")}),
         "JSON: Rechnungsnummer „0“ ist keine gültige Nummer"},
        {"nummer nur Nullen", geaendert({ersetze(R"("R-2024-17")", R"("0000")")}),
         "JSON: Rechnungsnummer „0000“ ist keine gültige Nummer"},
        {"nummer -7 als Zahl", geaendert({ersetze(R"("R-2024-17")", "-7")}),
         "JSON: Rechnungsnummer „-7“ ist keine gültige Nummer"},
        {"kleinste Nummer", geaendert({ersetze(R"("R-2024-17")", R"("-9223372036854775808")")}),
         "JSON: Rechnungsnummer „-9223372036854775808“ ist keine gültige Nummer"},
        {"datum 31. Februar", geaendert({ersetze(R"("2024-03-15")", R"("2024-02-31")")}),
         "JSON: datum „2024-02-31“ ist kein Datum JJJJ-MM-TT"},
        {"datum ohne Jahrhundert", geaendert({ersetze(R"("2024-03-15")", R"("24-03-15")")}),
         "JSON: datum „24-03-15“ ist kein Datum JJJJ-MM-TT"},
        {"leistungsdatum", geaendert({kopf(R"("leistungsdatum": "2024/03/15")")}),
         "JSON: leistungsdatum „2024/03/15“ ist kein Datum JJJJ-MM-TT"},
        {"faellig als Zahl", geaendert({kopf(R"("faellig": 2024)")}), "JSON: faellig „2024“ ist kein Datum JJJJ-MM-TT"},
        {"leistungsdatumBis im Jahr 0", geaendert({kopf(R"("leistungsdatumBis": "0000-01-01")")}),
         "JSON: leistungsdatumBis „0000-01-01“ ist kein Datum JJJJ-MM-TT"},
        {"skontoProzent", geaendert({kopf(R"("skontoProzent": "inf")")}), "JSON: skontoProzent „inf“ ist keine Zahl"},

        // the lines
        {"positionen fehlt", geaendert({ersetze(R"("positionen")", R"("Positionen")")}), "JSON: positionen fehlt"},
        {"positionen mit Zahl", geaendert({ersetze(R"("positionen": [)", R"("positionen": [1, )")}),
         "JSON: positionen fehlt"},
        {"positionen als Objekt",
         geaendert({wurzel(R"("positionen": {})"), ersetze(R"("positionen": [)", R"("alt": [)")}),
         "JSON: positionen fehlt"},
        {"menge", geaendert({ersetze(R"("menge": 2)", R"("menge": "nan")")}), "JSON: menge „nan“ ist keine Zahl"},
        {"gesamt", geaendert({ersetze(R"("menge": 1, "gesamt": 10)", R"("menge": 1, "gesamt": "Infinity")")}),
         "JSON: gesamt „Infinity“ ist keine Zahl"},
        {"steuersatz",
         geaendert({ersetze(R"("gesamt": 10, "steuersatz": 19)", R"("gesamt": 10, "steuersatz": "1e999")")}),
         "JSON: steuersatz „1e999“ ist keine Zahl"},
        {"kategorie unbekannt", geaendert({zeile2(R"("kategorie": " sx ")")}),
         "JSON: kategorie „sx“ unbekannt (S, Z, E, AE, K, G, O)"},
        {"einzelpreis bei Preisprüfung",
         geaendert({preisPruefung, ersetze(R"("einzelpreis": 50)", R"("einzelpreis": "inf")")}),
         "JSON: einzelpreis „inf“ ist keine Zahl"},
        {"rabatt bei Preisprüfung",
         geaendert({preisPruefung, ersetze(R"("einzelpreis": 50)", R"("einzelpreis": 50, "rabatt": "nan")")}),
         "JSON: rabatt „nan“ ist keine Zahl"},
        {"Preisprüfung", geaendert({preisPruefung, ersetze(R"("gesamt": 100)", R"("gesamt": 110)")}),
         "Summen: Zeile 1 „Beratung“: 2,00 × 50,00 = 100,00, Zeilensumme laut FileMaker 110,00"},
        {"Preisprüfung mit Rabatt und Vorzeichen",
         geaendert({preisPruefung, ersetze(R"("menge": 2, "einheit": "Std", "einzelpreis": 50, "gesamt": 100)",
                                           R"("menge": -3, "einzelpreis": -100, "rabatt": "10,0", "gesamt": -280)")}),
         "Summen: Zeile 1 „Beratung“: 3,00 × 100,00 − 10,00 % = 270,00, Zeilensumme laut FileMaker 280,00"},

        // the host's totals
        {"steuergruppen basis", geaendert({ersetze(R"("basis": 110)", R"("basis": "inf")")}),
         "JSON: basis „inf“ ist keine Zahl"},
        {"summen netto", geaendert({ersetze(R"("netto": 110)", R"("netto": "nan")")}),
         "JSON: netto „nan“ ist keine Zahl"},
        {"summen brutto", geaendert({ersetze(R"("brutto": 130.9)", R"("brutto": "-inf")")}),
         "JSON: brutto „-inf“ ist keine Zahl"},
    };
    // Each case reads the whole invoice anew; the case name is attached to any mismatch.
    for (const auto& f : faelle) EXPECT_EQ(fehlerText(belegAusJson(f.json)), f.erwartet) << f.name;
}

// When a text holds several faults, only the first one found is reported, so this table pins the
// order of the checks, each case combining two or three faults.
TEST(BelegAusJson, ReihenfolgeDerFehler) {
    // February 30 passes the text form but not the calendar, so the date check itself rejects it.
    const Ersetzung datumFalsch = ersetze(R"("2024-03-15")", R"("2024-02-30")");
    const std::string datumText = "JSON: datum „2024-02-30“ ist kein Datum JJJJ-MM-TT";
    const Ersetzung ohnePositionen = ersetze(R"("positionen")", R"("Positionen")");
    const Ersetzung zahlungsartFalsch = ersetze(R"("ueberweisung")", R"("Scheck")");
    const std::string zahlungsartText =
        "JSON: zahlungsart „Scheck“ unbekannt (Code nach UNTDID 4461 oder ueberweisung, lastschrift, karte, bar, "
        "online)";
    const Ersetzung nummerNull = ersetze(R"("R-2024-17")", R"("0")");
    // Three faults in the first line at once: a total of 110 against 2 × 50, an unknown category
    // and a rate that is no number; which one wins depends on whether the price check is on.
    const Ersetzung ersteZeileFalsch =
        ersetze(R"("gesamt": 100, "steuersatz": 19)", R"("gesamt": 110, "kategorie": "X", "steuersatz": "nan")");
    const std::string kategorieText = "JSON: kategorie „X“ unbekannt (S, Z, E, AE, K, G, O)";
    // Only the second line has quantity 1 in the fixture, so this anchor is unique.
    const Ersetzung zweiteMengeNan = ersetze(R"("menge": 1)", R"("menge": "nan")");
    const Ersetzung art = ersetze(R"("art": "rechnung")", R"("art": "x")");
    const Ersetzung version = ersetze(R"("version": 1)", R"("version": 3)");
    // The order the cases pin: format, version, art, then the further data (line dates before the
    // header date, earlier invoice date before payment kind, allowances before attachments before
    // seller identifiers), payment kind, invoice number, header date, due date before the service
    // end date, cash discount, lines in order, VAT groups and totals last. Within a line the
    // quantity is read before the price check, which comes before the category, which comes before
    // the rate.
    const Fehlerfall faelle[] = {
        {"Kopfdatum vor fehlenden Positionen", geaendert({ohnePositionen, datumFalsch}), datumText},
        {"Zahlungsart vor Rechnungsnummer", geaendert({nummerNull, zahlungsartFalsch}), zahlungsartText},
        {"Preisprüfung vor Kategorie und Steuersatz der Zeile", geaendert({preisPruefung, ersteZeileFalsch}),
         "Summen: Zeile 1 „Beratung“: 2,00 × 50,00 = 100,00, Zeilensumme laut FileMaker 110,00"},
        {"Kategorie vor Steuersatz der Zeile", geaendert({ersteZeileFalsch}), kategorieText},
        {"Menge vor Kategorie der Zeile", geaendert({ersetze(R"("menge": 2)", R"("menge": "nan", "kategorie": "X")")}),
         "JSON: menge „nan“ ist keine Zahl"},
        {"erste Zeile vor zweiter", geaendert({ersteZeileFalsch, zweiteMengeNan}), kategorieText},
        {"format vor version", geaendert({ersetze(R"("ZUGFeRD-JSON")", R"("x")"), version}),
         "JSON: format ist nicht „ZUGFeRD-JSON“"},
        {"version vor art", geaendert({version, art}), "JSON: Version 3 wird nicht unterstützt (erwartet 1)"},
        {"art vor den weiteren Daten", geaendert({art, zahlungsartFalsch}),
         "JSON: art „x“ unbekannt (rechnung, gutschrift, korrektur)"},
        {"Datum einer Zeile vor Kopfdatum", geaendert({datumFalsch, zeile2(R"("von": "x")")}),
         "JSON: von „x“ ist kein Datum JJJJ-MM-TT"},
        {"vorherigeRechnungDatum vor Zahlungsart",
         geaendert({zahlungsartFalsch, kopf(R"("vorherigeRechnungDatum": "y")")}),
         "JSON: vorherigeRechnungDatum „y“ ist kein Datum JJJJ-MM-TT"},
        {"Nachlässe vor Anhängen", geaendert({kopf(R"("anhaenge": [1], "nachlaesse": [1])")}),
         "JSON: nachlaesse enthält Einträge, die keine Objekte sind"},
        {"Anhänge vor Kennungen des Verkäufers",
         geaendert({kopf(R"("anhaenge": [1])"), verkaeufer(R"("weitereKennungen": [1])")}),
         "JSON: anhaenge enthält Einträge, die keine Objekte sind"},
        {"Rechnungsnummer vor Datum", geaendert({datumFalsch, nummerNull}),
         "JSON: Rechnungsnummer „0“ ist keine gültige Nummer"},
        {"faellig vor leistungsdatumBis", geaendert({kopf(R"("leistungsdatumBis": "b", "faellig": "f")")}),
         "JSON: faellig „f“ ist kein Datum JJJJ-MM-TT"},
        {"Datum vor Skonto", geaendert({datumFalsch, kopf(R"("skontoProzent": "inf")")}), datumText},
        {"Skonto vor Positionen", geaendert({ohnePositionen, kopf(R"("skontoProzent": "inf")")}),
         "JSON: skontoProzent „inf“ ist keine Zahl"},
        {"Zeilen vor Steuergruppen", geaendert({zweiteMengeNan, ersetze(R"("basis": 110)", R"("basis": "inf")")}),
         "JSON: menge „nan“ ist keine Zahl"},
        {"Steuergruppen vor Summen",
         geaendert({ersetze(R"("netto": 110)", R"("netto": "nan")"), ersetze(R"("basis": 110)", R"("basis": "inf")")}),
         "JSON: basis „inf“ ist keine Zahl"},
    };
    // Same loop as for the single faults; the name tells which pair of checks was out of order.
    for (const auto& f : faelle) EXPECT_EQ(fehlerText(belegAusJson(f.json)), f.erwartet) << f.name;
}

// ---- the record from the header ------------------------------------------------------------

TEST(BelegAusJson, ArtNummerUndTitel) {
    // typCode and nummer are the stored values, nummerText the text kept for the XML and titel the
    // title built from art and the number as written.
    struct Fall {
        std::string json;
        std::int32_t typCode;
        std::int64_t nummer;
        const char* nummerText;
        const char* titel;
    };
    const std::string nummer = R"("R-2024-17")";
    const std::string art = R"("art": "rechnung")";
    // Leading zeros stay in the text, surrounding spaces go; a plus sign is dropped from the text
    // but stays in the title. A JSON number 17.0 becomes "17". A value past the 64-bit range keeps
    // its text and yields 1. art is trimmed and case-insensitive, Rechnungskorrektur is accepted,
    // corrections still get the title "Rechnung", and null counts as an invoice.
    const Fall faelle[] = {
        // Digits stay as typed, so the XML shows the number printed on the invoice.
        {geaendert({ersetze(nummer, R"("0042")")}), 380, 42, "0042", "Rechnung 0042"},
        {geaendert({ersetze(nummer, R"(" 0000123456 ")")}), 380, 123456, "0000123456", "Rechnung 0000123456"},
        {geaendert({ersetze(nummer, R"("+42")")}), 380, 42, "42", "Rechnung +42"},
        {geaendert({ersetze(nummer, "17")}), 380, 17, "17", "Rechnung 17"},
        {geaendert({ersetze(nummer, "17.0")}), 380, 17, "17", "Rechnung 17"},
        {geaendert({ersetze(nummer, R"("+9223372036854775807")")}), 380, 9223372036854775807, "9223372036854775807",
         "Rechnung +9223372036854775807"},
        {geaendert({ersetze(nummer, R"("9223372036854775808")")}), 380, 1, "9223372036854775808",
         "Rechnung 9223372036854775808"},
        {geaendert({ersetze(art, R"("art": " Gutschrift ")")}), 381, 1, "R-2024-17", "Gutschrift R-2024-17"},
        {geaendert({ersetze(art, R"("art": "KORREKTUR")")}), 384, 1, "R-2024-17", "Rechnung R-2024-17"},
        {geaendert({ersetze(art, R"("art": "Rechnungskorrektur")")}), 384, 1, "R-2024-17", "Rechnung R-2024-17"},
        {geaendert({ersetze(art, R"("art": null)")}), 380, 1, "R-2024-17", "Rechnung R-2024-17"},
    };
    // Every field is compared for every case, labelled by the expected title.
    for (const auto& f : faelle) {
        const Beleg b = gelesen(f.json);
        EXPECT_EQ(b.rechnung.typCode, f.typCode) << f.titel;
        EXPECT_EQ(b.rechnung.nummer, f.nummer) << f.titel;
        EXPECT_EQ(b.zusatz.nummer, f.nummerText) << f.titel;
        EXPECT_EQ(b.titel, f.titel);
    }
}

// Either outcome passes as long as no failure of the kind json is reported; when the text is read,
// the number is 0 and the title keeps its trailing space.
TEST(BelegAusJson, OhneNummer) {
    // A blank number is no failure of the JSON; the completeness check names it.
    auto r = belegAusJson(geaendert({ersetze(R"("R-2024-17")", R"(" ")")}));
    if (const auto* f = std::get_if<ZUGFeRD::Fehler>(&r)) {
        EXPECT_NE(f->art, ZUGFeRD::Fehler::json) << f->description();
    } else {
        EXPECT_EQ(std::get<Beleg>(r).rechnung.nummer, 0);
        EXPECT_EQ(std::get<Beleg>(r).zusatz.nummer, "");
        EXPECT_EQ(std::get<Beleg>(r).titel, "Rechnung ");
    }
}

TEST(BelegAusJson, VersionenDieGelten) {
    // Each of these is read as version 1: 1.9 by truncation, "1,0" by decimal comma, true as 1,
    // and the quoted forms as numbers.
    for (const char* v : {"1", "1.9", R"("1")", R"("1,0")", R"(" 1 ")", "true", R"("1e0")"})
        EXPECT_EQ(fehlerText(belegAusJson(geaendert({ersetze(R"("version": 1)", std::string(R"("version": )") + v)}))),
                  "(gelesen)")
            << v;
}

// The fixture gives 14 days; skonto members go into the header via kopf, and the payment text is
// built from days and percent unless zahlungsbedingungen is given.
TEST(BelegAusJson, Zahlungsbedingungen) {
    struct Fall {
        const char* mitglieder;
        const char* text;
        double prozent, tage;
    };
    // A percent without valid days is not stored; it goes into the text instead, with two
    // decimals. With valid days both are stored and the text stays plain; 7.9 days truncate to 7,
    // NaN days count as none, and a negative percent is dropped. A given text is trimmed and CR or
    // CRLF become LF.
    const Fall faelle[] = {
        {R"("x": 0)", "Zahlbar innerhalb von 14 Tagen ohne Abzug.", 0, 0},
        {R"("skontoProzent": 2)", "Zahlbar innerhalb von 14 Tagen ohne Abzug. Skonto: 2,00 %.", 0, 0},
        {R"("skontoProzent": "2,5", "skontoTage": 10)", "Zahlbar innerhalb von 14 Tagen ohne Abzug.", 2.5, 10},
        {R"("skontoProzent": 3, "skontoTage": 7.9)", "Zahlbar innerhalb von 14 Tagen ohne Abzug.", 3, 7},
        {R"("skontoProzent": 3, "skontoTage": "nan")", "Zahlbar innerhalb von 14 Tagen ohne Abzug. Skonto: 3,00 %.", 0,
         0},
        {R"("skontoProzent": -3, "skontoTage": 7)", "Zahlbar innerhalb von 14 Tagen ohne Abzug.", 0, 0},
        {R"("zahlungsbedingungen": " 30 Tage\r\nnetto\r ")", "30 Tage\nnetto", 0, 0},
    };
    for (const auto& f : faelle) {
        const Beleg b = gelesen(geaendert({kopf(f.mitglieder)}));
        EXPECT_EQ(b.rechnung.zahlungsbedingungen, f.text) << f.mitglieder;
        EXPECT_EQ(b.rechnung.skontoProzent, f.prozent) << f.mitglieder;
        EXPECT_EQ(b.rechnung.skontoTage, f.tage) << f.mitglieder;
    }
    // Zero, negative, unreadable, null and infinite targets all give payment at once.
    for (const char* ziel : {"0", "-5", R"("x")", "null", R"("-inf")"}) {
        const Beleg b =
            gelesen(geaendert({ersetze(R"("zahlungszielTage": 14)", std::string(R"("zahlungszielTage": )") + ziel)}));
        EXPECT_EQ(b.rechnung.zahlungsbedingungen, "Zahlbar sofort ohne Abzug.") << ziel;
    }
    // A target beyond the 64-bit range saturates, as the version does.
    const Beleg riesig = gelesen(geaendert({ersetze(R"("zahlungszielTage": 14)", R"("zahlungszielTage": 1e300)")}));
    EXPECT_EQ(riesig.rechnung.zahlungsbedingungen, "Zahlbar innerhalb von 9223372036854775807 Tagen ohne Abzug.");
}

// The seller's VAT identifier is normalised (spaces, dots, dashes, tab and no-break space removed,
// upper-cased) and becomes steuerId; a tax number given beside it is kept separately. When the
// identifier is blank after normalising, the tax number takes its place and the separate field
// stays empty.
TEST(BelegAusJson, ParteienUndSteuerkennungen) {
    struct Fall {
        const char* ustId;
        const char* steuernummer;
        const char* steuerId;
        const char* separateSteuernummer;
    };
    // What the check accepts is what is stored and written.
    const Fall faelle[] = {
        {"DE 136 695 976", "", "DE136695976", ""},
        {"de 136.695.976", "12/345/67890", "DE136695976", "12/345/67890"},
        {R"(de-136\t695\u00a0976)", "", "DE136695976", ""},
        {"", "12/345/67890", "12/345/67890", ""},
        {" - . ", "12/345/67890", "12/345/67890", ""},
    };
    for (const auto& f : faelle) {
        const Beleg b = gelesen(
            geaendert({ersetze(R"("ustId": "DE136695976")", std::string(R"("ustId": ")") + f.ustId +
                                                                R"(", "steuernummer": ")" + f.steuernummer + "\"")}));
        EXPECT_EQ(b.settings.steuerId, f.steuerId) << f.ustId;
        EXPECT_EQ(b.zusatz.verkaeuferSteuernummer, f.separateSteuernummer) << f.ustId;
    }

    // These anchors depend on the fixture's exact line breaks: the seller's country is followed by
    // its VAT identifier, the buyer's by the closing brace.
    const Beleg b = gelesen(
        geaendert({ersetze(R"("name": "Muster GmbH")", R"("kontoinhaber": "Hans Muster", "name": "Muster GmbH")"),
                   ersetze("\"land\": \"DE\",\n    \"ustId\"", "\"land\": \" \",\n    \"ustId\""),
                   kaeufer(R"("ansprechpartner": "  ", "ustId": "at u 1234.5678")"),
                   ersetze("\"land\": \"DE\"\n  }", "\"land\": \"fr\"\n  }")}));
    // An explicit account holder wins over the seller's name.
    EXPECT_EQ(b.settings.kontoinhaber, "Hans Muster");
    // A blank seller country defaults to DE.
    EXPECT_EQ(b.settings.land, "DE");
    // A blank contact counts as none.
    EXPECT_FALSE(b.kaeufer.ansprechpartner);
    // The buyer's identifier is normalised by the same rule as the seller's.
    EXPECT_EQ(b.kaeufer.ustId, "ATU12345678");
    // An unrecognised country stays as written, lower case included.
    EXPECT_EQ(b.kaeufer.land, "fr");
}

// ---- lines -------------------------------------------------------------------------------------

TEST(BelegAusJson, Positionen) {
    // Each change keeps the totals of the fixture.
    const std::string zweite = R"("menge": 1, "gesamt": 10)";
    // Quantity 0 is read as 1, so the line becomes a lump sum with no unit and a unit price equal
    // to the total.
    const Beleg menge0 = gelesen(geaendert({ersetze(zweite, R"("menge": 0, "gesamt": 10)")}));
    EXPECT_EQ(menge0.positionen[1].menge, 1);
    EXPECT_EQ(menge0.positionen[1].einheit, "");
    EXPECT_EQ(menge0.positionen[1].einzelpreis, 10);

    // Any quantity other than 1 without a unit gets "Stk", and the price is total / quantity.
    const Beleg menge3 = gelesen(geaendert({ersetze(zweite, R"("menge": 3, "gesamt": 10)")}));
    EXPECT_EQ(menge3.positionen[1].einheit, "Stk");
    EXPECT_DOUBLE_EQ(menge3.positionen[1].einzelpreis, 10.0 / 3);

    // On a credit note the negative quantity and total are both stored as positive amounts.
    const Beleg gutschrift = gelesen(geaendert(
        {ersetze(R"("art": "rechnung")", R"("art": "gutschrift")"), ersetze(zweite, R"("menge": -1, "gesamt": -10)")}));
    EXPECT_EQ(gutschrift.positionen[1].menge, 1);
    EXPECT_EQ(gutschrift.positionen[1].netto, 10);
    EXPECT_EQ(gutschrift.positionen[1].einheit, "");

    // With gross prices the totals are reduced by the line's 19 % rate: 119 gives 100 and "11,90"
    // gives 10, and the unit price follows from the net total.
    const Beleg brutto =
        gelesen(geaendert({kopf(R"("preise": "Brutto")"), ersetze(R"("gesamt": 100)", R"("gesamt": 119)"),
                           ersetze(R"("gesamt": 10,)", R"("gesamt": "11,90",)")}));
    EXPECT_EQ(brutto.positionen[0].netto, 100);
    EXPECT_EQ(brutto.positionen[0].einzelpreis, 50);
    EXPECT_EQ(brutto.positionen[1].netto, 10);

    // The first non-blank line of a name becomes the name, the rest the description, trimmed and
    // with line breaks normalised; a numeric buyer article number is stored as text.
    const Beleg texte = gelesen(geaendert(
        {ersetze(R"("bezeichnung": "Beratung")", R"("bezeichnung": " \tBeratung \r\nvor Ort\r\n\r\nmit Bericht \n")"),
         ersetze(R"("bezeichnung": "Versand")",
                 R"("bezeichnung": "\n\nVersand", "artikelnr": "V1", "artikelnrKaeufer": 7, "einheit": "Paket", )"
                 R"("einheitCode": "xpk")")}));
    EXPECT_EQ(texte.positionen[0].bezeichnung, "Beratung");
    EXPECT_EQ(texte.positionen[0].beschreibung.value_or("(keine)"), "vor Ort\n\nmit Bericht");
    EXPECT_EQ(texte.positionen[1].bezeichnung, "Versand");
    EXPECT_FALSE(texte.positionen[1].beschreibung);
    EXPECT_EQ(texte.positionen[1].artikelnr, "V1");
    EXPECT_EQ(texte.positionen[1].artikelnrKaeufer, "7");
    EXPECT_EQ(texte.positionen[1].einheit, "");  // the code of the further data takes its place
    EXPECT_EQ(texte.zusatz.zeilen[1].einheitCode, "XPK");

    // Leading line breaks go with the trimming: only a blank text has no name.
    const Beleg zweiteZeile =
        gelesen(geaendert({ersetze(R"("bezeichnung": "Versand")", R"("bezeichnung": " \n Versand")")}));
    EXPECT_EQ(zweiteZeile.positionen[1].bezeichnung, "Versand");
    const Beleg ohneName = gelesen(geaendert({ersetze(R"("bezeichnung": "Versand")", R"("bezeichnung": "\t\r\n ")")}));
    EXPECT_EQ(ohneName.positionen[1].bezeichnung, "Position 2");
    EXPECT_FALSE(ohneName.positionen[1].beschreibung);

    // S, Z, an empty text and null give no stored category, case-insensitively.
    for (const char* k : {R"("s")", R"("Z")", R"("")", "null"}) {
        const Beleg b = gelesen(geaendert({zeile2(std::string(R"("kategorie": )") + k)}));
        EXPECT_FALSE(b.positionen[1].kategorie) << k;
    }

    // A huge quantity is kept, the price becomes 100 / 1e300, and the unit defaults to "Stk" since
    // the quantity is not 1.
    const Beleg gross = gelesen(geaendert({ersetze(R"("menge": 2, "einheit": "Std", "einzelpreis": 50, "gesamt": 100)",
                                                   R"("menge": 1e300, "gesamt": 100)")}));
    EXPECT_EQ(gross.positionen[0].menge, 1e300);
    EXPECT_DOUBLE_EQ(gross.positionen[0].einzelpreis, 1e-298);
    EXPECT_EQ(gross.positionen[0].einheit, "Stk");
}

// The second line is put at 0 % and the VAT groups split 100 at 19 % and 10 at 0 %, so tax 19 and
// gross 129 keep the totals consistent.
TEST(BelegAusJson, KategorieDerZeile) {
    // A reverse-charge line at 0 % with the buyer's VAT identifier, and totals to match.
    const Beleg b = gelesen(geaendert(
        {ersetze(R"("gesamt": 10, "steuersatz": 19)", R"("gesamt": 10, "steuersatz": 0, "kategorie": " ae ")"),
         kaeufer(R"("ustId": "ATU12345678")"), ersetze(R"("steuer": 20.9,)", R"("steuer": 19,)"),
         ersetze(R"("brutto": 130.9)", R"("brutto": 129)"),
         ersetze(R"([{"satz": 19, "basis": 110, "steuer": 20.9}])",
                 R"([{"satz": 19, "basis": 100, "steuer": 19}, {"satz": 0, "basis": 10, "steuer": 0}])")}));
    EXPECT_FALSE(b.positionen[0].kategorie);
    // " ae " is trimmed and upper-cased.
    EXPECT_EQ(b.positionen[1].kategorie.value_or(""), "AE");
    EXPECT_EQ(b.positionen[1].steuersatz, 0);
}

TEST(BelegAusJson, PreispruefungInnerhalbDerToleranz) {
    const Ersetzung an = kopf(R"("pruefeEinzelpreise": "ja")");
    const std::string preis = R"("einzelpreis": 50)";
    // Each variant makes the first line compute to 100 in some other way; the first line's
    // quantity is 2, so a minus sign on the price alone still matches since amounts are compared
    // without sign.
    const std::vector<std::string> ersteZeile = {
        R"("einzelpreis": 50.005)",                                                  // 100.01
        R"("einzelpreis": "62,5", "rabatt": 20)",                                    // 125 less 20 %
        R"("einzelpreis": 55, "nachlaesse": [{"betrag": 10, "grund": "Aktion"}])",   // 110 - 10
        R"("einzelpreis": 45, "zuschlaege": [{"betrag": 10, "grund": "Anfahrt"}])",  // 90 + 10
        R"("einzelpreis": -50)",                                                     // the amounts count
        R"("einzelpreis": " ")",                                                     // no price: no check
    };
    // Every variant must be read without any failure.
    for (const auto& e : ersteZeile)
        EXPECT_EQ(fehlerText(belegAusJson(geaendert({an, ersetze(preis, e)}))), "(gelesen)") << e;
    // Without a quantity there is no check, so the price is never read.
    EXPECT_EQ(fehlerText(belegAusJson(
                  geaendert({an, ersetze(R"("menge": 2, )", ""), ersetze(preis, R"("einzelpreis": "inf")")}))),
              "(gelesen)");
    // The message shows the computed and the given total with decimal commas.
    EXPECT_EQ(fehlerText(belegAusJson(geaendert({an, ersetze(preis, R"("einzelpreis": 50.01)")}))),
              "Summen: Zeile 1 „Beratung“: 2,00 × 50,01 = 100,02, Zeilensumme laut FileMaker 100,00");
    // Without the check a price that is no number is never read either.
    EXPECT_EQ(fehlerText(belegAusJson(geaendert({ersetze(preis, R"("einzelpreis": "inf")")}))), "(gelesen)");
}

// Units that are not recognised are stored as piece and listed once in a hint.
TEST(BelegAusJson, Einheitenhinweis) {
    const std::string zweite = R"("menge": 1, "gesamt": 10)";
    // "KARTONS." is listed as the same unit as " Kartons ": the hint keeps only the first, trimmed
    // spelling.
    const Beleg b = gelesen(geaendert({ersetze(R"("einheit": "Std")", R"("einheit": " Kartons ")"),
                                       ersetze(zweite, R"("menge": 3, "einheit": "KARTONS.", "gesamt": 10)")}));
    EXPECT_EQ(b.hinweise, (std::vector<std::string>{"Einheit nicht erkannt, als Stück (C62) übernommen: Kartons"}));

    // Two different unknown units share one hint, joined by a comma in line order.
    const Beleg zwei = gelesen(geaendert({ersetze(R"("einheit": "Std")", R"("einheit": "Kolli")"),
                                          ersetze(zweite, R"("menge": 3, "einheit": "Bündel", "gesamt": 10)")}));
    EXPECT_EQ(zwei.hinweise,
              (std::vector<std::string>{"Einheit nicht erkannt, als Stück (C62) übernommen: Kolli, Bündel"}));

    // A blank unit is no unknown unit and gives no hint.
    const Beleg leer = gelesen(geaendert({ersetze(R"("einheit": "Std")", R"("einheit": "   ")")}));
    EXPECT_TRUE(leer.hinweise.empty());
}

// ---- the full invoice ------------------------------------------------------------------------------

TEST(BelegAusJson, VollerBeleg) {
    // The full fixture fills every section; the expectations below pin how each value is read and
    // where it is stored.
    const Beleg b = gelesen(datei("voll.json"));
    const Rechnungskopf& r = b.rechnung;
    EXPECT_EQ(r.typCode, 381);
    EXPECT_EQ(r.nummer, 42);
    // The title uses the credit note's word and the number text as written, leading zeros
    // included.
    EXPECT_EQ(b.titel, "Gutschrift 0042");
    EXPECT_EQ(r.datum.value_or(""), "05.01.2024");
    EXPECT_EQ(r.leistungsdatum.value_or(""), "03.01.2024");
    EXPECT_EQ(r.faellig.value_or(""), "04.02.2024");
    EXPECT_EQ(r.leistungsdatumBis.value_or(""), "31.01.2024");
    // The currency is kept as written, even as a symbol.
    EXPECT_EQ(r.waehrung, "€");
    EXPECT_EQ(r.betreff, "Wartung Januar");
    EXPECT_EQ(r.text, "Vielen Dank\nfür Ihren Auftrag.\nDanke\n12.5\n1");
    EXPECT_EQ(r.skontoProzent, 2);
    EXPECT_EQ(r.skontoTage, 10);
    EXPECT_EQ(r.zahlungsbedingungen, "Zahlbar innerhalb von 30 Tagen ohne Abzug.");

    const Verkaeufer& s = b.settings;
    EXPECT_EQ(s.land, "DE");
    EXPECT_EQ(s.steuerId, "DE136695976");
    EXPECT_TRUE(s.kleinunternehmer);
    const Kaeufer& k = b.kaeufer;
    EXPECT_EQ(k.kundennummer, "4711");
    EXPECT_EQ(k.ansprechpartner.value_or(""), "Herr Beispiel");
    EXPECT_EQ(k.land, "AT");
    EXPECT_EQ(k.ustId, "ATU12345678");

    const Zusatz& z = b.zusatz;
    EXPECT_EQ(z.nummer, "0042");
    EXPECT_EQ(z.vorherigeNummer, "R-2023-99");
    EXPECT_EQ(z.vorherigeDatum.value_or(""), "30.12.2023");
    EXPECT_EQ(z.steuerwaehrung, "USD");
    // value_or(-1) tells a stored 0 apart from an absent value.
    EXPECT_EQ(z.steuerInSteuerwaehrung.value_or(-1), 0);
    EXPECT_FALSE(z.steuerpunktdatum);
    EXPECT_EQ(z.steuerpunktCode, "5");
    EXPECT_EQ(z.kaeuferreferenz, "04011000-12345-34");
    // Many text fields compared at once by concatenation; a mismatch shows the whole joined
    // string.
    EXPECT_EQ(z.projekt + z.projektName + z.vertrag + z.bestellnummer + z.auftragsnummer + z.wareneingang +
                  z.lieferschein + z.vergabe + z.objektkennung + z.objektkennungSchema + z.buchungskonto,
              "P-7UmbauV-1B-2A-3W-4L-5G-6O-7AAA4711");
    ASSERT_EQ(z.hinweise.size(), 1u);
    EXPECT_EQ(z.hinweise[0].text, "Lieferung frei Haus");
    EXPECT_EQ(z.hinweise[0].code, "AAI");
    EXPECT_EQ(z.zahlungsart, 59);
    EXPECT_EQ(z.zahlungsartText, "SEPA-Lastschrift");
    EXPECT_EQ(z.mandat, "M-1");
    EXPECT_EQ(z.glaeubigerId, "DE98ZZZ09999999999");
    EXPECT_EQ(z.kaeuferIban, "DE89370400440532013000");
    EXPECT_EQ(z.verwendungszweck, "Rechnung 42");
    EXPECT_EQ(z.leistungsdatumVon.value_or(""), "01.01.2024");
    EXPECT_EQ(z.anzahlung, 10.5);
    // A negative rounding amount keeps its sign.
    EXPECT_EQ(z.rundung, -0.01);

    // The empty allowance is dropped; the one without a rate is spread over the
    // VAT groups after reading and no longer listed as read.
    ASSERT_GE(z.nachlaesse.size(), 1u);
    EXPECT_EQ(z.nachlaesse[0].betrag, 5);
    EXPECT_EQ(z.nachlaesse[0].basis, 50);
    EXPECT_EQ(z.nachlaesse[0].prozent, 10);
    EXPECT_EQ(z.nachlaesse[0].satz, 19);
    EXPECT_EQ(z.nachlaesse[0].kategorie, "S");
    EXPECT_EQ(z.nachlaesse[0].grund, "Treue");
    EXPECT_EQ(z.nachlaesse[0].code, "95");
    EXPECT_FALSE(z.nachlaesse[0].ohneSatz);
    // Every allowance that remains has a reason.
    for (const auto& n : z.nachlaesse) EXPECT_NE(n.grund, "") << n.betrag;
    ASSERT_EQ(z.zuschlaege.size(), 1u);
    EXPECT_EQ(z.zuschlaege[0].betrag, 2.5);
    EXPECT_FALSE(z.zuschlaege[0].ohneSatz);

    ASSERT_EQ(z.anhaenge.size(), 1u);  // the one without kennung is dropped
    EXPECT_EQ(z.anhaenge[0].kennung, "A1");
    EXPECT_EQ(z.anhaenge[0].beschreibung, "Stundenzettel");
    EXPECT_EQ(z.anhaenge[0].mime, "application/pdf");
    EXPECT_EQ(z.anhaenge[0].dateiname, "stunden.pdf");
    // The attachment data stay the text of the JSON.
    EXPECT_EQ(z.anhaenge[0].daten, "QUJDREVG");

    const Zusatz::Partei& v = z.verkaeufer;
    EXPECT_EQ(v.name, "");
    EXPECT_EQ(v.ustId, "");
    EXPECT_EQ(v.handelsname, "Muster");
    EXPECT_EQ(v.kennung + "|" + v.kennungSchema + "|" + v.registernummer + "|" + v.registerSchema,
              "4000001000005|0088|HRB 1|0002");
    EXPECT_EQ(v.strasse + "|" + v.zeile2 + "|" + v.zeile3 + "|" + v.plz + "|" + v.ort + "|" + v.region,
              "Hauptstraße 1|Hinterhaus|3. Stock|10115|Berlin|BE");
    EXPECT_EQ(v.land, "Deutschland");  // as read; the normalised country is in the seller's record
    EXPECT_EQ(v.elektronischeAdresse + "|" + v.elektronischeAdresseSchema, "info@muster.example|EM");
    ASSERT_EQ(v.weitereKennungen.size(), 1u);
    EXPECT_EQ(v.weitereKennungen[0].wert, "K1");
    EXPECT_EQ(v.weitereKennungen[0].schema, "0060");
    EXPECT_EQ(z.verkaeuferSteuernummer, "12/345/67890");
    EXPECT_EQ(z.verkaeuferRechtliches, "Amtsgericht Berlin");
    EXPECT_EQ(z.verkaeuferKontakt, "Frau Muster");
    EXPECT_EQ(z.kaeufer.kennung, "K-9");
    EXPECT_EQ(z.kaeufer.name, "");
    EXPECT_EQ(z.kaeuferTelefon, "089 1");

    ASSERT_TRUE(z.zahlungsempfaenger);
    EXPECT_EQ(z.zahlungsempfaenger->name, "Factoring AG");
    EXPECT_EQ(z.zahlungsempfaenger->ustId, "DE136695976");
    EXPECT_EQ(z.zahlungsempfaenger->land, "AT");
    EXPECT_FALSE(z.steuervertreter);  // a text is no party
    ASSERT_TRUE(z.lieferung);
    EXPECT_EQ(z.lieferung->name, "Lager Süd");  // the root wins over "rechnung"
    EXPECT_EQ(z.lieferung->land, "fr");

    // Lines win over the VAT groups, a later line over an earlier one.
    EXPECT_EQ(z.befreiungsgruende, (std::map<std::string, std::string>{{"E", "zweite"}, {"K", "nur Gruppe"}}));
    // Exemption codes keep only the category that has one.
    EXPECT_EQ(z.befreiungsCodes, (std::map<std::string, std::string>{{"E", "VATEX-EU-79-C"}}));

    ASSERT_EQ(b.positionen.size(), 3u);
    ASSERT_EQ(z.zeilen.size(), 3u);
    const Posten& p1 = b.positionen[0];
    EXPECT_EQ(p1.bezeichnung, "Wartung");
    // The description keeps the indentation inside its lines; only its ends are trimmed.
    EXPECT_EQ(p1.beschreibung.value_or(""), "Heizung\n  Zimmer 1");
    EXPECT_EQ(p1.menge, 3);
    EXPECT_EQ(p1.netto, 150);
    EXPECT_EQ(p1.einzelpreis, 50);
    // A given unit is kept with its trailing dot.
    EXPECT_EQ(p1.einheit, "Std.");
    EXPECT_EQ(p1.kategorie.value_or(""), "E");
    EXPECT_EQ(p1.artikelnrKaeufer, "K-1");
    const Zusatz::Zeile& z1 = z.zeilen[0];
    EXPECT_EQ(z1.notiz, "Notiz\nzwei");
    EXPECT_EQ(z1.von.value_or(""), "01.01.2024");
    EXPECT_EQ(z1.bis.value_or(""), "31.01.2024");
    EXPECT_EQ(z1.listenpreis.value_or(0), 60);
    EXPECT_EQ(z1.artikelnrKaeufer, "K-1");
    EXPECT_EQ(z1.gtin + "|" + z1.gtinSchema + "|" + z1.klassifikation + "|" + z1.klassifikationSchema,
              "4000001000005|0160|123|TST");
    ASSERT_EQ(z1.klassifikationen.size(), 1u);
    EXPECT_EQ(z1.klassifikationen[0].code + "|" + z1.klassifikationen[0].schema + "|" + z1.klassifikationen[0].version,
              "1|STI|2");
    EXPECT_EQ(z1.ursprungsland, "DE");
    ASSERT_EQ(z1.merkmale.size(), 1u);
    EXPECT_EQ(z1.merkmale[0].name + "=" + z1.merkmale[0].wert, "Farbe=rot");
    EXPECT_EQ(z1.nr, "10");
    EXPECT_FALSE(z1.preisbasismenge);
    EXPECT_EQ(z1.nettopreis.value_or(0), 12.5);
    // The price text keeps the digits as written, trailing zero included.
    EXPECT_EQ(z1.nettopreisText, "12.50");
    ASSERT_EQ(z1.nachlaesse.size(), 1u);
    EXPECT_EQ(z1.nachlaesse[0].grund, "Zeilenrabatt");
    EXPECT_TRUE(z1.zuschlaege.empty());

    // A line without a name is called by its position.
    EXPECT_EQ(b.positionen[1].bezeichnung, "Position 2");
    EXPECT_EQ(b.positionen[1].menge, 1);
    EXPECT_EQ(b.positionen[1].einheit, "");
    EXPECT_EQ(z.zeilen[1].einheitCode, "H87");
    EXPECT_EQ(z.zeilen[1].preisbasismenge.value_or(0), 2);
    // A price written with an exponent is stored by value and has no text.
    EXPECT_EQ(z.zeilen[1].nettopreis.value_or(0), 5e-05);
    EXPECT_EQ(z.zeilen[1].nettopreisText, "");
    EXPECT_EQ(b.positionen[2].einheit, "Stk");
    EXPECT_FALSE(z.zeilen[2].nettopreis);
    EXPECT_TRUE(b.hinweise.empty());
}

// ---- the further data on their own ------------------------------------------------------------------

Zusatz zusatz(std::string_view text) {
    // Calls zusatzAusJson directly with the "rechnung" object (or an empty one), empty objects for
    // the second and third arguments, the root and the line objects; on failure the test fails and
    // a default record is returned.
    const JsonWert wurzel = json(text);
    const JsonWert leer{JsonWert::Objekt{}};
    const JsonWert* r = objektFeld(wurzel, "rechnung");
    auto z = zusatzAusJson(r ? *r : leer, leer, leer, wurzel, objekteAusFeld(wurzel, "positionen"));
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&z)) {
        ADD_FAILURE() << f->description();
        return {};
    }
    return std::get<Zusatz>(std::move(z));
}

TEST(ZusatzAusJson, Nettopreis) {
    struct Fall {
        const char* nettopreis;
        double wert;
        const char* text;
    };
    // The sign is dropped, a decimal comma becomes a dot in the text, a plus sign goes while
    // leading zeros stay, and a JSON number is written out anew (12.50 gives "12.5"). Forms with
    // an exponent are read by value with no text. Unreadable texts give value 0 but keep their
    // text, with commas still turned to dots.
    const Fall faelle[] = {
        {"\"-12,50\"", 12.5, "12.50"},
        {"\"+0012.500\"", 12.5, "0012.500"},
        {"12.50", 12.5, "12.5"},
        {"\"5e-05\"", 5e-05, ""},  // read by value: the sign of the exponent must not be dropped
        {"\"-5E-05\"", 5e-05, ""},
        {"1e-7", 1e-7, ""},
        {"\".5\"", 0.5, ".5"},
        {"\"abc\"", 0, "abc"},  // unreadable: kept so that the field check reports it
        {"\"--5\"", 0, "--5"},
        {"\"1.234,50\"", 0, "1.234.50"},
        {"\"-1-2\"", 0, "-1-2"},
        {"0", 0, "0"},
    };
    for (const auto& f : faelle) {
        const Zusatz z = zusatz(std::string("{\"positionen\": [{\"nettopreis\": ") + f.nettopreis + "}]}");
        ASSERT_EQ(z.zeilen.size(), 1u);
        EXPECT_EQ(z.zeilen[0].nettopreis.value_or(-1), f.wert) << f.nettopreis;
        EXPECT_EQ(z.zeilen[0].nettopreisText, f.text) << f.nettopreis;
    }
    // null, a blank text and an array all give neither a price nor a text.
    for (const char* leer : {"null", "\" \"", "[]"}) {
        const Zusatz z = zusatz(std::string("{\"positionen\": [{\"nettopreis\": ") + leer + "}]}");
        EXPECT_FALSE(z.zeilen[0].nettopreis) << leer;
        EXPECT_EQ(z.zeilen[0].nettopreisText, "") << leer;
    }
}

TEST(ZusatzAusJson, OptionaleParteien) {
    const Zusatz beide =
        zusatz(R"({"lieferung": {"name": "Wurzel"}, "rechnung": {"lieferung": {"name": "Rechnung"}}})");
    // The root's party wins when both are objects.
    EXPECT_EQ(beide.lieferung.value().name, "Wurzel");
    const Zusatz innen =
        zusatz(R"({"lieferung": [], "rechnung": {"lieferung": {"name": "Rechnung", "land": "Schweiz"}}})");
    // A root value that is no object is passed over for the one inside "rechnung", whose country
    // name is mapped to its code.
    EXPECT_EQ(innen.lieferung.value().name, "Rechnung");
    EXPECT_EQ(innen.lieferung.value().land, "CH");
    // A plain text is no party, while an object whose fields are all blank still creates one.
    const Zusatz text = zusatz(R"({"lieferung": "Lager", "steuervertreter": {"ustId": " ", "land": ""}})");
    EXPECT_FALSE(text.lieferung);
    ASSERT_TRUE(text.steuervertreter);
    EXPECT_EQ(text.steuervertreter->ustId, "");
    EXPECT_EQ(text.steuervertreter->land, "");  // an empty country stays empty
}

TEST(ZusatzAusJson, HinweiseUndBetraege) {
    // Only hint objects with text are kept: the plain string and the code-only entry are dropped,
    // codes are upper-cased and lone CRs become LFs. Of the allowances only the first is not kept.
    // A zuschlaege value that is no array gives none.
    const Zusatz z = zusatz(R"({"rechnung": {
        "hinweise": ["Danke", {"text": "Lieferung frei Haus", "code": "aai"}, {"code": "x"}, {"text": "a\r\rb"}],
        "nachlaesse": [{"betrag": 0.0001}, {"betrag": 0, "code": "95"}, {"betrag": "0,0002"},
                       {"betrag": 5, "kategorie": "s"}],
        "zuschlaege": "kein Feld"}})");
    ASSERT_EQ(z.hinweise.size(), 2u);
    EXPECT_EQ(z.hinweise[0].text, "Lieferung frei Haus");
    EXPECT_EQ(z.hinweise[0].code, "AAI");
    EXPECT_EQ(z.hinweise[1].text, "a\n\nb");
    EXPECT_EQ(z.hinweise[1].code, "");
    ASSERT_EQ(z.nachlaesse.size(), 3u);
    EXPECT_EQ(z.nachlaesse[0].code, "95");
    EXPECT_EQ(z.nachlaesse[1].betrag, 0.0002);
    // An allowance with neither rate nor category is marked as having no rate.
    EXPECT_TRUE(z.nachlaesse[1].ohneSatz);
    EXPECT_FALSE(z.nachlaesse[2].ohneSatz);  // a category alone is enough
    EXPECT_TRUE(z.zuschlaege.empty());
    // Without a payment kind the code is 58.
    EXPECT_EQ(z.zahlungsart, 58);
}

// ---- getters and small readers --------------------------------------------------------------------------

TEST(Getter, TextZahlUndWahrheit) {
    const JsonWert o = json(R"({"s": " a b\n", "z": 1.50, "g": 12345, "n0": -0, "w": true, "f": false, "null": null,
        "feld": [1], "obj": {}, "komma": "1,5", "punkt": "1.5", "tausend": "1.234,50", "ja": " JA ", "wahr": "Wahr",
        "eins": "1", "nein": "nein", "inf": "inf"})");
    struct TextFall {
        const char* schluessel;
        const char* text;
        double zahl;
        bool wahrheit;
    };
    // textFeld trims, writes numbers anew (1.50 as "1.5", -0 as "0") and truth values as "1" and
    // "0", and gives "" for null, arrays, objects and missing keys. zahlFeld accepts a decimal
    // comma but not thousands grouping and gives 0 for words. boolFeld is true for true, "1" and
    // the words ja and wahr in any case.
    const TextFall faelle[] = {
        {"s", "a b", 0, false},
        {"z", "1.5", 1.5, false},
        {"g", "12345", 12345, false},
        {"n0", "0", 0, false},
        {"w", "1", 1, true},
        {"f", "0", 0, false},
        {"null", "", 0, false},
        {"feld", "", 0, false},
        {"obj", "", 0, false},
        {"fehlt", "", 0, false},
        {"komma", "1,5", 1.5, false},
        {"punkt", "1.5", 1.5, false},
        {"tausend", "1.234,50", 0, false},
        {"ja", "JA", 0, true},
        {"wahr", "Wahr", 0, true},
        {"eins", "1", 1, true},
        {"nein", "nein", 0, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(textFeld(o, f.schluessel), f.text) << f.schluessel;
        EXPECT_EQ(zahlFeld(o, f.schluessel), f.zahl) << f.schluessel;
        EXPECT_EQ(boolFeld(o, f.schluessel), f.wahrheit) << f.schluessel;
    }
    // "inf" is read as infinity by zahlFeld, though the invoice readers refuse it.
    EXPECT_TRUE(std::isinf(zahlFeld(o, "inf")));
    EXPECT_FALSE(optionaleZahlFeld(o, "null"));
    EXPECT_FALSE(optionaleZahlFeld(o, "fehlt"));
    EXPECT_FALSE(optionaleZahlFeld(o, "feld"));
    // A present but unreadable value counts as 0, unlike null, arrays or a missing key.
    EXPECT_EQ(optionaleZahlFeld(o, "nein").value_or(-1), 0);
    EXPECT_EQ(optionaleZahlFeld(o, "f").value_or(-1), 0);
}

TEST(Getter, ObjekteUndFelder) {
    const JsonWert o = json(R"({"o": {"a": 1}, "f": [{}, {}], "gemischt": [{}, 1], "t": "x",
        "texte": ["a", 1.50, -0, false, null, [], {}, " b "]})");
    EXPECT_NE(objektFeld(o, "o"), nullptr);
    // objektFeld gives a pointer only for an object, not for an array.
    EXPECT_EQ(objektFeld(o, "f"), nullptr);
    EXPECT_EQ(objekteAusFeld(o, "f").size(), 2u);
    // One non-object entry empties the whole list, rather than being skipped.
    EXPECT_TRUE(objekteAusFeld(o, "gemischt").empty());
    EXPECT_TRUE(objekteAusFeld(o, "t").empty());
    // Texts are kept untrimmed, numbers and false are written out, and null, arrays and objects
    // are dropped.
    EXPECT_EQ(texteAusFeld(*o.finde("texte")), (std::vector<std::string>{"a", "1.5", "0", "0", " b "}));

    // Numbers written as text, with decimal comma, are read too.
    const JsonWert mitGruppen = json(R"({"steuergruppen": [{"satz": "19", "basis": "100,5", "steuer": 19.1}]})");
    const auto gruppen = steuergruppenAusJson(mitGruppen);
    ASSERT_TRUE(gruppen);
    ASSERT_EQ(gruppen->size(), 1u);
    EXPECT_EQ((*gruppen)[0].satz, 19);
    EXPECT_EQ((*gruppen)[0].basis, 100.5);
    EXPECT_EQ((*gruppen)[0].steuer, 19.1);
    EXPECT_TRUE(steuergruppenAusJson(json(R"({"steuergruppen": []})")).value().empty());
    // A non-object entry or a missing array gives none, while an empty array gives an empty list.
    EXPECT_FALSE(steuergruppenAusJson(json(R"({"steuergruppen": [{}, 1]})")));
    EXPECT_FALSE(steuergruppenAusJson(json(R"({})")));
}

TEST(KleineLeser, ZahlungsartKategorieLand) {
    struct Zahlungsart {
        const char* text;
        std::int32_t code;
    };
    // An empty text and the words for transfer give 58; other words map to their codes,
    // case-insensitively. Plain digits from 1 to 99, with a plus sign or leading zeros, are taken
    // as the code itself.
    for (const auto& f : {Zahlungsart{"", 58},
                          {"SEPA-Überweisung", 58},
                          {"Überweisung", 58},
                          {"sepa", 58},
                          {"Lastschrift", 59},
                          {"SEPA-Lastschrift", 59},
                          {"Karte", 48},
                          {"Kartenzahlung", 48},
                          {"BAR", 10},
                          {"PayPal", 68},
                          {"online", 68},
                          {"31", 31},
                          {"+031", 31},
                          {"1", 1},
                          {"99", 99}}) {
        const auto r = zahlungsartAusText(f.text);
        ASSERT_TRUE(std::holds_alternative<std::int32_t>(r)) << f.text;
        EXPECT_EQ(std::get<std::int32_t>(r), f.code) << f.text;
    }
    // 0, 100, negatives, decimals and words with a space inside are refused, with the text as
    // typed in the message.
    for (const char* t : {"0", "100", "Scheck", "-1", "1.0", "ueber weisung"}) {
        const auto r = zahlungsartAusText(t);
        ASSERT_TRUE(std::holds_alternative<ZUGFeRD::Fehler>(r)) << t;
        EXPECT_EQ(std::get<ZUGFeRD::Fehler>(r).description(),
                  std::string("JSON: zahlungsart „") + t +
                      "“ unbekannt (Code nach UNTDID 4461 oder ueberweisung, lastschrift, karte, bar, online)");
    }

    struct Kategorie {
        const char* ein;
        const char* aus;
    };
    // Case-insensitive, returned upper-case.
    for (const auto& f : {Kategorie{"e", "E"}, {"AE", "AE"}, {"aE", "AE"}, {"k", "K"}, {"G", "G"}, {"o", "O"}})
        EXPECT_EQ(std::get<std::optional<std::string>>(kategorieAusText(f.ein)).value_or(""), f.aus) << f.ein;
    // Blank, S and Z give no category, since none is stored for them.
    for (const char* k : {"", "s", "Z"}) EXPECT_FALSE(std::get<std::optional<std::string>>(kategorieAusText(k))) << k;
    // An unknown category is a failure of its own.
    EXPECT_EQ(std::get<ZUGFeRD::Fehler>(kategorieAusText("Ae1")).description(),
              "JSON: kategorie „Ae1“ unbekannt (S, Z, E, AE, K, G, O)");

    struct Land {
        const char* ein;
        const char* aus;
    };
    // An empty text gives DE; names and short forms of three countries map to their codes, and
    // anything else stays as written.
    for (const auto& f : {Land{"", "DE"},
                          {"d", "DE"},
                          {"deu", "DE"},
                          {"Deutschland", "DE"},
                          {"germany", "DE"},
                          {"a", "AT"},
                          {"Österreich", "AT"},
                          {"oesterreich", "AT"},
                          {"Austria", "AT"},
                          {"ch", "CH"},
                          {"Schweiz", "CH"},
                          {"switzerland", "CH"},
                          {"fr", "fr"},
                          {"Suisse", "Suisse"}})
        EXPECT_EQ(landAusText(f.ein), f.aus) << f.ein;
}

TEST(KleineLeser, TexteUndVorgaben) {
    // Ends are trimmed; CRLF and lone CR become LF, and breaks at the end go with the trimming.
    EXPECT_EQ(normalisiereZeilenumbrueche(" a\r\nb\rc\n\r\n "), "a\nb\nc");
    // Blank texts are dropped; the rest are trimmed.
    EXPECT_EQ(bereinigteTexte({"a", " ", "\r\n", "b\r"}), (std::vector<std::string>{"a", "b"}));
    // The leading no-break space, given as its UTF-8 bytes, is trimmed like any other space.
    const Bezeichnung b = teileBezeichnung("\xC2\xA0Name\t\r\n  mehr \r\n\r\n");
    EXPECT_EQ(b.name, "Name");
    EXPECT_EQ(b.beschreibung, "mehr");
    EXPECT_EQ(teileBezeichnung("").name, "");

    // A given unit is kept. Without one, a quantity within about 0.0001 of 1 stays unitless as a
    // lump sum, as 1.00009 and 1.00011 show, and any other quantity, 0 included, gets "Stk".
    EXPECT_EQ(einheitMitVorgabe("kg", 5), "kg");
    EXPECT_EQ(einheitMitVorgabe("", 1.00009), "");
    EXPECT_EQ(einheitMitVorgabe("", 1.00011), "Stk");
    EXPECT_EQ(einheitMitVorgabe("", 0), "Stk");

    EXPECT_EQ(zahlungsbedingungText(14, 0), "Zahlbar innerhalb von 14 Tagen ohne Abzug.");
    // Zero or negative days mean payment at once; a percent is shown with two decimals and a
    // decimal comma.
    EXPECT_EQ(zahlungsbedingungText(0, 2), "Zahlbar sofort ohne Abzug. Skonto: 2,00 %.");
    // 1.005 is slightly below 1.005 in binary, so it shows as 1,00.
    EXPECT_EQ(zahlungsbedingungText(-1, 1.005), "Zahlbar sofort ohne Abzug. Skonto: 1,00 %.");

    EXPECT_EQ(ustIdNormalform(" de-136.695\t976 "), "DE136695976");
}

TEST(IstEmail, Plausibilitaet) {
    struct Fall {
        const char* text;
        bool ok;
    };
    // One @ with at least two characters on each side, no spaces and no dot right next to the @;
    // non-ASCII letters count.
    const Fall faelle[] = {
        {"ab@cd", true},
        {"a@cd", false},
        {"ab@c", false},
        {"ab@@cd", false},
        {"ab@cd@ef", false},
        {"ab.@cd", false},
        {"ab @cd", false},
        {"ab@.cd", false},
        {"ab@ cd", false},
        {"abcd", false},
        {"äö@üß", true},
        {"", false},
        {"info@muster.example", true},
    };
    for (const auto& f : faelle) EXPECT_EQ(istEmail(f.text), f.ok) << f.text;
}

}  // namespace
}  // namespace velk
