// The invoice record and the reading of the invoice JSON ("ZUGFeRD-JSON",
// version 1) into it. Reading is lenient (members of the wrong type read as
// empty, missing numbers as 0) and fails only on the few things that cannot be
// guessed; every failure is a ZUGFeRD::Fehler value, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json.h"
#include "zugferd.h"

namespace velk {

template <class T>
using OderFehler = std::variant<T, ZUGFeRD::Fehler>;

// ---- the record -------------------------------------------------------------

// Dates are kept as day.month.year ("05.01.2024"); see datumFeld in cii.h.
using Datum = std::optional<std::string>;

struct Rechnungskopf {
    std::string waehrung;
    std::string betreff;
    std::string text;
    std::string zahlungsbedingungen;
    Datum datum;
    Datum leistungsdatum;
    Datum leistungsdatumBis;
    Datum faellig;
    std::int64_t nummer = 0;
    double skontoProzent = 0;
    double skontoTage = 0;
    std::int32_t typCode = 0;
};

struct Posten {
    std::string artikelnr;
    std::string bezeichnung;
    std::string einheit;
    std::string artikelnrKaeufer;
    std::optional<std::string> beschreibung;
    std::optional<std::string> kategorie;
    std::size_t id = 0;
    std::size_t posNr = 0;
    double menge = 0;
    double einzelpreis = 0;
    double netto = 0;
    double steuersatz = 0;
};

struct Kaeufer {
    std::string kundennummer;
    std::string name;
    std::string strasse;
    std::string plz;
    std::string ort;
    std::string land;
    std::string ustId;
    std::string email;
    std::optional<std::string> ansprechpartner;
};

struct Verkaeufer {
    std::string name;
    std::string kontoinhaber;
    std::string strasse;
    std::string plz;
    std::string ort;
    std::string land;
    std::string steuerId;
    std::string iban;
    std::string bic;
    std::string email;
    std::string telefon;
    bool kleinunternehmer = false;
};

// The further EN 16931 data of an invoice.
struct Zusatz {
    struct Kennung {
        std::string wert;
        std::string schema;
    };

    struct Partei {
        std::string name;
        std::string handelsname;
        std::string kennung;
        std::string kennungSchema;
        std::string registernummer;
        std::string registerSchema;
        std::string ustId;
        std::string strasse;
        std::string zeile2;
        std::string zeile3;
        std::string plz;
        std::string ort;
        std::string land;
        std::string region;
        std::string elektronischeAdresse;
        std::string elektronischeAdresseSchema;
        std::vector<Kennung> weitereKennungen;
    };

    // One allowance or charge.
    struct Betrag {
        double betrag = 0;
        double basis = 0;
        double prozent = 0;
        double satz = 0;
        std::string kategorie;
        std::string grund;
        std::string code;
        // Neither rate nor category given: spread over the VAT groups later.
        bool ohneSatz = false;
    };

    struct Klassifikation {
        std::string code;
        std::string schema;
        std::string version;
    };

    struct Merkmal {
        std::string name;
        std::string wert;
    };

    // The further data of one invoice line.
    struct Zeile {
        std::string notiz;
        std::string objektkennung;
        std::string objektkennungSchema;
        std::string bestellposition;
        std::string buchungskonto;
        Datum von;
        Datum bis;
        std::optional<double> listenpreis;
        std::string artikelnrKaeufer;
        std::string gtin;
        std::string gtinSchema;
        std::string klassifikation;
        std::string klassifikationSchema;
        std::vector<Klassifikation> klassifikationen;
        std::string ursprungsland;
        std::vector<Merkmal> merkmale;
        std::string nr;
        std::string einheitCode;
        std::optional<double> preisbasismenge;
        std::optional<double> nettopreis;
        // The price as typed, for the writer; empty when the writer must use the value.
        std::string nettopreisText;
        std::vector<Betrag> nachlaesse;
        std::vector<Betrag> zuschlaege;
    };

    struct Hinweis {
        std::string text;
        std::string code;
    };

    struct Anhang {
        std::string kennung;
        std::string beschreibung;
        std::string url;
        std::string daten;  // Base64, without white space; not decoded here
        std::string mime;
        std::string dateiname;
    };

