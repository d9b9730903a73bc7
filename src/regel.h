// The VAT arithmetic of an invoice: the host's net amounts in gross mode, the
// spreading of document allowances and charges without a rate, and the totals
// check with the per-rate tax correction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "beleg.h"

namespace velk {

// One VAT group (BG-23), identified by category and rate; never stored, always
// computed afresh from the record.
struct SteuerGruppe {
    double satz = 0;
    std::string kategorie;
    std::optional<std::string> befreiungsgrund;
    std::optional<std::string> befreiungsCode;
    double nettoPre = 0;
    double netto = 0;
    double steuer = 0;
    double rabatt = 0;
};

// The full VAT breakdown of the lines and the document allowances and
// charges, sorted by rate descending, then category descending.
std::vector<SteuerGruppe> berechneSteuergruppen(const Beleg& beleg);

// The groups of the lines alone, sorted, with rabatt 0 everywhere.
std::vector<SteuerGruppe> steuergruppenAusPositionen(const std::vector<Posten>& positionen, bool kleinunternehmer);

// The category of a line or group with its exemption reason and VATEX code.
struct Steuerkategorie {
    std::string kategorie;
    std::optional<std::string> befreiungsgrund;
    std::optional<std::string> befreiungsCode;
};

// A small business always gives "E" with the reason of section 19 UStG; the
// exempt categories carry their German reason; anything else is "S" above
// 0 % and "Z" at or below it. Categories are compared byte for byte.
Steuerkategorie kategorieMitBefreiung(double satz, bool kleinunternehmer, const std::optional<std::string>& kategorie);

// The category of a document-level allowance or charge: "E" for a small
// business, else its own category, else "S" above 0 % and "Z" otherwise.
std::string kategorieFuerBetrag(const Beleg& beleg, const Zusatz::Betrag& betrag);

// The lines by posNr ascending, equal numbers in input order; the pointers
// refer into the argument.
std::vector<const Posten*> sortierePositionen(const std::vector<Posten>& positionen);

// Sorts groups by rate descending, then category descending (a prefix before
// the longer text); stable. A rate that is not a number sorts last.
void sortiereSteuergruppen(std::vector<SteuerGruppe>& gruppen);

// "{label}: FileMaker {host}, berechnet {computed}" (kind summe) when the two
// differ by more than half a cent, or when either is not a number.
std::optional<ZUGFeRD::Fehler> vergleicheBetrag(std::string_view label, double host, double berechnet);

// Gross prices only: moves a few cents of rounding between the host's net per
// rate and the line nets onto one line; a larger difference fails (summe).
std::optional<ZUGFeRD::Fehler> passeNettoAn(Beleg& beleg, const std::vector<Steuervorgabe>& vorgaben);

// Replaces every allowance or charge without a rate by pieces per VAT group of
// the lines (json failure when there is nothing to spread over).
std::optional<ZUGFeRD::Fehler> verteileNachlaesse(Beleg& beleg, const JsonWert& summen);

// One allowance or charge without a rate while it is spread: its share per
// spreading group, in the order of the groups.
struct Eintrag {
    Zusatz::Betrag b;
    bool zuschlag = false;
    std::vector<double> anteile;
};

// The pieces of the allowances (zuschlaege false) or charges of the entries,
// in entry order and within an entry in group order: one per share above
// 0.0001, or one with the whole amount in the first group when no share is.
std::vector<Zusatz::Betrag> betraegeNachAnteilen(const std::vector<Eintrag>& eintraege,
                                                 const std::vector<SteuerGruppe>& gruppen, bool zuschlaege);

// Compares the totals with the host's "summen" and fills steuerAusgleich (summe).
std::optional<ZUGFeRD::Fehler> pruefeSummen(Beleg& beleg, const JsonWert& summen);

}  // namespace velk
