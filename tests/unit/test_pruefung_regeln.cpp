// The content checks of a creation: completeness, the EN 16931 rules, the
// field and code-list checks and the XRechnung rules, each on the fixture
// with small changes, and the order in which the reader runs them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pruefung.h"
#include "test_regel_hilfe.h"

namespace velk {
namespace {

using namespace regeltest;

// Returns the fixture as read, parsed once on the first call and shared by every test in this
// file. It comes back as a const reference, so each case has to copy it before changing anything.
const Beleg& grundbeleg() {
    static const Beleg b = gelesen(vorlage());
    return b;
}

// One table row for pruefeFaelle: a label shown when the case fails, a change applied to a fresh
// copy of the base document, and the expected findings. An empty expectation means the check must
// find nothing.
struct Fall {
    const char* name;
    // Gets the copy by reference. The empty lambda in the "alles da" rows leaves the base document
    // as it is, which is the baseline every row changes from.
    std::function<void(Beleg&)> aendere;
    std::string erwartet;  // the findings joined with "; "
};

// Runs a table of cases against one check. Pruefung is deduced, so plain functions such as
// pflicht, pruefeRegeln and pruefeXRechnung can be passed as they are. Each row copies the base
// document, applies its change, runs the check and compares the joined findings. EXPECT_EQ lets
// the remaining rows run after a mismatch.
template <class Pruefung>
void pruefeFaelle(const std::vector<Fall>& faelle, Pruefung pruefung) {
    for (const Fall& f : faelle) {
        // A new copy per row keeps one row's changes from reaching the next.
        Beleg b = grundbeleg();
        f.aendere(b);
        // The row name is streamed into the failure message, since all rows share this one
        // assertion.
        EXPECT_EQ(verbunden(pruefung(b)), f.erwartet) << f.name;
    }
}

// Copies a position and overrides only its tax category and rate. std::nullopt leaves the position
// without a category, so it falls outside every category rule.
Posten mitKategorie(const Posten& vorlage, std::optional<std::string> kategorie, double satz) {
    Posten p = vorlage;
    p.kategorie = std::move(kategorie);
    p.steuersatz = satz;
    return p;
}

// Sets the categories of the first two positions and gives both a rate of 0. The base document
// must have at least two positions, because indexes 0 and 1 are written without a check.
void kategorien(Beleg& b, std::optional<std::string> erste, std::optional<std::string> zweite) {
    b.positionen[0] = mitKategorie(b.positionen[0], std::move(erste), 0);
    b.positionen[1] = mitKategorie(b.positionen[1], std::move(zweite), 0);
}

// Builds an allowance or charge of amount 1, by default in category S at 19 %. Whether grund and
// code are empty is what the reason rules look at: one non-empty field is enough, and both empty
// is a finding.
Zusatz::Betrag betrag(std::string grund, std::string code, std::string kategorie = "S", double satz = 19) {
    Zusatz::Betrag x;
    x.betrag = 1;
    x.satz = satz;
    x.kategorie = std::move(kategorie);
    x.grund = std::move(grund);
    x.code = std::move(code);
    return x;
}

// Builds a party with only name, VAT id and country set. Every other field keeps its default, so a
// case can add exactly the field it tests.
Zusatz::Partei partei(std::string name, std::string ustId, std::string land) {
    Zusatz::Partei p;
    p.name = std::move(name);
    p.ustId = std::move(ustId);
    p.land = std::move(land);
    return p;
}

// ---- completeness -----------------------------------------------------------------------------------

std::vector<std::string> pflicht(const Beleg& b) {
    // Splits the document into the separate arguments pruefePflichtangaben takes, so the check
    // fits pruefeFaelle. The payment means goes in because whether a seller IBAN is required
    // depends on it.
    return pruefePflichtangaben(b.rechnung, b.positionen, b.kaeufer, b.settings, b.zusatz.zahlungsart);
}

TEST(Pflichtangaben, Befunde) {
    // Shared because three rows expect this same finding, alone or at the end of a longer list.
    const std::string drittland =
        "Nicht steuerbare Leistungen (Drittland) nicht mit anderen Positionen mischen – bitte getrennt abrechnen";
    const std::vector<Fall> faelle = {
        {"alles da", [](Beleg&) {}, ""},
        {"Firmenname aus Leerraum", [](Beleg& b) { b.settings.name = "\u00a0\n "; }, "Meine Firma: Firmenname"},
        {"keine Steuerkennung", [](Beleg& b) { b.settings.steuerId = ""; },
         "Meine Firma: USt. Ident. Nr. oder Steuernummer"},
        {"IBAN bei Ueberweisung", [](Beleg& b) { b.settings.iban = " "; }, "Meine Firma: IBAN"},
        {"IBAN bei Code 30",
         [](Beleg& b) {
             // Code 30 demands the seller IBAN just as the base document's transfer does.
             b.settings.iban = "";
             b.zusatz.zahlungsart = 30;
         },
         "Meine Firma: IBAN"},
        {"keine IBAN bei Lastschrift",
         [](Beleg& b) {
             // With code 59 (direct debit) a missing seller IBAN gives no finding.
             b.settings.iban = "";
             b.zusatz.zahlungsart = 59;
         },
         ""},
        {"Kaeufer ohne Namen", [](Beleg& b) { b.kaeufer.name = ""; }, "Käufer: Name"},
        {"Ansprechpartner genuegt",
         [](Beleg& b) {
             // A contact person can stand in for the missing buyer name.
             b.kaeufer.name = "";
             b.kaeufer.ansprechpartner = "Frau Beispiel";
         },
         ""},
        {"leerer Ansprechpartner genuegt nicht",
         [](Beleg& b) {
             // A tab alone is trimmed away, so this contact person counts as absent and the name
             // finding comes back.
             b.kaeufer.name = "";
             b.kaeufer.ansprechpartner = "\t";
         },
         "Käufer: Name"},
        {"Nummer 0", [](Beleg& b) { b.rechnung.nummer = 0; }, "Rechnung: Nummer"},
        {"ohne Datum", [](Beleg& b) { b.rechnung.datum.reset(); }, "Rechnung: Datum"},
        {"Reihenfolge der Kopfangaben",
         [](Beleg& b) {
             // The chained assignment empties four strings at once. A number of -1, not just 0,
             // counts as missing, and a date of one space counts like no date at all. The expected
             // text shows the findings in a fixed order that does not follow the order of these
             // assignments.
             b.settings.name = b.settings.steuerId = b.settings.iban = b.kaeufer.name = "";
             b.rechnung.nummer = -1;
             b.rechnung.datum = " ";
         },
         "Meine Firma: Firmenname; Meine Firma: USt. Ident. Nr. oder Steuernummer; Meine Firma: IBAN; Käufer: Name; "
         "Rechnung: Nummer; Rechnung: Datum"},
        {"keine Positionen beendet die Pruefung",
         [](Beleg& b) {
             // Clearing the positions ends the check at "keine Positionen". The seller name
             // finding found before that step still shows, and nothing after it is reported.
             b.settings.name = "";
             b.positionen.clear();
             b.rechnung.leistungsdatum.reset();
         },
         "Meine Firma: Firmenname; Rechnung: keine Positionen"},
        {"innergemeinschaftlich ohne USt-IdNr. des Kaeufers", [](Beleg& b) { kategorien(b, "K", "K"); },
         "Käufer: USt-IdNr."},
        {"innergemeinschaftlich mit Steuernummer",
         [](Beleg& b) {
             // One K position is enough to trigger the intra-community rules. A tax number of the
             // form "12/345/67890" does not meet them, and the buyer VAT id is set so that the
             // seller finding stands alone.
             kategorien(b, "K", std::nullopt);
             b.settings.steuerId = "12/345/67890";
             b.kaeufer.ustId = "ATU12345678";
         },
         "Meine Firma: USt. Ident. Nr. (innergemeinschaftliche Lieferung)"},
        {"innergemeinschaftlich ohne jede Steuerkennung",
         [](Beleg& b) {
             // With no tax id at all, the general seller finding takes the place of the K-specific
             // one, so the seller is reported once. The buyer VAT id is still demanded.
             kategorien(b, "K", std::nullopt);
             b.settings.steuerId = "";
         },
         "Meine Firma: USt. Ident. Nr. oder Steuernummer; Käufer: USt-IdNr."},
        {"innergemeinschaftlich ohne Leistungsdatum",
         [](Beleg& b) {
             // K on the second position counts too. Without a service date the intra-community
             // finding for the date appears.
             kategorien(b, std::nullopt, "K");
             b.rechnung.leistungsdatum.reset();
             b.kaeufer.ustId = "ATU12345678";
         },
         "Innergemeinschaftliche Lieferung: Leistungsdatum"},
        {"Umkehr der Steuerschuld",
         [](Beleg& b) {
             // Reverse charge (AE) demands the buyer VAT id, but unlike K it accepts a seller tax
             // number and a missing service date.
             kategorien(b, "AE", std::nullopt);
             b.settings.steuerId = "12/345/67890";
             b.rechnung.leistungsdatum.reset();
         },
         "Käufer: USt-IdNr."},
        {"Ausfuhr mit Steuernummer",
         [](Beleg& b) {
             // Export (G) needs a seller VAT id, so a tax number gives the export-specific
             // finding.
             kategorien(b, "G", "G");
             b.settings.steuerId = "12/345/67890";
         },
         "Meine Firma: USt. Ident. Nr. (steuerfreie Ausfuhrlieferung)"},
        {"Ausfuhr ohne Ziffer in der Kennung",
         [](Beleg& b) {
             // "folgt" holds no digit and is not taken as a VAT id. Only the export finding
             // appears, not the general "oder Steuernummer" one.
             kategorien(b, "G", std::nullopt);
             b.settings.steuerId = "folgt";
         },
         "Meine Firma: USt. Ident. Nr. (steuerfreie Ausfuhrlieferung)"},
        {"Ausfuhr eines Kleinunternehmers",
         [](Beleg& b) {
             // A small business owner is spared the export VAT id requirement.
             kategorien(b, "G", std::nullopt);
             b.settings.steuerId = "12/345/67890";
             b.settings.kleinunternehmer = true;
         },
         ""},
        {"Drittland gemischt", [](Beleg& b) { kategorien(b, std::nullopt, "O"); }, drittland},
        {"Drittland mit anderer Kategorie", [](Beleg& b) { kategorien(b, "O", "E"); }, drittland},
        {"nur Drittland", [](Beleg& b) { kategorien(b, "O", "O"); }, ""},
        {"Drittland gemischt beim Kleinunternehmer",
         [](Beleg& b) {
             // For a small business owner, mixing O with positions that have no category gives no
             // finding.
             kategorien(b, "O", std::nullopt);
             b.settings.kleinunternehmer = true;
         },
         ""},
        {"Reihenfolge der Kategoriebefunde",
         [](Beleg& b) {
             // Each call copies position 0 before push_back runs, so the document ends up with
             // positions in the order O, K, G. The expected text still puts the K findings first,
             // then G, then the O finding, so the order of findings follows the rules and not the
             // positions.
             b.positionen.push_back(mitKategorie(b.positionen[0], "O", 0));
             b.positionen.push_back(mitKategorie(b.positionen[0], "K", 0));
             b.positionen.push_back(mitKategorie(b.positionen[0], "G", 0));
             b.settings.steuerId = "12/345/67890";
             b.rechnung.leistungsdatum.reset();
         },
         "Meine Firma: USt. Ident. Nr. (innergemeinschaftliche Lieferung); "
         "Innergemeinschaftliche Lieferung: Leistungsdatum; Käufer: USt-IdNr.; "
         "Meine Firma: USt. Ident. Nr. (steuerfreie Ausfuhrlieferung); " +
             drittland},
    };
    // pflicht decays to a function pointer, which becomes the template's Pruefung.
    pruefeFaelle(faelle, pflicht);
}

// meldungstext accepts either a Meldung value or a raw number. A number that has a text gets that
// text; 9627 has none and comes back as "#" followed by the number.
TEST(Pflichtangaben, TexteNachMeldungsnummer) {
    EXPECT_EQ(meldungstext(Meldung::firmenname), "Meine Firma: Firmenname");
    EXPECT_EQ(meldungstext(9644), "Käufer: USt-IdNr.");
    EXPECT_EQ(meldungstext(9627), "#9627");
}

// ---- EN 16931 rules -----------------------------------------------------------------------------------

TEST(Regeln, Befunde) {
    // Rows for pruefeRegeln, which works on the read document alone.
    const std::vector<Fall> faelle = {
        {"alles da", [](Beleg&) {}, ""},
        {"Steuerwaehrung ohne Betrag", [](Beleg& b) { b.zusatz.steuerwaehrung = "USD"; },
         "Steuer in Steuerwährung (BT-111) fehlt zur Steuerwährung (BR-53)"},
        {"Steuerwaehrung mit Betrag 0",
         [](Beleg& b) {
             // A tax amount that is present meets BR-53 even when it is 0, so the rule looks for
             // presence and not for a non-zero value.
             b.zusatz.steuerwaehrung = "USD";
             b.zusatz.steuerInSteuerwaehrung = 0;
         },
         ""},
        {"Steuerpunkt doppelt",
         [](Beleg& b) {
             // A tax point date and a tax point code together are a finding, because the two
             // fields exclude each other.
             b.zusatz.steuerpunktdatum = "01.03.2024";
             b.zusatz.steuerpunktCode = "5";
         },
         "Steuerpunktdatum (BT-7) und Steuerpunkt-Code (BT-8) schließen sich aus (BR-CO-3)"},
        {"Lastschrift ohne Mandat und Konto", [](Beleg& b) { b.zusatz.zahlungsart = 59; },
         "Mandatsreferenz (BT-89) fehlt bei Lastschrift; IBAN des Käufers (BT-91) fehlt bei Lastschrift"},
        {"Lastschrift vollstaendig",
         [](Beleg& b) {
             // A mandate and a buyer IBAN together clear both direct debit findings shown in the
             // row above.
             b.zusatz.zahlungsart = 59;
             b.zusatz.mandat = "M-1";
             b.zusatz.kaeuferIban = "DE02120300000000202051";
         },
         ""},
        {"Ueberweisung braucht kein Mandat", [](Beleg& b) { b.zusatz.zahlungsart = 58; }, ""},
        {"drei Nachlaesse ohne Grund, ein Befund",
         [](Beleg& b) { b.zusatz.nachlaesse = {betrag("", ""), betrag("", ""), betrag("", "")}; },
         "Nachlass ohne Grund (BT-97/98, BR-33)"},
        {"Code genuegt als Grund",
         [](Beleg& b) {
             // A code with no text counts as a reason, and so does a text with no code.
             b.zusatz.nachlaesse = {betrag("", "95")};
             b.zusatz.zuschlaege = {betrag("Fracht", "")};
         },
         ""},
        {"Zuschlag ohne Grund", [](Beleg& b) { b.zusatz.zuschlaege = {betrag("Fracht", ""), betrag("", "")}; },
         "Zuschlag ohne Grund (BT-104/105, BR-38)"},
        {"leerer Steuervertreter", [](Beleg& b) { b.zusatz.steuervertreter = Zusatz::Partei{}; },
         "Name des Steuervertreters (BT-62) fehlt (BR-18); USt-IdNr. des Steuervertreters (BT-63) fehlt (BR-56); "
         "Land des Steuervertreters (BT-69) fehlt (BR-20)"},
        {"Steuervertreter ohne Land",
         [](Beleg& b) { b.zusatz.steuervertreter = partei("Vertreter", "ATU12345678", ""); },
         "Land des Steuervertreters (BT-69) fehlt (BR-20)"},
        {"Zahlungsempfaenger nur mit E-Mail",
         [](Beleg& b) {
             // A payee with only an electronic address needs no name.
             b.zusatz.zahlungsempfaenger = Zusatz::Partei{};
             b.zusatz.zahlungsempfaenger->elektronischeAdresse = "zahlung@muster.example";
         },
         ""},
        {"Zahlungsempfaenger mit Kennung ohne Namen",
         [](Beleg& b) {
             // An identifier alone makes the payee's name required.
             b.zusatz.zahlungsempfaenger = Zusatz::Partei{};
             b.zusatz.zahlungsempfaenger->kennung = "4000001000005";
         },
         "Name des Zahlungsempfängers (BT-59) fehlt (BR-17)"},
        {"Zahlungsempfaenger mit Registernummer ohne Namen",
         [](Beleg& b) {
             // A register number also makes the payee's name required.
             b.zusatz.zahlungsempfaenger = Zusatz::Partei{};
             b.zusatz.zahlungsempfaenger->registernummer = "HRB 1";
         },
         "Name des Zahlungsempfängers (BT-59) fehlt (BR-17)"},
        {"Zeitraum ueber den Jahreswechsel",
         [](Beleg& b) {
             // Passes only if the dates are compared as calendar dates. Compared as text,
             // "01.01.2026" would sort before "31.12.2025".
             b.zusatz.leistungsdatumVon = "31.12.2025";
             b.rechnung.leistungsdatumBis = "01.01.2026";
         },
         ""},
        {"Zeitraum rueckwaerts",
         [](Beleg& b) {
             // An end one day before the start is a BR-29 finding.
             b.zusatz.leistungsdatumVon = "02.01.2026";
             b.rechnung.leistungsdatumBis = "01.01.2026";
         },
         "Leistungszeitraum endet vor dem Beginn (BR-29)"},
        {"unlesbares Ende liegt vor dem Beginn",
         [](Beleg& b) {
             // 31 February can't be read as a date, and an end that can't be read is reported as
             // ending before the start.
             b.zusatz.leistungsdatumVon = "02.01.2026";
             b.rechnung.leistungsdatumBis = "31.02.2026";
         },
         "Leistungszeitraum endet vor dem Beginn (BR-29)"},
        {"Leistungsdatum als Beginn",
         [](Beleg& b) {
             // Without an explicit start, the service date acts as the start of the period.
             b.rechnung.leistungsdatum = "02.01.2026";
             b.rechnung.leistungsdatumBis = "01.01.2026";
         },
         "Leistungszeitraum endet vor dem Beginn (BR-29)"},
        {"Beginn geht dem Leistungsdatum vor",
         [](Beleg& b) {
             // An explicit start takes precedence over the service date. Here the service date
             // 05.01 lies after the end 02.01, yet there is no finding because the start 01.01 is
             // used.
             b.rechnung.leistungsdatum = "05.01.2026";
             b.zusatz.leistungsdatumVon = "01.01.2026";
             b.rechnung.leistungsdatumBis = "02.01.2026";
         },
         ""},
        {"Zeilen",
         [](Beleg& b) {
             // Two charges without a reason on one line give a single finding for that line. The
             // line index is reported 1-based, so zeilen[0] becomes "Position 1".
             b.zusatz.zeilen[0].zuschlaege = {betrag("", ""), betrag("", "")};
             b.zusatz.zeilen[0].von = "02.01.2026";
             b.zusatz.zeilen[0].bis = "01.01.2026";
             b.zusatz.zeilen[1].nachlaesse = {betrag("", "")};
             b.zusatz.zeilen[1].zuschlaege = {betrag("Fracht", "")};
             b.zusatz.zeilen[1].klassifikation = "12345";
             // A line period that starts and ends on the same day is accepted.
             b.zusatz.zeilen[1].von = "01.01.2026";
             b.zusatz.zeilen[1].bis = "01.01.2026";
             // The document-level period finding comes after all the line findings in the expected
             // text.
             b.zusatz.leistungsdatumVon = "02.01.2026";
             b.rechnung.leistungsdatumBis = "01.01.2026";
         },
         "Position 1: Zuschlag ohne Grund (BT-144/145, BR-44); Position 1: Zeitraum endet vor dem Beginn (BR-30); "
         "Position 2: Nachlass ohne Grund (BT-139/140, BR-42); "
         "Position 2: Warenklassifikation (BT-158) ohne Schema (BT-158-1, BR-65); "
         "Leistungszeitraum endet vor dem Beginn (BR-29)"},
        {"Klassifikation mit Schema",
         [](Beleg& b) {
             // A classification with a scheme passes.
             b.zusatz.zeilen[0].klassifikation = "12345";
             b.zusatz.zeilen[0].klassifikationSchema = "STI";
         },
         ""},
        {"eine von mehreren Klassifikationen ohne Schema",
         [](Beleg& b) {
             // One entry without a scheme in a list of classifications is enough to flag the line,
             // once.
             b.zusatz.zeilen[1].klassifikationen = {{"12345", "STI", ""}, {"678", "", ""}};
         },
         "Position 2: Warenklassifikation (BT-158) ohne Schema (BT-158-1, BR-65)"},
        {"mehrere Klassifikationen mit Schema",
         [](Beleg& b) {
             // Every entry in the list has a scheme, so there is no finding.
             b.zusatz.zeilen[0].klassifikationen = {{"12345", "STI", ""}, {"678", "HS", "2022"}};
         },
         ""},
        {"Reihenfolge",
         [](Beleg& b) {
             // The expected text lists the findings in the checker's own order: tax currency, tax
             // point, direct debit, allowances, charges, tax representative, payee. The
             // assignments here are deliberately in another order. The representative has a VAT id
             // and a country, so only its name is reported.
             b.zusatz.zahlungsempfaenger = Zusatz::Partei{};
             b.zusatz.zahlungsempfaenger->kennung = "1";
             b.zusatz.steuervertreter = partei("", "ATU12345678", "AT");
             b.zusatz.zuschlaege = {betrag("", "")};
             b.zusatz.nachlaesse = {betrag("", "")};
             b.zusatz.zahlungsart = 59;
             b.zusatz.steuerpunktdatum = "01.03.2024";
             b.zusatz.steuerpunktCode = "5";
             b.zusatz.steuerwaehrung = "USD";
         },
         "Steuer in Steuerwährung (BT-111) fehlt zur Steuerwährung (BR-53); "
         "Steuerpunktdatum (BT-7) und Steuerpunkt-Code (BT-8) schließen sich aus (BR-CO-3); "
         "Mandatsreferenz (BT-89) fehlt bei Lastschrift; IBAN des Käufers (BT-91) fehlt bei Lastschrift; "
         "Nachlass ohne Grund (BT-97/98, BR-33); Zuschlag ohne Grund (BT-104/105, BR-38); "
         "Name des Steuervertreters (BT-62) fehlt (BR-18); Name des Zahlungsempfängers (BT-59) fehlt (BR-17)"},
    };
    // pruefeRegeln is passed directly. It takes the whole document, so it needs no adapter the way
    // pflicht does.
    pruefeFaelle(faelle, pruefeRegeln);
}

// ---- fields and code lists -------------------------------------------------------------------------------

struct AngabenFall {
    const char* name;
    // These edits go into the fixture text, not into the read document. Only values that
    // pruefeAngaben reads from the seller and buyer JSON objects feel them.
    std::vector<Ersetzung> json;  // changes of the invoice JSON, for the values read from it
    std::function<void(Beleg&)> aendere;
    std::string erwartet;
};

// A no-op change for rows whose only edits are in the JSON.
const auto nichts = [](Beleg&) {};

TEST(Angaben, Befunde) {
    // The IBAN and seller VAT id rows change only the JSON and still give findings, so
    // pruefeAngaben takes those values from the JSON objects. The buyer VAT id is reported as
    // written, with its space. Per the rows, the card number length counts characters, so
    // "ÄÖÜ4567890" has 10 and passes, and a due date that can't be read gives no finding.
    const std::vector<AngabenFall> faelle = {
        {"alles da", {}, nichts, ""},
        {"IBAN des Verkaeufers", {{"DE89370400440532013000", "DE89370400440532013001"}}, nichts,
         "IBAN des Verkäufers (BT-84): Prüfziffer falsch (Tippfehler?)"},
        {"IBAN des Kaeufers", {}, [](Beleg& b) { b.zusatz.kaeuferIban = "DE12"; },
         "IBAN des Käufers (BT-91): für DE müssen es 22 Zeichen sein, es sind 4"},
        {"USt-IdNr. des Verkaeufers", {{"DE136695976", "DE136695977"}}, nichts,
         "USt-IdNr. des Verkäufers (BT-31): Prüfziffer falsch (Tippfehler?)"},
        {"USt-IdNr. des Kaeufers wie eingegeben", {kaeufer(R"("ustId": "XX 123")")}, nichts,
         "USt-IdNr. des Käufers (BT-48): Ländercode „XX“ unbekannt"},
        {"USt-IdNr. des Steuervertreters", {},
         [](Beleg& b) { b.zusatz.steuervertreter = partei("V", "GR123456789", "GR"); },
         "USt-IdNr. des Steuervertreters (BT-63): für Griechenland lautet der Ländercode EL, nicht GR"},
        {"faellig vor dem Rechnungsdatum", {}, [](Beleg& b) { b.rechnung.faellig = "14.03.2024"; },
         "Fälligkeit (BT-9) liegt vor dem Rechnungsdatum (BT-2)"},
        {"faellig am Rechnungsdatum", {}, [](Beleg& b) { b.rechnung.faellig = "15.03.2024"; }, ""},
        {"unlesbare Faelligkeit", {}, [](Beleg& b) { b.rechnung.faellig = "31.02.2024"; }, ""},
        {"Laender",
         {{R"("land": "DE",
    "ustId")",
           R"("land": "Atlantis",
    "ustId")"},
          {R"("ort": "München",
    "land": "DE")",
           R"("ort": "München",
    "land": "ZZ")"}},
         [](Beleg& b) {
             // "Österreich" gives no finding, so full country names are accepted alongside ISO
             // codes, while "Mars", "Atlantis" and "ZZ" are rejected. The findings follow the
             // order seller, buyer, delivery address.
             b.zusatz.lieferung = partei("Lager", "", "Mars");
             b.zusatz.steuervertreter = partei("V", "ATU12345678", "Österreich");
         },
         "Land des Verkäufers (BT-40): „Atlantis“ ist kein bekanntes Land (ISO-Code angeben, z. B. DE, AT, FR); "
         "Land des Käufers (BT-55): „ZZ“ ist kein bekanntes Land (ISO-Code angeben, z. B. DE, AT, FR); "
         "Land der Lieferanschrift (BT-80): „Mars“ ist kein bekanntes Land (ISO-Code angeben, z. B. DE, AT, FR)"},
        {"Waehrung", {}, [](Beleg& b) { b.rechnung.waehrung = "Taler"; },
         "Währung (BT-5): „Taler“ ist keine bekannte Währung (ISO-Code angeben, z. B. EUR, CHF, USD)"},
        {"Steuerwaehrung", {}, [](Beleg& b) { b.zusatz.steuerwaehrung = "XYZ"; },
         "Steuerwährung (BT-6): „XYZ“ ist kein ISO-Währungscode"},
        {"Steuerwaehrung CNH", {}, [](Beleg& b) { b.zusatz.steuerwaehrung = "CNH"; }, ""},
        {"Zahlungsart 57", {}, [](Beleg& b) { b.zusatz.zahlungsart = 57; }, ""},
        {"Zahlungsart 71", {}, [](Beleg& b) { b.zusatz.zahlungsart = 71; },
         "Zahlungsart (BT-81): Code 71 gibt es nicht (UNTDID 4461)"},
        {"Zahlungsart 74", {}, [](Beleg& b) { b.zusatz.zahlungsart = 74; }, ""},
        {"Zahlungsart 98", {}, [](Beleg& b) { b.zusatz.zahlungsart = 98; }, ""},
        {"Zahlungsart 73", {}, [](Beleg& b) { b.zusatz.zahlungsart = 73; },
         "Zahlungsart (BT-81): Code 73 gibt es nicht (UNTDID 4461)"},
        {"Zahlungsart 99", {}, [](Beleg& b) { b.zusatz.zahlungsart = 99; },
         "Zahlungsart (BT-81): Code 99 gibt es nicht (UNTDID 4461)"},
        {"Kartennummer mit 10 Zeichen", {}, [](Beleg& b) { b.zusatz.kartennummer = "ÄÖÜ4567890"; }, ""},
        {"Kartennummer mit 11 Zeichen", {}, [](Beleg& b) { b.zusatz.kartennummer = "12345678901"; },
         "Kartennummer (BT-87): höchstens 10 Zeichen, nur die letzten Ziffern angeben (BR-51)"},
        {"Steuerpunkt-Code 3", {}, [](Beleg& b) { b.zusatz.steuerpunktCode = "3"; },
         "Steuerpunkt-Code (BT-8): „3“ nicht in der Codeliste UNTDID 2475 (5, 29, 72)"},
        {"Steuerpunkt-Code 29", {}, [](Beleg& b) { b.zusatz.steuerpunktCode = "29"; }, ""},
        {"Schema der Objektkennung",
         {},
         [](Beleg& b) {
             // The object scheme is checked only when an object identifier is present; the next
             // row sets the scheme alone and expects nothing.
             b.zusatz.objektkennung = "X-1";
             b.zusatz.objektkennungSchema = "A1";
         },
         "Schema der Objektkennung (BT-18-1): „A1“ nicht in der Codeliste UNTDID 1153"},
        {"Schema ohne Objektkennung", {}, [](Beleg& b) { b.zusatz.objektkennungSchema = "A1"; }, ""},
        {"Codes der Hinweise",
         {},
         [](Beleg& b) {
             // A note with no code is skipped, "AAI" passes, and only "QQQ" is reported.
             b.zusatz.hinweise = {{"Danke", "AAI"}, {"ohne Code", ""}, {"falsch", "QQQ"}};
         },
         "Code des Hinweises (BT-21): „QQQ“ nicht in der Codeliste UNTDID 4451"},
        {"Schemata der Parteien",
         {},
         [](Beleg& b) {
             // The expected text shows that the scheme "0251" for the seller's register number
             // passes while "0092", "0252", "88" and "0103" are rejected. Findings come in the
             // order seller, buyer, delivery, payee.
             b.zusatz.verkaeufer.kennung = "4000001000005";
             b.zusatz.verkaeufer.kennungSchema = "0092";
             b.zusatz.verkaeufer.registernummer = "HRB 1";
             b.zusatz.verkaeufer.registerSchema = "0251";
             b.zusatz.kaeufer.registernummer = "HRB 2";
             b.zusatz.kaeufer.registerSchema = "0252";
             b.zusatz.kaeufer.kennungSchema = "XXXX";  // no identifier, so not tested
             b.zusatz.lieferung = partei("Lager", "", "DE");
             b.zusatz.lieferung->kennung = "1";
             b.zusatz.lieferung->kennungSchema = "88";
             b.zusatz.zahlungsempfaenger = partei("Bank", "", "");
             b.zusatz.zahlungsempfaenger->registernummer = "R";
             b.zusatz.zahlungsempfaenger->registerSchema = "0103";
         },
         "Schema der Kennung (Verkäufer): „0092“ nicht in der Codeliste ISO 6523 ICD; "
         "Schema der Registernummer (Käufer): „0252“ nicht in der Codeliste ISO 6523 ICD; "
         "Schema der Kennung (Lieferung): „88“ nicht in der Codeliste ISO 6523 ICD; "
         "Schema der Registernummer (Zahlungsempfänger): „0103“ nicht in der Codeliste ISO 6523 ICD"},
        {"Codes der Nachlaesse und Zuschlaege",
         {},
         [](Beleg& b) {
             // The allowance "Treue" has no code and is not checked. "95" and "AA" pass, while
             // "99" and "ZZ" are rejected against their separate lists.
             b.zusatz.nachlaesse = {betrag("", "95"), betrag("Treue", ""), betrag("", "99")};
             b.zusatz.zuschlaege = {betrag("", "AA"), betrag("", "ZZ")};
         },
         "Code des Nachlasses (BT-98): „99“ nicht in der Codeliste UNCL 5189; "
         "Code des Zuschlags (BT-105): „ZZ“ nicht in der Codeliste UNCL 7161"},
        {"Kategorien der Nachlaesse und Zuschlaege",
         {},
         [](Beleg& b) {
             // Only the category code is checked here. "L" at 7 %, "M", "AE" and the empty
             // category give no finding. The message names the reason in quotes when grund is set
             // and leaves it out otherwise, as the "SS" finding shows.
             b.zusatz.nachlaesse = {betrag("Treue", "", "X"), betrag("", "95", "SS", 0), betrag("Skonto", "", "L", 7),
                                    betrag("", "95", "", 0)};
             b.zusatz.zuschlaege = {betrag("Fracht", "", "M", 0), betrag("Verpackung", "", "S7"),
                                    betrag("", "FC", "AE", 0)};
         },
         "Kategorie des Nachlasses „Treue“ (BT-95): „X“ nicht in der Codeliste UNCL 5305; "
         "Kategorie des Nachlasses (BT-95): „SS“ nicht in der Codeliste UNCL 5305; "
         "Kategorie des Zuschlags „Verpackung“ (BT-102): „S7“ nicht in der Codeliste UNCL 5305"},
        {"Befreiungsgrund-Codes nach Kategorie",
         {},
         [](Beleg& b) { b.zusatz.befreiungsCodes = {{"K", "IC"}, {"E", "VATEX-EU-79-C"}, {"AE", "AE"}}; },
         "Befreiungsgrund-Code (BT-121) der Kategorie AE: „AE“ ist kein VATEX-Code; "
         "Befreiungsgrund-Code (BT-121) der Kategorie K: „IC“ ist kein VATEX-Code"},
        {"Befreiungsgrund-Codes nach der VATEX-Liste",
         {},
         [](Beleg& b) {
             // In the row above, codes written as K, E, AE are reported as AE then K, so findings
             // follow the category order and not the written order. Here "VATEX-EU-G " is rejected
             // because of its trailing space, so codes are not trimmed before the lookup.
             b.zusatz.befreiungsCodes = {
                 {"E", "VATEX-EU-132-1Z"}, {"K", "VATEX-EU-IC"}, {"G", "VATEX-EU-G "}, {"O", "VATEX-FR-FRANCHISE"}};
         },
         "Befreiungsgrund-Code (BT-121) der Kategorie E: „VATEX-EU-132-1Z“ nicht in der Codeliste VATEX; "
         "Befreiungsgrund-Code (BT-121) der Kategorie G: „VATEX-EU-G “ nicht in der Codeliste VATEX"},
        {"Anhaenge",
         {},
         [](Beleg& b) {
             // A1 is plain text and has no file name, so it gets two findings. A2 carries only a
             // link and no data, and nothing is checked. A3's data "QUJ" is three characters and
             // is not Base64. A4 passes.
             b.zusatz.anhaenge = {{"A1", "", "", "QUJD", "text/plain", ""},
                                  {"A2", "", "https://example.org/a", "", "text/plain", ""},
                                  {"A3", "", "", "QUJ", "application/pdf", "a.pdf"},
                                  {"A4", "", "", "QUJD", "image/png", "a.png"}};
         },
         "Anhang „A1“: Dateiart „text/plain“ nicht erlaubt (PDF, PNG, JPEG, CSV, XLSX, ODS); "
         "Anhang „A1“: Dateiname fehlt (BT-125-2); Anhang „A3“: daten ist kein Base64"},
        {"Kategorien verlangen Satz 0",
         {},
         [](Beleg& b) {
             // Position 1 keeps the base document's rate of 19 and so breaks the zero-rate rule
             // for K. Position 2 is E at 0 and passes. The rate is printed with a decimal comma
             // and two places, as in "19,50 %".
             b.positionen[0].kategorie = "K";
             b.positionen[1].kategorie = "E";
             b.positionen[1].steuersatz = 0;
             b.zusatz.nachlaesse = {betrag("Treue", "", "E", 7), betrag("Treue", "", "S", 19)};
             b.zusatz.zuschlaege = {betrag("Fracht", "", "O", 19.5)};
         },
         "Position 1: Kategorie K verlangt Steuersatz 0 (angegeben 19,00 %); "
         "Nachlass: Kategorie E verlangt Steuersatz 0 (angegeben 7,00 %); "
         "Zuschlag: Kategorie O verlangt Steuersatz 0 (angegeben 19,50 %)"},
        {"Kleinunternehmer nennt keinen Satz",
         {},
         [](Beleg& b) {
             // A small business owner gives no finding for E with a rate, neither on a position
             // nor on an allowance.
             b.positionen[0].kategorie = "E";
             b.settings.kleinunternehmer = true;
             b.zusatz.nachlaesse = {betrag("Treue", "", "E", 7)};
         },
         ""},
        {"Zeilenangaben",
         {},
         [](Beleg& b) {
             // z refers into zeilen[1], so every finding reads "Position 2". The lowercase "h87"
             // is rejected here because this check sees the code as stored, while the reader rows
             // further down show the reader uppercasing it. The object scheme "ZZZ" produces no
             // finding.
             Zusatz::Zeile& z = b.zusatz.zeilen[1];
             z.ursprungsland = "XX";
             z.objektkennung = "O";
             z.objektkennungSchema = "ZZZ";
             z.gtin = "4000001000005";
             z.gtinSchema = "0000";
             z.einheitCode = "h87";
             z.nettopreisText = "1.2.3";
             z.nachlaesse = {betrag("Rabatt", "1")};
             z.zuschlaege = {betrag("Fracht", "ZZ")};
             z.klassifikation = "123";
             z.klassifikationSchema = "ZZ";
         },
         "Position 2: Ursprungsland (BT-159) „XX“ ist kein ISO-Ländercode; "
         "Position 2: Schema der GTIN (BT-157-1): „0000“ nicht in der Codeliste ISO 6523 ICD; "
         "Position 2: Einheit-Code (BT-130) „h87“ ist kein UN/ECE-Code; "
         "Position 2: Nettopreis (BT-146) „1.2.3“ ist keine Zahl; "
         "Position 2: Code des Nachlasses (BT-140): „1“ nicht in der Codeliste UNCL 5189; "
         "Position 2: Code des Zuschlags (BT-145): „ZZ“ nicht in der Codeliste UNCL 7161; "
         "Position 2: Schema der Warenklassifikation (BT-158-1): „ZZ“ nicht in der Codeliste UNTDID 7143"},
        {"gueltige Zeilenangaben",
         {},
         [](Beleg& b) {
             // The counterpart of the row above, with every line field set to an accepted value.
             // "SS" passes as a country of origin.
             Zusatz::Zeile& z = b.zusatz.zeilen[0];
             z.ursprungsland = "SS";
             z.objektkennung = "O";
             z.objektkennungSchema = "AAA";
             z.gtin = "4000001000005";
             z.gtinSchema = "0160";
             z.einheitCode = "XPP";
             z.nettopreisText = "12.50";
             z.klassifikation = "123";
             z.klassifikationSchema = "STI";
             b.zusatz.zeilen[1].einheitCode = "C62";
         },
         ""},
        {"Reihenfolge",
         {{"DE89370400440532013000", "DE00"}},
         [](Beleg& b) {
             // Nearly every kind of finding at once, so that their order is fixed. The object
             // identifier and the seller identifier set here have no scheme and produce nothing.
             // The charge code comes after the attachment and after the allowance code, and the
             // position findings come last.
             b.zusatz.zeilen[0].einheitCode = "ABCD";
             b.positionen[0].kategorie = "G";
             b.zusatz.zuschlaege = {betrag("", "ZZ")};
             b.zusatz.anhaenge = {{"A", "", "", "QUJD", "image/gif", "a.gif"}};
             b.zusatz.befreiungsCodes = {{"G", "G"}};
             b.zusatz.nachlaesse = {betrag("", "99")};
             b.zusatz.verkaeufer.kennung = "1";
             b.zusatz.hinweise = {{"Text", "QQQ"}};
             b.zusatz.objektkennung = "1";
             b.zusatz.steuerpunktCode = "1";
             b.zusatz.kartennummer = "12345678901";
             b.zusatz.zahlungsart = 80;
             b.zusatz.steuerwaehrung = "XYZ";
             b.rechnung.waehrung = "Taler";
             b.rechnung.faellig = "01.01.2024";
             b.zusatz.steuervertreter = partei("V", "XX1", "Mars");
         },
         "IBAN des Verkäufers (BT-84): für DE müssen es 22 Zeichen sein, es sind 4; "
         "USt-IdNr. des Steuervertreters (BT-63): Ländercode „XX“ unbekannt; "
         "Fälligkeit (BT-9) liegt vor dem Rechnungsdatum (BT-2); "
         "Land des Steuervertreters (BT-69): „Mars“ ist kein bekanntes Land (ISO-Code angeben, z. B. DE, AT, FR); "
         "Währung (BT-5): „Taler“ ist keine bekannte Währung (ISO-Code angeben, z. B. EUR, CHF, USD); "
         "Steuerwährung (BT-6): „XYZ“ ist kein ISO-Währungscode; "
         "Zahlungsart (BT-81): Code 80 gibt es nicht (UNTDID 4461); "
         "Kartennummer (BT-87): höchstens 10 Zeichen, nur die letzten Ziffern angeben (BR-51); "
         "Steuerpunkt-Code (BT-8): „1“ nicht in der Codeliste UNTDID 2475 (5, 29, 72); "
         "Code des Hinweises (BT-21): „QQQ“ nicht in der Codeliste UNTDID 4451; "
         "Code des Nachlasses (BT-98): „99“ nicht in der Codeliste UNCL 5189; "
         "Befreiungsgrund-Code (BT-121) der Kategorie G: „G“ ist kein VATEX-Code; "
         "Anhang „A“: Dateiart „image/gif“ nicht erlaubt (PDF, PNG, JPEG, CSV, XLSX, ODS); "
         "Code des Zuschlags (BT-105): „ZZ“ nicht in der Codeliste UNCL 7161; "
         "Position 1: Kategorie G verlangt Steuersatz 0 (angegeben 19,00 %); "
         "Position 1: Einheit-Code (BT-130) „ABCD“ ist kein UN/ECE-Code"},
    };
    // For each row the change is applied to a copy of the read document and, separately, the edits
    // are applied to the raw fixture text.
    for (const AngabenFall& f : faelle) {
        Beleg b = grundbeleg();
        f.aendere(b);
        std::string text = vorlage();
        for (const Ersetzung& e : f.json) {
            // Only the first match of each old text is replaced.
            const std::size_t pos = text.find(e.alt);
            // ASSERT_NE ends the test when an edit finds nothing to replace, since the row would
            // then check the unchanged text without anyone noticing.
            ASSERT_NE(pos, std::string::npos) << f.name << ": " << e.alt;
            text.replace(pos, e.alt.size(), e.neu);
        }
        // The text is parsed after all edits. The results of finde are dereferenced directly, so
        // "verkaeufer" and "kaeufer" must both be present.
        const JsonWert wurzel = json(text);
        EXPECT_EQ(verbunden(pruefeAngaben(b, *wurzel.finde("verkaeufer"), *wurzel.finde("kaeufer"))), f.erwartet)
            << f.name;
    }
}

// From the table: the standard alphabet with "+" and "/" is valid. Whitespace, "-", "_", non-ASCII
// input and "=" before the end are rejected, as are data lengths such as 3, 7 and the
// three-character "QQ=". Strings made only of "=" count as valid, one as well as four.
TEST(Angaben, Base64) {
    struct B {
        const char* daten;
        bool gut;
    };
    const B faelle[] = {
        {"QUJD", true},   {"QUI=", true},     {"QQ==", true},  {"QUJDRA==", true}, {"=", true},
        {"====", true},   {"a+/9", true},     {"QUJ", false},  {"QQ=", false},    {"Q", false},
        {"Q===", false},  {"QU JD", false},   {"QU\nJD", false}, {"QU=D", false}, {"QUJD-_", false},
        {"QUJDRA=", false}, {"Ä", false},
    };
    for (const B& f : faelle) EXPECT_EQ(istBase64(f.daten), f.gut) << f.daten;
}

TEST(Angaben, Codeliste) {
    // The list is passed in as is. Only exact matches count.
    static constexpr std::string_view liste[] = {"100", "41", "42"};
    std::vector<std::string> befunde;
    // The value is a member, so it adds no finding.
    pruefeCodeliste(befunde, "41", liste, "L", "N");
    // An empty value is not checked at all.
    pruefeCodeliste(befunde, "", liste, "L", "N");
    // "10" is a prefix of "100" and "4" of "41", and both are still reported, which shows that
    // whole values are compared. The findings keep the order of the calls.
    pruefeCodeliste(befunde, "10", liste, "L", "N");
    pruefeCodeliste(befunde, "4", liste, "L", "N");
    EXPECT_EQ(verbunden(befunde), "L: „10“ nicht in der Codeliste N; L: „4“ nicht in der Codeliste N");
}

// The codes the writer takes from the invoice JSON as they stand, read by the
// reader: the schemes of the electronic addresses (EAS), unit codes (UN/ECE
// Rec 20 with Rec 21), further identifiers of seller and buyer and the
// schemes of several item classifications.
TEST(Angaben, CodesAusDemJson) {
    // Holds spaces and dashes, and ends in a comma so that another field can follow it in the same
    // object.
    const std::string leitweg = R"("elektronischeAdresse": "04 0 11 000 - 12345 12345 - 35", )";
    // One row: a single edit to the fixture and the reader's expected answer. Rows that pass
    // expect "(gelesen)".
    const struct {
        const char* name;
        Ersetzung aenderung;
        std::string antwort;
    } faelle[] = {
        {"Schema 9958 des Kaeufers", kaeufer(leitweg + R"("elektronischeAdresseSchema": "9958")"),
         "Angaben fehlerhaft: Schema der elektronischen Adresse des Käufers (BT-49-1): „9958“ nicht in der Codeliste "
         "EAS"},
        {"Schema klein geschrieben", verkaeufer(R"("elektronischeAdresse": "a@b.example", "elektronischeAdresseSchema": "em")"),
         "Angaben fehlerhaft: Schema der elektronischen Adresse des Verkäufers (BT-34-1): „em“ nicht in der Codeliste "
         "EAS"},
        {"Schema als Zahl ohne fuehrende Null",
         kaeufer(R"("elektronischeAdresse": "04011000-12345-03", "elektronischeAdresseSchema": 204)"),
         "Angaben fehlerhaft: Schema der elektronischen Adresse des Käufers (BT-49-1): „204“ nicht in der Codeliste "
         "EAS"},
        {"Leitweg-ID mit 0204", kaeufer(R"("elektronischeAdresse": "04011000-12345-03", "elektronischeAdresseSchema": "0204")"),
         "(gelesen)"},
        {"E-Mail mit EM", kaeufer(R"("elektronischeAdresse": "rechnung@beispiel.example", "elektronischeAdresseSchema": "EM")"),
         "(gelesen)"},
        {"USt-IdNr. mit 9930", verkaeufer(R"("elektronischeAdresse": "DE136695976", "elektronischeAdresseSchema": "9930")"),
         "(gelesen)"},
        {"Schema ohne Adresse wird nicht geschrieben", kaeufer(R"("elektronischeAdresseSchema": "9958")"), "(gelesen)"},
        {"Schema bei leerer Adresse", kaeufer(R"("elektronischeAdresse": " ", "elektronischeAdresseSchema": "9958")"),
         "(gelesen)"},
        {"Lieferung schreibt keine Adresse",
         wurzel(R"("lieferung": {"name": "Lager", "elektronischeAdresse": "x", "elektronischeAdresseSchema": "9958",
                   "weitereKennungen": [{"kennung": "1", "kennungSchema": "0252"}]})"),
         "(gelesen)"},
        {"Einheit ST", zeile1(R"("einheitCode": "ST")"),
         "Angaben fehlerhaft: Position 1: Einheit-Code (BT-130): „ST“ nicht in der Codeliste UN/ECE Rec 20/21"},
        {"Einheit st gross gelesen", zeile2(R"("einheitCode": "st")"),
         "Angaben fehlerhaft: Position 2: Einheit-Code (BT-130): „ST“ nicht in der Codeliste UN/ECE Rec 20/21"},
        {"Einheit HAR", zeile1(R"("einheitCode": "HAR")"),
         "Angaben fehlerhaft: Position 1: Einheit-Code (BT-130): „HAR“ nicht in der Codeliste UN/ECE Rec 20/21"},
        {"falsche Form nur einmal", zeile1(R"("einheitCode": "Stück")"),
         "Angaben fehlerhaft: Position 1: Einheit-Code (BT-130) „STÜCK“ ist kein UN/ECE-Code"},
        {"Einheit H87", zeile1(R"("einheitCode": "H87")"), "(gelesen)"},
        {"Einheit XPP", zeile1(R"("einheitCode": "XPP")"), "(gelesen)"},
        {"Einheit C62", zeile2(R"("einheitCode": "c62")"), "(gelesen)"},
        {"Einheit als Text", zeile2(R"("einheit": "Stk.")"), "(gelesen)"},
        {"unbekannter Einheitentext", zeile2(R"("einheit": "ST-Paket")"), "(gelesen)"},
        {"weitere Kennungen des Verkaeufers",
         verkaeufer(R"("weitereKennungen": [{"kennung": "1", "kennungSchema": "0088"},
                                            {"kennung": "2", "kennungSchema": "0252"}, {"kennung": "3"}])"),
         "Angaben fehlerhaft: Schema der Kennung (Verkäufer): „0252“ nicht in der Codeliste ISO 6523 ICD"},
        {"weitere Kennungen des Kaeufers", kaeufer(R"("weitereKennungen": [{"kennung": "1", "kennungSchema": "EM"}])"),
         "Angaben fehlerhaft: Schema der Kennung (Käufer): „EM“ nicht in der Codeliste ISO 6523 ICD"},
        {"Klassifikationen", zeile1(R"("klassifikationen": [{"code": "1", "schema": "STI"}, {"code": "2", "schema": "XX"},
                                                          {"schema": "YY"}])"),
         "Angaben fehlerhaft: Position 1: Schema der Warenklassifikation (BT-158-1): „XX“ nicht in der Codeliste "
         "UNTDID 7143"},
        {"Parteien vor den Positionen",
         kaeufer(leitweg + R"("elektronischeAdresseSchema": "9958", "weitereKennungen": [{"kennung": "1", "kennungSchema": "1"}])"),
         "Angaben fehlerhaft: Schema der Kennung (Käufer): „1“ nicht in der Codeliste ISO 6523 ICD; "
         "Schema der elektronischen Adresse des Käufers (BT-49-1): „9958“ nicht in der Codeliste EAS"},
    };
    // From the rows: scheme codes are taken as written, so "em" fails, and the number 204 is read
    // without its leading zero. A scheme without an address, or with a blank one, and the delivery
    // party's codes give no finding. Unit codes are uppercased first, and a unit that is not even
    // in code form is reported once, as "STÜCK". A free-text unit is not checked.
    for (const auto& f : faelle) EXPECT_EQ(antwort(geaendert({f.aenderung})), f.antwort) << f.name;

    // Both refused codes together, in the order of the checks.
    EXPECT_EQ(antwort(geaendert({kaeufer(leitweg + R"("elektronischeAdresseSchema": "9958")"),
                                 zeile2(R"("einheitCode": "ST")")})),
              "Angaben fehlerhaft: Schema der elektronischen Adresse des Käufers (BT-49-1): „9958“ nicht in der "
              "Codeliste EAS; Position 2: Einheit-Code (BT-130): „ST“ nicht in der Codeliste UN/ECE Rec 20/21");
}