    std::string nummer;
    std::string vorherigeNummer;
    Datum vorherigeDatum;
    std::string steuerwaehrung;
    std::optional<double> steuerInSteuerwaehrung;
    Datum steuerpunktdatum;
    std::string steuerpunktCode;
    std::string kaeuferreferenz;
    std::string projekt;
    std::string projektName;
    std::string vertrag;
    std::string bestellnummer;
    std::string auftragsnummer;
    std::string wareneingang;
    std::string lieferschein;
    std::string vergabe;
    std::string objektkennung;
    std::string objektkennungSchema;
    std::string buchungskonto;
    std::vector<Hinweis> hinweise;
    std::int32_t zahlungsart = 58;
    std::string zahlungsartText;
    std::string kartennummer;
    std::string karteninhaber;
    std::string mandat;
    std::string glaeubigerId;
    std::string kaeuferIban;
    std::string verwendungszweck;
    Datum leistungsdatumVon;
    double anzahlung = 0;
    double rundung = 0;
    std::vector<Betrag> nachlaesse;
    std::vector<Betrag> zuschlaege;
    std::vector<Anhang> anhaenge;
    Partei verkaeufer;
    std::string verkaeuferSteuernummer;
    std::string verkaeuferRechtliches;
    std::string verkaeuferKontakt;
    Partei kaeufer;
    std::string kaeuferTelefon;
    std::optional<Partei> zahlungsempfaenger;
    std::optional<Partei> steuervertreter;
    std::optional<Partei> lieferung;
    std::map<std::string, std::string> befreiungsgruende;  // by VAT category
    std::map<std::string, std::string> befreiungsCodes;    // by VAT category
    std::vector<Zeile> zeilen;                             // one per invoice line
};

struct Beleg {
    bool xrechnung = false;
    Rechnungskopf rechnung;
    std::vector<Posten> positionen;
    Kaeufer kaeufer;
    Verkaeufer settings;
    Zusatz zusatz;
    std::string titel;
    // Messages for the user that do not stop the creation.
    std::vector<std::string> hinweise;
    // Per VAT rate, the correction of the written tax: (rate, amount).
    std::vector<std::pair<double, double>> steuerAusgleich;
};

Beleg leererBeleg();

// ---- reading ----------------------------------------------------------------

// The whole reading with every check: the record with its hints, or the
// first failure.
OderFehler<Beleg> belegAusJson(std::string_view json);

// The further data, from the objects "rechnung", "verkaeufer" and "kaeufer"
// (empty objects for missing ones), the root and the line objects.
OderFehler<Zusatz> zusatzAusJson(const JsonWert& rechnung, const JsonWert& verkaeufer, const JsonWert& kaeufer,
                                 const JsonWert& wurzel, const std::vector<const JsonWert*>& zeilen);

// Every field but name and ustId.
OderFehler<Zusatz::Partei> parteiAusJson(const JsonWert& objekt);

// The allowances or charges of the list under the key, without those that say nothing.
OderFehler<std::vector<Zusatz::Betrag>> betraegeAusJson(const JsonWert& objekt, std::string_view schluessel);

// None when the amount is 0.0001 or less and neither reason nor code is given.
OderFehler<std::optional<Zusatz::Betrag>> betragAusJson(const JsonWert& objekt);

// None when the code is empty.
std::optional<Zusatz::Klassifikation> klassifikationAusJson(const JsonWert& objekt);

// Plausible e-mail address: one at sign, at least two characters on each side,
// no blank or point right next to it.
bool istEmail(std::string_view text);

// ---- getters of the format ----------------------------------------------------

// The text of a value: a string unchanged, a number as zahlTextAusJson, true
// and false as "1" and "0", anything else empty; trimmed of white space.
std::string textAusWert(const JsonWert* wert);
std::string textFeld(const JsonWert& objekt, std::string_view schluessel);
// A number, true/false as 1/0, or the text with every comma read as a point;
// 0 when missing or unreadable.
double zahlFeld(const JsonWert& objekt, std::string_view schluessel);
bool boolFeld(const JsonWert& objekt, std::string_view schluessel);
// The member when it is an object, else none.
const JsonWert* objektFeld(const JsonWert& objekt, std::string_view schluessel);
// The items when the member is an array of objects only, else nothing.
std::vector<const JsonWert*> objekteAusFeld(const JsonWert& objekt, std::string_view schluessel);
// None when the member is missing, null or its text empty, else zahlFeld.
std::optional<double> optionaleZahlFeld(const JsonWert& objekt, std::string_view schluessel);

// The value text of a JSON number as written and read: the shortest text of
// the value when the number was written with a point or an exponent, "0" for
// any zero, else the digits as written.
std::string zahlTextAusJson(std::string_view text, double wert);

// ---- small readers of the format ------------------------------------------------

// The items of an array as texts: strings, numbers, true/false; others skipped.
std::vector<std::string> texteAusFeld(const JsonWert& feld);
// CR LF and single CR become LF; trimmed of white space.
std::string normalisiereZeilenumbrueche(std::string_view text);
std::vector<std::string> bereinigteTexte(const std::vector<std::string>& texte);

struct Bezeichnung {
    std::string name;
    std::string beschreibung;  // the further lines, empty when there are none
};
Bezeichnung teileBezeichnung(std::string_view text);

// The country of a party: the usual ways to write Germany, Austria and
// Switzerland become DE, AT, CH; any other text stays as it is.
std::string landAusText(std::string_view text);

// None for S, Z and no category (the rate decides); a failure for unknown codes.
OderFehler<std::optional<std::string>> kategorieAusText(std::string_view text);

// The unit text, or for no unit: none at quantity 1, else "Stk".
std::string einheitMitVorgabe(std::string_view einheit, double menge);

std::string zahlungsbedingungText(std::int64_t tage, double prozent);

// One VAT group as the host computed it.
struct Steuervorgabe {
    double satz = 0;
    double basis = 0;
    double steuer = 0;
};
// summen."steuergruppen" when it is an array of objects, else none.
std::optional<std::vector<Steuervorgabe>> steuergruppenAusJson(const JsonWert& summen);

// The UNTDID 4461 payment-means code of a word or number text.
OderFehler<std::int32_t> zahlungsartAusText(std::string_view text);

// A VAT identifier the way the checks read it: upper case, without white
// space, "-" and ".".
std::string ustIdNormalform(std::string_view text);

}  // namespace velk
