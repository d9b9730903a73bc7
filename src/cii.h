// The CII writer: the indenting XML text builder with its escaping, and the
// CII document of an invoice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Escapes a value for XML text and attribute values. Characters XML 1.0 does
// not allow become a blank; TAB, LF and CR stay raw.
std::string maskiereXml(std::string_view text);

namespace MVXRechnung {

// Builds indented XML line by line; the open elements are remembered so that
// closing tags are never spelled twice.
class Builder {
public:
    // The part of a tag text before its first blank.
    static std::string_view elementName(std::string_view tag);

    void oeffne(std::string_view tag);
    void schliesse();
    // A leaf; nothing at all is written for a blank value.
    void textElement(std::string_view tag, std::string_view text);
    void leerzeile() { out += '\n'; }

    std::size_t tiefe() const { return stack.size(); }
    // The XML declaration, a line feed and the body; the second form hands
    // over the text without copying it.
    std::string dokument() const&;
    std::string dokument() &&;
    // Room for a document of about this many bytes, so that it is not moved
    // again and again while it grows.
    void reserviere(std::size_t bytes);

private:
    void einruecken();

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::vector<std::string> stack;  // names of the open elements, innermost last
};

}  // namespace MVXRechnung

}  // namespace velk

// ============================================================================
// Dates, units, countries, currencies and tax registrations of the invoice
// data, which the writer and the checks share.
// ============================================================================

#include <cstdint>
#include <optional>

#include "beleg.h"
#include "json.h"

namespace velk {

// ---- dates ----

// A date member of the invoice JSON: either the stored date day.month.year
// (none when the member is missing or blank) or the failure text.
struct Datumsangabe {
    std::optional<std::string> datum;
    std::string fehler;  // not empty when the member is no date
};
// Reads JJJJ-MM-TT (dashes at the ends and doubled ones are ignored); only a
// real Gregorian date with a four-digit year from 0001 passes.
Datumsangabe datumFeld(const JsonWert& objekt, std::string_view schluessel);

// The stored date (D.M.JJJJ) as JJJJ-MM-TT, or the empty text when it is no
// valid date.
std::string isoDatum(std::string_view datum);

// A civil date of the proleptic Gregorian calendar from year 1 on.
bool istGueltigesDatum(std::int64_t jahr, std::int64_t monat, std::int64_t tag);

// Days from 1970-01-01, negative before; the date is not checked.
std::int64_t tageSeit1970(std::int64_t jahr, std::int64_t monat, std::int64_t tag);

// ---- units ----

// Lower case, without any "." or blank, cut at both ends.
std::string normalisiereEinheit(std::string_view einheit);

// The UN/ECE code of a normalised unit word, or none.
std::optional<std::string_view> einheitCodeAusText(std::string_view normalisiert);

// The unit texts of the lines that have no code, each once by its normal form,
// as written in its first line.
std::vector<std::string> unbekannteEinheiten(const std::vector<Posten>& positionen);

// ---- countries, currencies, tax registrations ----

// Two letters upper-cased, a known country name as its code, anything else "DE".
std::string landCode(std::string_view land);

// A currency sign or text as ISO 4217 code; "EUR" when nothing fits.
std::string waehrungCode(std::string_view waehrung);

// 0 a VAT identifier (country letters first), 1 a national tax number, 2 no digit at all.
int steuerIdArt(std::string_view steuerId);

// The contact person when there is one, else the buyer's name.
std::string kaeuferName(const Kaeufer& kaeufer);

}  // namespace velk

// ============================================================================
// The CII document of an invoice (EN 16931, or XRechnung 3.0), the correction
// of its tax amounts, and the XML pipelines.
// ============================================================================

#include "bytes.h"
#include "pdfa3.h"

namespace velk {

class Plattform;

// The document context identifiers; no other profile is ever written.
inline constexpr std::string_view en16931ID = "urn:cen.eu:en16931:2017";
inline constexpr std::string_view xrechnungID = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr std::string_view xrechnungProzess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

// ---- number texts of the XML (decimal point, no grouping, never "-0.00") ----

// Rounded to two decimals, written with exactly two.
std::string betragXml(double x);
// Rounded to four decimals, written with exactly four; below 0.00005 it is 0.0000.
std::string preisXml(double x);

// ---- the writer ----

// One trade party as the writer hands it to schreibePartei.
struct ParteiDaten {
    std::string name;
    std::string beschreibung;
    std::string kontaktName;
    std::string telefon;
    std::string email;  // also the electronic address when the party has none
    std::string plz;
    std::string strasse;
    std::string ort;
    std::string land;          // already a country code
    std::string steuerSchema;  // "VA" or "FC"
    std::optional<std::string> steuerId;
    std::string steuernummer;  // a second registration with scheme "FC"
    std::optional<std::string> zusatzId;  // written as the first ram:ID
    Zusatz::Partei partei;
};

// The whole CII document of a checked invoice. Pure; it cannot fail.
std::string schreibeCii(const Beleg& beleg);

void schreibePartei(MVXRechnung::Builder& b, std::string_view tag, const ParteiDaten& d);
// The tag text of a ram:ID with the scheme as attribute, bare without a scheme.
std::string idMitSchema(std::string_view schema);
// A ram:GlobalID with scheme, or a ram:ID without; nothing for an empty identifier.
void schreibeKennung(MVXRechnung::Builder& b, std::string_view kennung, std::string_view schema);
void schreibeAdresse(MVXRechnung::Builder& b, const Kaeufer& k);
void schreibeAdresse(MVXRechnung::Builder& b, const Verkaeufer& v);
void schreibeParteiAdresse(MVXRechnung::Builder& b, const Zusatz::Partei& p, std::string_view landCode);
// The date element with its format-102 leaf; nothing for a missing or invalid date.
void schreibeDatum(MVXRechnung::Builder& b, std::string_view tag, const std::optional<std::string>& datum);

// One line of the payment terms: a Skonto code line stays (trimmed), any
// other line loses every "#".
std::string bereinigeZahlungsbedingung(std::string_view zeile);
// The payment-terms description, with the Skonto code line of the structured
// cash discount at its end.
std::string zahlungsbedingungenFuerCii(const Beleg& beleg);

// ---- the correction of the tax amounts ----

// Adds each (rate, delta) to the tax of the VAT breakdown group of that rate
// and the sum of the applied deltas to the tax, grand and due totals. Works
// on the text; an empty list returns it unchanged.
std::string steuerAusgleichAnwenden(std::string_view xml, const std::vector<std::pair<double, double>>& ausgleich);

// ---- pipelines ----

// The corrected CII XML of a record read and checked by belegAusJson.
std::string fertigesCii(const Beleg& beleg);

// The XML to embed into the hybrid PDF.
MVPdfA3::Anhang xmlAnhang(BytesView xml, std::string dateiname);
// The document metadata with the current time and local offset.
Metadaten rechnungsMetadaten(std::string titel, std::string konformitaet, Plattform& plattform);
Metadaten rechnungsMetadaten(std::string titel, std::string konformitaet);

}  // namespace velk