// ---- XRechnung -------------------------------------------------------------------------------------------

TEST(XRechnung, Befunde) {
    // Clears both fields that can serve as the buyer reference, so the rows below can test what
    // takes their place.
    const auto ohneReferenz = [](Beleg& b) {
        b.zusatz.kaeuferreferenz = "";
        b.kaeufer.kundennummer = "";
    };
    const std::vector<Fall> faelle = {
        {"alles da", [](Beleg&) {}, ""},
        {"USt-IdNr. des Kaeufers dient als Referenz",
         [&](Beleg& b) {
             // The buyer's VAT id also counts as a reference.
             ohneReferenz(b);
             b.kaeufer.ustId = "ATU12345678";
         },
         ""},
        {"Kundennummer dient als Referenz", [](Beleg& b) { b.zusatz.kaeuferreferenz = ""; }, ""},
        {"keine Referenz", ohneReferenz, "XRechnung: Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15)"},
        {"Kundennummer nur aus Leerraum",
         [&](Beleg& b) {
             // A non-breaking space and a newline are trimmed away, so this customer number is
             // empty.
             ohneReferenz(b);
             b.kaeufer.kundennummer = "\u00a0\n";
         },
         "XRechnung: Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15)"},
        {"Anschrift des Verkaeufers",
         [](Beleg& b) {
             // A single space counts as a missing city, and city is reported before postcode.
             b.settings.ort = " ";
             b.settings.plz = "";
         },
         "XRechnung: Ort des Verkäufers (BT-37, BR-DE-3); XRechnung: PLZ des Verkäufers (BT-38, BR-DE-4)"},
        {"kein Telefon", [](Beleg& b) { b.settings.telefon = " "; },
         "XRechnung: Telefon des Verkäufers (BT-42, BR-DE-6)"},
        {"Telefon mit zwei Ziffern", [](Beleg& b) { b.settings.telefon = "+4 (9)"; },
         "XRechnung: Telefon des Verkäufers mit mindestens drei Ziffern (BT-42, BR-DE-27)"},
        {"Telefon mit drei Ziffern", [](Beleg& b) { b.settings.telefon = "+4 (9) 1"; }, ""},
        {"keine E-Mail", [](Beleg& b) { b.settings.email = ""; }, "XRechnung: E-Mail des Verkäufers (BT-43, BR-DE-7)"},
        {"E-Mail ohne Domain", [](Beleg& b) { b.settings.email = " info@ \n"; },
         "XRechnung: E-Mail des Verkäufers „info@“ ist keine gültige Adresse (BT-43, BR-DE-28)"},
        {"Kaeufer ohne Anschrift und E-Mail",
         [](Beleg& b) {
             // The electronic address of a single non-breaking space counts as empty, so neither
             // it nor the blank e-mail meets BT-49.
             b.kaeufer.ort = "";
             b.kaeufer.plz = "";
             b.kaeufer.email = " ";
             b.zusatz.kaeufer.elektronischeAdresse = "\u00a0";
         },
         "XRechnung: Ort des Käufers (BT-52, BR-DE-8); XRechnung: PLZ des Käufers (BT-53, BR-DE-9); "
         "XRechnung: E-Mail des Käufers als elektronische Adresse (BT-49, PEPPOL-EN16931-R010)"},
        // The writer puts the electronic address into BT-49, so it meets the rule alone.
        {"Kaeufer nur mit Leitweg-ID als elektronischer Adresse",
         [](Beleg& b) {
             // An electronic address meets the buyer rule on its own, without any e-mail.
             b.kaeufer.email = "";
             b.zusatz.kaeufer.elektronischeAdresse = "04011000-12345-67";
             b.zusatz.kaeufer.elektronischeAdresseSchema = "0204";
         },
         ""},
        {"Lieferung nur mit Namen", [](Beleg& b) { b.zusatz.lieferung = partei("Lager", "", ""); }, ""},
        {"Lieferung mit Strasse",
         [](Beleg& b) {
             // A street makes the delivery address real, and city and postcode are then required.
             // A name alone did not trigger that in the row above.
             b.zusatz.lieferung = partei("Lager", "", "");
             b.zusatz.lieferung->strasse = "Hafenstraße 3";
         },
         "XRechnung: Ort der Lieferanschrift (BT-77, BR-DE-10); XRechnung: PLZ der Lieferanschrift (BT-78, BR-DE-11)"},
        {"Lieferung mit Region und Ort",
         [](Beleg& b) {
             // A region counts as part of an address too. The city is given here, so only the
             // postcode is missing.
             b.zusatz.lieferung = partei("", "", "");
             b.zusatz.lieferung->region = "BY";
             b.zusatz.lieferung->ort = "Passau";
         },
         "XRechnung: PLZ der Lieferanschrift (BT-78, BR-DE-11)"},
        {"Karte mit Nummer",
         [](Beleg& b) {
             // 48 is a card payment and is satisfied by a card number. 55, in the next row, is one
             // too.
             b.zusatz.zahlungsart = 48;
             b.zusatz.kartennummer = "1234";
         },
         ""},
        {"Karte ohne Nummer", [](Beleg& b) { b.zusatz.zahlungsart = 55; },
         "XRechnung: Kartennummer (nur die letzten Ziffern) bei Kartenzahlung (BT-87, BR-DE-24)"},
        {"Lastschrift ohne Glaeubiger-ID", [](Beleg& b) { b.zusatz.zahlungsart = 59; },
         "XRechnung: Gläubiger-ID bei Lastschrift (BT-90, BR-DE-30)"},
        {"Lastschrift mit Glaeubiger-ID",
         [](Beleg& b) {
             // With a creditor id, direct debit meets the XRechnung rule.
             b.zusatz.zahlungsart = 59;
             b.zusatz.glaeubigerId = "DE98ZZZ09999999999";
         },
         ""},
        {"Ueberweisung mit Kartennummer und Lastschriftdaten",
         [](Beleg& b) {
             // Under transfer 58 each of the four fields is reported on its own, in the order card
             // number, mandate, creditor id, buyer IBAN.
             b.zusatz.zahlungsart = 58;
             b.zusatz.kartennummer = "4242";
             b.zusatz.mandat = "M-1";
             b.zusatz.glaeubigerId = "DE98ZZZ09999999999";
             b.zusatz.kaeuferIban = "DE02120300000000202051";
         },
         "XRechnung: Kartennummer bei Überweisung (Zahlungsart 58) nicht erlaubt (BT-87, BR-DE-23-b); "
         "XRechnung: Mandatsreferenz bei Überweisung (Zahlungsart 58) nicht erlaubt (BT-89, BR-DE-23-b); "
         "XRechnung: Gläubiger-ID bei Überweisung (Zahlungsart 58) nicht erlaubt (BT-90, BR-DE-23-b); "
         "XRechnung: IBAN des Käufers bei Überweisung (Zahlungsart 58) nicht erlaubt (BT-91, BR-DE-23-b)"},
        {"Ueberweisung 30 mit IBAN des Kaeufers",
         [](Beleg& b) {
             // Code 30 is treated as a transfer too, and its own code appears in the message.
             b.zusatz.zahlungsart = 30;
             b.zusatz.kaeuferIban = "DE02120300000000202051";
         },
         "XRechnung: IBAN des Käufers bei Überweisung (Zahlungsart 30) nicht erlaubt (BT-91, BR-DE-23-b)"},
        {"Ueberweisung mit Karteninhaber allein", [](Beleg& b) { b.zusatz.karteninhaber = "Erika Beispiel"; }, ""},
        {"Lastschrift mit Kartennummer",
         [](Beleg& b) {
             // For direct debit the mandate, creditor id and buyer IBAN are allowed, but a card
             // number is not.
             b.zusatz.zahlungsart = 59;
             b.zusatz.mandat = "M-1";
             b.zusatz.glaeubigerId = "DE98ZZZ09999999999";
             b.zusatz.kaeuferIban = "DE02120300000000202051";
             b.zusatz.kartennummer = "4242";
         },
         "XRechnung: Kartennummer bei Lastschrift (Zahlungsart 59) nicht erlaubt (BT-87, BR-DE-25-b)"},
        {"Karte mit Lastschriftdaten",
         [](Beleg& b) {
             // 54 is a card payment. The card number is present, so only the direct debit fields
             // are reported.
             b.zusatz.zahlungsart = 54;
             b.zusatz.kartennummer = "5454";
             b.zusatz.glaeubigerId = "DE98ZZZ09999999999";
             b.zusatz.kaeuferIban = "DE02120300000000202051";
         },
         "XRechnung: Gläubiger-ID bei Kartenzahlung (Zahlungsart 54) nicht erlaubt (BT-90, BR-DE-24-b); "
         "XRechnung: IBAN des Käufers bei Kartenzahlung (Zahlungsart 54) nicht erlaubt (BT-91, BR-DE-24-b)"},
        // Other payment means carry no such rule.
        {"Bar mit allen Zahlungsdaten",
         [](Beleg& b) {
             // Code 10 has none of these rules, so all payment fields may be set together.
             b.zusatz.zahlungsart = 10;
             b.zusatz.kartennummer = "4242";
             b.zusatz.mandat = "M-1";
             b.zusatz.kaeuferIban = "DE02120300000000202051";
         },
         ""},
        {"Steuerwaehrung gleich der Rechnungswaehrung",
         [](Beleg& b) {
             // The symbol "€" and the code "EUR" are treated as the same currency, so naming the
             // tax currency is reported.
             b.rechnung.waehrung = "€";
             b.zusatz.steuerwaehrung = "EUR";
         },
         "XRechnung: Steuerwährung (BT-6) nur angeben, wenn sie von der Rechnungswährung abweicht "
         "(PEPPOL-EN16931-R005)"},
        {"abweichende Steuerwaehrung", [](Beleg& b) { b.zusatz.steuerwaehrung = "USD"; }, ""},
        {"Reihenfolge",
         [&](Beleg& b) {
             // Default-constructed seller and buyer empty every contact field. A delivery party
             // with only a country counts as an address. 54 without a card number adds BR-DE-24,
             // and "EUR" matches the base document's currency. The expected text gives the full
             // order of the XRechnung findings.
             ohneReferenz(b);
             b.settings = Verkaeufer{};
             b.kaeufer = Kaeufer{};
             b.zusatz.lieferung = partei("", "", "FR");
             b.zusatz.zahlungsart = 54;
             b.zusatz.steuerwaehrung = "EUR";
         },
         "XRechnung: Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15); "
         "XRechnung: Ort des Verkäufers (BT-37, BR-DE-3); "
         "XRechnung: PLZ des Verkäufers (BT-38, BR-DE-4); XRechnung: Telefon des Verkäufers (BT-42, BR-DE-6); "
         "XRechnung: E-Mail des Verkäufers (BT-43, BR-DE-7); XRechnung: Ort des Käufers (BT-52, BR-DE-8); "
         "XRechnung: PLZ des Käufers (BT-53, BR-DE-9); "
         "XRechnung: E-Mail des Käufers als elektronische Adresse (BT-49, PEPPOL-EN16931-R010); "
         "XRechnung: Ort der Lieferanschrift (BT-77, BR-DE-10); XRechnung: PLZ der Lieferanschrift (BT-78, BR-DE-11); "
         "XRechnung: Kartennummer (nur die letzten Ziffern) bei Kartenzahlung (BT-87, BR-DE-24); "
         "XRechnung: Steuerwährung (BT-6) nur angeben, wenn sie von der Rechnungswährung abweicht "
         "(PEPPOL-EN16931-R005)"},
    };
    // The same helper as above, with pruefeXRechnung passed directly.
    pruefeFaelle(faelle, pruefeXRechnung);
}

