// Incoming e-invoices from the host's point of view: the door that takes the
// bytes of a file (hybrid PDF, CII or UBL XML) and answers the summary JSON
// or the invoice XML itself, and the two JSON forms of a read invoice: the
// flat summary for the solution and, inside it, the whole invoice in the
// invoice JSON that the creating functions read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bytes.h"
#include "json.h"
#include "leser.h"
#include "pdf_lesen.h"
#include "zugferd.h"

namespace velk {

// ---- the door ---------------------------------------------------------------

// "%PDF-" as the very first bytes; anything else is read as XML.
bool istPdf(BytesView datei);

// The content of the invoice file embedded in a PDF: first the first file
// with one of the usual invoice names, else the first file ending in ".xml".
// Files are decoded only when their name is considered, and one that fails
// to decode is passed over. One whose content passes the reading limit
// (maxRechnungsGroesse) is the invoice all the same: it comes back as too
// large, and decoding stops just past the limit.
DateiInhalt eingebetteteXML(BytesView pdf);

// XML bytes as text for the host: one UTF-8 byte-order mark dropped, invalid
// UTF-8 as U+FFFD. A document that starts with a UTF-16 byte-order mark is
// decoded from UTF-16 instead.
std::string xmlText(BytesView xml);

// ---- the summary JSON --------------------------------------------------------

// The summary text that velk_ERechnung_Lesen answers; `ausPdf` tells whether
// the XML came out of a hybrid PDF.
std::string uebersichtJson(const MVERechnung& r, bool ausPdf);

// x times f as a whole number: halves away from zero, out of range saturating,
// NaN as 0.
std::int64_t skaliert(double x, double f);

// The German word for a UN/ECE unit code, or the code itself.
std::string einheitText(std::string_view code);
// A VAT rate for people: "19 %", "5,50 %".
std::string zahlMitKomma(double x);
// Days since 1970 of a text that begins with JJJJ-MM-TT.
std::optional<std::int64_t> tagNummer(std::string_view text);

struct SkontoAngabe {
    double prozent = 0;
    std::optional<std::int64_t> tage;
};
// The cash discount of the payment terms: the coded line first, else the
// free-text phrase.
std::optional<SkontoAngabe> skontoAusRechnung(const std::optional<std::string>& zahlungsbedingungen);

// A list of texts, each at most once, in the order first seen. The set beside
// the list keeps a note full of numbers from turning quadratic.
struct EinmalListe {
    std::vector<std::string> texte;
    std::unordered_set<std::string> gesehen;
};
void fuegeEinmalHinzu(EinmalListe& liste, const std::optional<std::string>& text);
std::vector<std::string> kundennummern(const MVERechnung& r);

// ---- the invoice JSON of an incoming invoice -----------------------------------

JsonAusgabe belegJson(const MVERechnung& r);

// A number of the record's lists as text: at most four decimals, no trailing
// zeros ("19", "7.5", "1.2346").
std::string zahlText(double x);

// Sets the member unless the text is absent or empty; an earlier member of the
// same key gives way to the new one at the end.
void ersetzeText(JsonAusgabe::Objekt& objekt, std::string_view schluessel, const std::optional<std::string>& text);

}  // namespace velk