// ---- the order of the stages in the reader ----------------------------------------------------------------

TEST(Pruefstufen, ReihenfolgeImLeser) {
    // Edits shared by several rows: an empty seller name for completeness, a wrong IBAN check
    // digit for the field checks, and a tax currency without an amount for the rules. The
    // lowercase "usd" raises no code finding, because only BR-53 is reported.
    const Ersetzung ohneFirmenname{R"("name": "Muster GmbH")", R"("name": "")"};
    const Ersetzung falscheIban{"DE89370400440532013000", "DE89370400440532013001"};
    const Ersetzung steuerwaehrung = kopf(R"("steuerwaehrung": "usd")");
    // Each row holds the whole invoice JSON and the reader's answer. The rows show the stages: the
    // sums come first and hide everything else. Completeness and rules are reported together under
    // "Pflichtangaben fehlen" and hide the field checks. Fields and codes run only after both
    // pass, which is why the wrong IBAN appears only in the fourth row.
    const struct {
        const char* name;
        std::string json;
        std::string antwort;
    } faelle[] = {
        {"die Summen zuerst", mitSummen(geaendert({ohneFirmenname, falscheIban}), ""),
         "Summen: Netto: FileMaker 0,00, berechnet 150,00"},
        {"Vollstaendigkeit und Regeln zusammen", geaendert({ohneFirmenname, steuerwaehrung, falscheIban}),
         "Pflichtangaben fehlen: Meine Firma: Firmenname; "
         "Steuer in Steuerwährung (BT-111) fehlt zur Steuerwährung (BR-53)"},
        {"Regeln allein", geaendert({steuerwaehrung, falscheIban}),
         "Pflichtangaben fehlen: Steuer in Steuerwährung (BT-111) fehlt zur Steuerwährung (BR-53)"},
        {"dann Felder und Codes",
         geaendert({falscheIban, {R"("ueberweisung")", R"("71")"},
                    kopf(R"("steuerwaehrung": "usd", "steuerInSteuerwaehrung": 4.2)")}),
         "Angaben fehlerhaft: IBAN des Verkäufers (BT-84): Prüfziffer falsch (Tippfehler?); "
         "Zahlungsart (BT-81): Code 71 gibt es nicht (UNTDID 4461)"},
        {"keine Positionen mit Summen 0",
         mitSummen(geaendert({{R"("positionen": [)", R"("positionen": [], "alt": [)"}}), ""),
         "Pflichtangaben fehlen: Rechnung: keine Positionen"},
        {"Satz einer steuerfreien Zeile",
         geaendert({zeile1(R"("kategorie": "k")"), kaeufer(R"("ustId": "ATU 12345678")")}),
         "Angaben fehlerhaft: Position 1: Kategorie K verlangt Steuersatz 0 (angegeben 19,00 %)"},
        {"Kategorie eines Nachlasses",
         geaendert({kopf(R"("nachlaesse": [{"betrag": 0, "satz": 0, "kategorie": "x", "grund": "Treue"}])")}),
         "Angaben fehlerhaft: Kategorie des Nachlasses „Treue“ (BT-95): „X“ nicht in der Codeliste UNCL 5305"},
        {"Kategorie eines Zuschlags klein geschrieben",
         geaendert({kopf(R"("zuschlaege": [{"betrag": 0, "satz": 19, "kategorie": "s", "grund": "Fracht"}])")}),
         "(gelesen)"},
        {"Einheit-Code wird gross gelesen", geaendert({zeile1(R"("einheitCode": "h87")")}), "(gelesen)"},
        {"XRechnung prueft der Leser nicht", geaendert({{R"("telefon": "030 1234567")", R"("telefon": "")"}}),
         "(gelesen)"},
    };
    // The row without positions moves the list under "alt", which keeps the JSON valid. Lowercase
    // categories such as "k", "x" and "s" are read in upper case. "ATU 12345678" with a space
    // raises no buyer finding there.
    for (const auto& f : faelle) EXPECT_EQ(antwort(f.json), f.antwort) << f.name;

    // The reader accepts a document without a seller phone number, but the same read document
    // fails pruefeXRechnung. The XRechnung check is therefore a separate call that the reader does
    // not make.
    const Beleg ohneTelefon = gelesen(geaendert({{R"("telefon": "030 1234567")", R"("telefon": "")"}}));
    EXPECT_EQ(verbunden(pruefeXRechnung(ohneTelefon)), "XRechnung: Telefon des Verkäufers (BT-42, BR-DE-6)");
}

}  // namespace
}  // namespace velk
