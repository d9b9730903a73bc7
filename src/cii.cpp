/*
 * Writes an invoice read from JSON as CII XML and, for the hybrid, embeds that XML in a PDF/A-3. A
 * Builder appends indented elements to one string, keeps a stack of open element names, and leaves
 * out every element whose text is blank, so optional fields vanish when passed empty. schreibeCii
 * prepares one Kontext, then writes lines, agreement, delivery and settlement in that order,
 * normalising dates, units, countries, currencies and tax identifiers on the way. The tax
 * correction then edits the finished text, adding per-rate amounts to the VAT breakdown and their
 * sum to three totals.
 */
#include "cii.h"

#include "plattform.h"
#include "unicode.h"

namespace velk {

// Walks the text one code point at a time: the five XML specials become entities, tab, line feed
// and carriage return pass, and any other code point outside the ranges tested below becomes one
// space. The reservation adds an eighth for entities, e.g. 800 bytes of text reserve 900.
std::string maskiereXml(std::string_view text) {
    std::string z;
    z.reserve(text.size() + text.size() / 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t anfang = pos;
        // naechstesZeichen advances pos past the code point while anfang keeps its first byte, so
        // the slice from anfang to pos can be copied as its original bytes and the output keeps
        // the input's encoding.
        const char32_t c = naechstesZeichen(text, pos);
        switch (c) {
            case '&': z += "&amp;"; continue;
            case '<': z += "&lt;"; continue;
            case '>': z += "&gt;"; continue;
            case '"': z += "&quot;"; continue;
            case '\'': z += "&apos;"; continue;
            case '\t': case '\n': case '\r': z += static_cast<char>(c); continue;
            default: break;
        }
        // Everything below 0x20, the surrogates D800 to DFFF and FFFE and FFFF fail this test; a
        // form feed, for example, is written as a space.
        const bool erlaubt = (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c > 0xFFFF;
        if (erlaubt) {
            z.append(text.substr(anfang, pos - anfang));
        } else {
            z += ' ';
        }
    }
    return z;
}

// Cuts a tag at its first space, so attributes built into it are dropped: ram:ID schemeID="VA"
// gives ram:ID, the name used for the closing tag.
std::string_view MVXRechnung::Builder::elementName(std::string_view tag) { return tag.substr(0, tag.find(' ')); }

// Two spaces per element still open, so the depth of the stack sets the indentation.
void MVXRechnung::Builder::einruecken() { out.append(2 * stack.size(), ' '); }

// Indents at the parent's depth before pushing the name, so the children that follow sit two
// spaces deeper. The tag is written raw, so any attribute value in it must already be escaped.
void MVXRechnung::Builder::oeffne(std::string_view tag) {
    einruecken();
    out += '<';
    out += tag;
    out += ">\n";
    stack.emplace_back(elementName(tag));
}

// Pops before indenting, so the closing tag lines up with its opening tag; a call with nothing
// open writes nothing and leaves the stack empty.
void MVXRechnung::Builder::schliesse() {
    if (stack.empty()) return;
    const std::string name = std::move(stack.back());
    stack.pop_back();
    einruecken();
    out += "</";
    out += name;
    out += ">\n";
}

// A text that is empty or only whitespace writes no element at all; the writers rely on this to
// leave out optional fields by passing empty strings. Otherwise the text is written untrimmed and
// escaped, on one line, without touching the stack.
void MVXRechnung::Builder::textElement(std::string_view tag, std::string_view text) {
    if (ohneWeissraum(text).empty()) return;
    einruecken();
    out += '<';
    out += tag;
    out += '>';
    out += maskiereXml(text);
    out += "</";
    out += elementName(tag);
    out += ">\n";
}

// Only grows the buffer: a request at or below the current capacity returns before
// bitteGrosseSeiten is called.
void MVXRechnung::Builder::reserviere(std::size_t bytes) {
    if (out.capacity() >= bytes) return;
    out.reserve(bytes);
    bitteGrosseSeiten(out.data(), out.capacity());
}

// The lvalue form copies the document and leaves the builder usable; the rvalue form moves the
// text out, as schreibeCii does at the end.
std::string MVXRechnung::Builder::dokument() const& { return out; }
std::string MVXRechnung::Builder::dokument() && { return std::move(out); }

}  // namespace velk

// ============================================================================
// Dates, units, countries, currencies and tax registrations.
// ============================================================================

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "codelisten.inc"
#include "texte.h"

namespace velk {

namespace {

// Strict ASCII digit test beside the integer parser; the empty text counts as not numeric, so an
// empty piece rejects a date.
bool nurAsciiZiffern(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Pads to at least two characters: 5 gives 05, 12 stays 12.
std::string zweistellig(std::int64_t wert) {
    std::string s = ganzzahlText(wert);
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

}  // namespace

// Reads a text field holding an ISO date and returns it as day.month.year: year 2024, month 3, day
// 5 give 05.03.2024. An empty field text yields an empty result without message; any other text
// that is no valid date yields no value and a message naming the key and the text.
Datumsangabe datumFeld(const JsonWert& objekt, std::string_view schluessel) {
    const std::string text = textFeld(objekt, schluessel);
    if (text.empty()) return {};
    std::vector<std::string_view> teile;
    const std::string_view t(text);
    std::size_t anfang = 0;
    // Splits at each dash; empty pieces from a leading, trailing or doubled dash are not kept, so
    // only the count of non-empty pieces is tested. The bound anfang <= size lets a last piece
    // without a dash be read before anfang passes the end.
    while (anfang <= t.size()) {
        std::size_t ende = t.find('-', anfang);
        if (ende == std::string_view::npos) ende = t.size();
        if (ende > anfang) teile.push_back(t.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    // The year piece must have a length of four by zeichenAnzahl and, below, consist of ASCII
    // digits; month and day are checked only through ganzzahlAusText and the calendar test.
    if (teile.size() == 3 && zeichenAnzahl(teile[0]) == 4) {
        const auto jahr = ganzzahlAusText(teile[0]);
        const auto monat = ganzzahlAusText(teile[1]);
        const auto tag = ganzzahlAusText(teile[2]);
        // Only a real date with four year digits: an impossible one such as
        // 31 February would be dropped by the writer without a word.
        if (jahr && monat && tag && nurAsciiZiffern(teile[0]) && istGueltigesDatum(*jahr, *monat, *tag))
            return {zweistellig(*tag) + "." + zweistellig(*monat) + "." + ganzzahlText(*jahr), {}};
    }
    return {std::nullopt, std::string(schluessel) + " „" + text + "“ ist kein Datum JJJJ-MM-TT"};
}

// Converts day.month.year back to ISO: 5.3.2024 becomes 2024-03-05. Returns the empty text for
// anything else: other than three pieces, a piece that is empty or not all ASCII digits, a day or
// month longer than two digits, a year not exactly four digits, or an impossible date such as
// 29.2.2023. datum102 and schreibeDatum depend on that empty result.
std::string isoDatum(std::string_view datum) {
    const std::string_view t = ohneLeerraum(datum);
    std::array<std::string_view, 3> teile;
    std::size_t anzahl = 0;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t ende = t.find('.', anfang);
        const std::string_view teil =
            t.substr(anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang);
        // Tested before storing, so a fourth piece returns at once instead of writing past the
        // array.
        if (anzahl == teile.size() || !nurAsciiZiffern(teil)) return {};
        teile[anzahl++] = teil;
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    if (anzahl != 3 || teile[0].size() > 2 || teile[1].size() > 2 || teile[2].size() != 4) return {};
    const auto tag = ganzzahlAusText(teile[0]);
    const auto monat = ganzzahlAusText(teile[1]);
    const auto jahr = ganzzahlAusText(teile[2]);
    if (!tag || !monat || !jahr || !istGueltigesDatum(*jahr, *monat, *tag)) return {};
    return std::string(teile[2]) + "-" + zweistellig(*monat) + "-" + zweistellig(*tag);
}

// Gregorian test: years from 1, months 1 to 12, days from 1 to the month's length. February has 29
// days when the year is divisible by 4 but not by 100, or by 400, so 2000 allows 29 February and
// 1900 does not.
bool istGueltigesDatum(std::int64_t jahr, std::int64_t monat, std::int64_t tag) {
    if (jahr < 1 || monat < 1 || monat > 12 || tag < 1) return false;
    static constexpr std::array<std::int64_t, 12> laenge = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool schaltjahr = jahr % 4 == 0 && (jahr % 100 != 0 || jahr % 400 == 0);
    // monat is already known to lie in 1 to 12 here, so monat - 1 stays inside the table.
    const std::int64_t max = (monat == 2 && schaltjahr) ? 29 : laenge[static_cast<std::size_t>(monat - 1)];
    return tag <= max;
}

// Counts the days from 1970-01-01, negative before it. Traced for 1970-01-01: j = 1969, aera = 4,
// jahrDerAera = 369, m = 10, tagDesJahres = 306, tagDerAera = 134685 + 92 - 3 + 306 = 135080, and
// 4 * 146097 + 135080 - 719468 = 0.
std::int64_t tageSeit1970(std::int64_t jahr, std::int64_t monat, std::int64_t tag) {
    // In 128 bits, so that no year, month or day can overflow; the days of
    // years far beyond any invoice saturate.
    using Gross = __int128;
    // March first, so that the leap day ends the shifted year.
    const Gross j = monat <= 2 ? Gross{jahr} - 1 : Gross{jahr};
    // Floor division for negative shifted years: j = -1 gives (-1 - 399) / 400 = -1, where plain
    // division would give 0 and put the year in the wrong era.
    const Gross aera = (j >= 0 ? j : j - 399) / 400;
    const Gross jahrDerAera = j - aera * 400;
    // Months counted from March: March is 0, December 9, January 10, February 11; (153 * m + 2) /
    // 5 then gives the days before month m in the shifted year, e.g. m = 10 gives 1532 / 5 = 306.
    const Gross m = monat > 2 ? Gross{monat} - 3 : Gross{monat} + 9;
    const Gross tagDesJahres = (153 * m + 2) / 5 + tag - 1;
    // jahrDerAera lies in 0 to 399, so the terms / 4 and / 100 suffice to add the leap days of the
    // shifted years before it.
    const Gross tagDerAera = jahrDerAera * 365 + jahrDerAera / 4 - jahrDerAera / 100 + tagDesJahres;
    // 146097 = 400 * 365 + 97 leap days, the length of each 400-year era.
    const Gross tage = aera * 146097 + tagDerAera - 719468;
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    if (tage < min) return min;
    if (tage > max) return max;
    return static_cast<std::int64_t>(tage);
}

// ---- units ----

namespace {

// Unit words in German, English and French, normalised, with their UN/ECE
// codes. Hectare maps to H18 (square hectometre, the same area): HAR is
// missing from the unit list of the EN 16931 validation, which rejects it.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> EINHEITEN[] = {
    {"an", "ANN"}, {"ans", "ANN"}, {"jahr", "ANN"}, {"year", "ANN"}, {"annee", "ANN"}, {"année", "ANN"},
    {"jahre", "ANN"}, {"years", "ANN"}, {"années", "ANN"},
    {"u", "C62"}, {"ea", "C62"}, {"each", "C62"}, {"unit", "C62"}, {"unite", "C62"}, {"units", "C62"},
    {"unité", "C62"}, {"unités", "C62"},
    {"cm", "CMT"}, {"centimeter", "CMT"}, {"centimetre", "CMT"}, {"centimètre", "CMT"}, {"zentimeter", "CMT"},
    {"d", "DAY"}, {"j", "DAY"}, {"day", "DAY"}, {"tag", "DAY"}, {"days", "DAY"}, {"jour", "DAY"},
    {"tage", "DAY"}, {"jours", "DAY"},
    {"g", "GRM"}, {"gram", "GRM"}, {"gramm", "GRM"}, {"grams", "GRM"}, {"gramme", "GRM"}, {"grammes", "GRM"},
    {"x", "H87"}, {"pc", "H87"}, {"st", "H87"}, {"pce", "H87"}, {"pcs", "H87"}, {"stk", "H87"}, {"stck", "H87"},
    {"piece", "H87"}, {"pièce", "H87"}, {"stück", "H87"}, {"pieces", "H87"}, {"pièces", "H87"},
    {"stueck", "H87"}, {"piece(s)", "H87"},
    {"ha", "H18"}, {"hektar", "H18"}, {"hectare", "H18"}, {"hectares", "H18"},
    {"h", "HUR"}, {"hr", "HUR"}, {"hrs", "HUR"}, {"std", "HUR"}, {"hour", "HUR"}, {"heure", "HUR"},
    {"hours", "HUR"}, {"heures", "HUR"}, {"stunde", "HUR"}, {"stunden", "HUR"},
    {"kg", "KGM"}, {"kilogram", "KGM"}, {"kilogramm", "KGM"}, {"kilograms", "KGM"}, {"kilogramme", "KGM"},
    {"kilogrammes", "KGM"},
    {"km", "KMT"}, {"kilometer", "KMT"}, {"kilometre", "KMT"}, {"kilomètre", "KMT"},
    {"kwh", "KWH"},
    {"kw", "KWT"}, {"kilowatt", "KWT"},
    {"", "LS"}, {"ls", "LS"}, {"lot", "LS"}, {"psch", "LS"}, {"pausch", "LS"}, {"einheit", "LS"},
    {"forfait", "LS"}, {"lumpsum", "LS"}, {"flatrate", "LS"}, {"pauschal", "LS"}, {"einheiten", "LS"},
    {"l", "LTR"}, {"ltr", "LTR"}, {"liter", "LTR"}, {"litre", "LTR"}, {"liters", "LTR"}, {"litres", "LTR"},
    {"mg", "MGM"}, {"milligram", "MGM"}, {"milligramm", "MGM"}, {"milligramme", "MGM"},
    {"min", "MIN"}, {"minute", "MIN"}, {"minuten", "MIN"}, {"minutes", "MIN"},
    {"ml", "MLT"}, {"milliliter", "MLT"}, {"millilitre", "MLT"},
    {"mm", "MMT"}, {"millimeter", "MMT"}, {"millimetre", "MMT"}, {"millimètre", "MMT"},
    {"mon", "MON"}, {"mois", "MON"}, {"monat", "MON"}, {"month", "MON"}, {"monate", "MON"}, {"months", "MON"},
    {"m2", "MTK"}, {"m²", "MTK"}, {"qm", "MTK"}, {"sqm", "MTK"}, {"metrecarre", "MTK"}, {"mètrecarré", "MTK"},
    {"squaremetre", "MTK"}, {"quadratmeter", "MTK"},
    {"m3", "MTQ"}, {"m³", "MTQ"}, {"cbm", "MTQ"}, {"metrecube", "MTQ"}, {"mètrecube", "MTQ"},
    {"cubicmetre", "MTQ"}, {"kubikmeter", "MTQ"},
    {"m", "MTR"}, {"lfm", "MTR"}, {"meter", "MTR"}, {"metre", "MTR"}, {"mètre", "MTR"}, {"meters", "MTR"},
    {"metres", "MTR"}, {"mètres", "MTR"}, {"laufmeter", "MTR"},
    {"mwh", "MWH"}, {"megawattstunde", "MWH"},
    {"%", "P1"}, {"percent", "P1"}, {"prozent", "P1"}, {"pourcent", "P1"}, {"pourcentage", "P1"},
    {"pr", "PR"}, {"paar", "PR"}, {"pair", "PR"}, {"paire", "PR"}, {"pairs", "PR"}, {"paires", "PR"},
    {"jeu", "SET"}, {"set", "SET"}, {"satz", "SET"}, {"sets", "SET"}, {"set(s)", "SET"}, {"ensemble", "SET"},
    {"t", "TNE"}, {"to", "TNE"}, {"ton", "TNE"}, {"tons", "TNE"}, {"tonne", "TNE"}, {"tonnen", "TNE"},
    {"tonnes", "TNE"},
    {"wk", "WEE"}, {"week", "WEE"}, {"weeks", "WEE"}, {"woche", "WEE"}, {"wochen", "WEE"}, {"semaine", "WEE"},
    {"semaines", "WEE"},
    {"fut", "XBA"}, {"fût", "XBA"}, {"fass", "XBA"}, {"barrel", "XBA"}, {"fässer", "XBA"}, {"barrels", "XBA"},
    {"faesser", "XBA"},
    {"bag", "XBG"}, {"bags", "XBG"}, {"beutel", "XBG"}, {"sachet", "XBG"}, {"sachets", "XBG"},
    {"bund", "XBH"}, {"botte", "XBH"}, {"bunch", "XBH"}, {"bottes", "XBH"}, {"bunches", "XBH"},
    {"kt", "XBX"}, {"box", "XBX"}, {"boite", "XBX"}, {"boxes", "XBX"}, {"boîte", "XBX"}, {"carton", "XBX"},
    {"karton", "XBX"},
    {"case", "XCS"}, {"cases", "XCS"}, {"kiste", "XCS"}, {"caisse", "XCS"}, {"kisten", "XCS"},
    {"caisses", "XCS"},
    {"pk", "XPK"}, {"pkg", "XPK"}, {"pack", "XPK"}, {"paquet", "XPK"}, {"package", "XPK"}, {"packung", "XPK"},
    {"paquets", "XPK"}, {"packages", "XPK"},
    {"pal", "XPX"}, {"pallet", "XPX"}, {"palette", "XPX"}, {"pallets", "XPX"},
    {"roll", "XRO"}, {"rolle", "XRO"}, {"rolls", "XRO"}, {"rollen", "XRO"}, {"rouleau", "XRO"},
    {"rouleaux", "XRO"},
    {"sac", "XSA"}, {"sack", "XSA"}, {"sacs", "XSA"}, {"sacks", "XSA"}, {"säcke", "XSA"}, {"saecke", "XSA"},
};
// clang-format on

// The invoice checks test only a unit code given as such; what the writer
// makes of a unit text must pass the validation's unit list by itself.
constexpr bool einheitenGelistet() {
    // std::binary_search presumes that codelisten::rec20 is sorted by std::string_view comparison.
    const auto gelistet = [](std::string_view code) {
        return std::binary_search(codelisten::rec20.begin(), codelisten::rec20.end(), code);
    };
    for (const auto& eintrag : EINHEITEN)
        if (!gelistet(eintrag.second)) return false;
    // C62 is also the fallback of schreibePosition for a unit word not in the table, so it is
    // tested on its own besides its table entries.
    return gelistet("C62");
}
// Evaluated at compile time, so a table code missing from the list stops the build instead of
// reaching the XML.
static_assert(einheitenGelistet());

}  // namespace

// Lowercases, drops every point and space, then trims the whitespace left: "Stk." gives stk and
// "square metre" gives squaremetre, both keys of EINHEITEN. Only the ASCII bytes '.' and ' ' are
// removed, so multibyte characters pass whole.
std::string normalisiereEinheit(std::string_view einheit) {
    const std::string klein = inKleinbuchstaben(einheit);
    std::string ohne;
    ohne.reserve(klein.size());
    for (char c : klein)
        if (c != '.' && c != ' ') ohne += c;
    return std::string(ohneLeerraum(ohne));
}

// Linear search in table order; the first equal word wins. The returned view points into the
// static table and stays valid after the call. An empty normalised text matches the entry with the
// empty word and gives LS.
std::optional<std::string_view> einheitCodeAusText(std::string_view normalisiert) {
    for (const auto& [wort, code] : EINHEITEN)
        if (wort == normalisiert) return code;
    return std::nullopt;
}

// Collects unit texts that are neither empty after normalising nor found in the table, once per
// normalised form and in order of first appearance; each is reported in its first trimmed
// spelling, so "Rollo" and "rollo." yield only Rollo.
std::vector<std::string> unbekannteEinheiten(const std::vector<Posten>& positionen) {
    std::vector<std::string> liste;
    std::vector<std::string> gesehen;
    for (const Posten& p : positionen) {
        const std::string norm = normalisiereEinheit(p.einheit);
        if (norm.empty() || einheitCodeAusText(norm)) continue;
        bool schonDa = false;
        for (const std::string& g : gesehen) schonDa = schonDa || g == norm;
        if (schonDa) continue;
        gesehen.push_back(norm);
        liste.emplace_back(ohneLeerraum(p.einheit));
    }
    return liste;
}

// ---- countries, currencies, tax registrations ----

std::string landCode(std::string_view land) {
    // Maps a country text to an uppercase two-letter code: a two-letter text is taken as a code, a
    // listed name is looked up in lowercase, and every other input, the empty text included,
    // yields DE.
    const std::string_view t = ohneLeerraum(land);
    // zeichenAnzahl filters by length first; the loop then requires both code points to be
    // letters, and a two-character text that fails goes on to the name table.
    if (zeichenAnzahl(t) == 2) {
        std::size_t pos = 0;
        bool buchstaben = true;
        std::size_t anzahl = 0;
        while (pos < t.size()) {
            if (!istBuchstabe(naechstesZeichen(t, pos))) buchstaben = false;
            ++anzahl;
        }
        if (buchstaben && anzahl == 2) return inGrossbuchstaben(t);
    }
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> NAMEN[] = {
        {"deutschland", "DE"}, {"germany", "DE"},
        {"österreich", "AT"}, {"oesterreich", "AT"}, {"austria", "AT"},
        {"schweiz", "CH"}, {"suisse", "CH"}, {"svizzera", "CH"}, {"switzerland", "CH"},
        {"frankreich", "FR"}, {"france", "FR"},
        {"italien", "IT"}, {"italia", "IT"}, {"italy", "IT"},
        {"spanien", "ES"}, {"españa", "ES"}, {"spain", "ES"},
        {"polen", "PL"}, {"poland", "PL"},
        {"belgien", "BE"}, {"belgium", "BE"},
        {"luxemburg", "LU"}, {"luxembourg", "LU"},
        {"niederlande", "NL"}, {"netherlands", "NL"},
        {"liechtenstein", "LI"},
        {"großbritannien", "GB"}, {"vereinigtes königreich", "GB"}, {"united kingdom", "GB"},
        {"vereinigte staaten", "US"}, {"united states", "US"}, {"usa", "US"},
    };
    // clang-format on
    const std::string klein = inKleinbuchstaben(t);
    for (const auto& [name, code] : NAMEN)
        if (name == klein) return std::string(code);
    // The default for anything unmatched, so in kaeuferDaten an unrecognised buyer country keeps
    // the buyer's VAT identifier out just as DE does.
    return "DE";
}

// After trimming and uppercasing, maps $ to USD, £ to GBP, € or EURO to EUR, and SFR or FR. to
// CHF. Otherwise a text of exactly three letters is returned uppercased as it is, and anything
// else, the empty text included, becomes EUR.
std::string waehrungCode(std::string_view waehrung) {
    const std::string gross = inGrossbuchstaben(ohneLeerraum(waehrung));
    if (gross == "$" || gross == "USD") return "USD";
    if (gross == "£" || gross == "GBP") return "GBP";
    if (gross == "€" || gross == "EUR" || gross == "EURO") return "EUR";
    if (gross == "CHF" || gross == "SFR" || gross == "FR.") return "CHF";
    std::size_t pos = 0;
    std::size_t anzahl = 0;
    bool buchstaben = true;
    while (pos < gross.size()) {
        if (!istBuchstabe(naechstesZeichen(gross, pos))) buchstaben = false;
        ++anzahl;
    }
    if (anzahl == 3 && buchstaben) return gross;
    return "EUR";
}

// Classifies a tax identifier by its letters and digits alone, ignoring spaces, slashes and the
// like: 2 when no digit remains (the empty text included), 0 when it begins with two ASCII letters
// A to Z after uppercasing, else 1. DE 123 456 789 gives 0, 12/345/67890 gives 1; verkaeuferDaten
// writes kind 1 with scheme FC and the others with VA.
int steuerIdArt(std::string_view steuerId) {
    const std::string gross = inGrossbuchstaben(steuerId);
    std::vector<char32_t> behalten;
    std::size_t pos = 0;
    while (pos < gross.size()) {
        const char32_t c = naechstesZeichen(gross, pos);
        if (istAlphabetisch(c) || istNumerisch(c)) behalten.push_back(c);
    }
    bool ziffer = false;
    for (char32_t c : behalten) ziffer = ziffer || istNumerisch(c);
    if (!ziffer) return 2;
    const auto az = [](char32_t c) { return c >= 'A' && c <= 'Z'; };
    if (behalten.size() >= 2 && az(behalten[0]) && az(behalten[1])) return 0;
    return 1;
}

// The trimmed ansprechpartner when one is given and not blank, else the buyer's name untrimmed.
std::string kaeuferName(const Kaeufer& kaeufer) {
    if (kaeufer.ansprechpartner) {
        const std::string_view a = ohneLeerraum(*kaeufer.ansprechpartner);
        if (!a.empty()) return std::string(a);
    }
    return kaeufer.name;
}

}  // namespace velk

// ============================================================================
// The CII document, the correction of its tax amounts, and the XML pipelines.
// ============================================================================

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "plattform.h"
#include "pruefung.h"
#include "regel.h"
#include "zahlen.h"

namespace velk {

namespace {

using MVXRechnung::Builder;

// A rounded value with a fixed number of decimals. A non-finite value (the
// reader keeps them out) is written as zero rather than as a text no schema
// accepts; a negative zero loses its sign.
std::string festText(double x, int stellen) {
    if (!std::isfinite(x) || x == 0) x = 0;
    // Large enough for the integer digits of the largest double and the decimals.
    char puffer[400];
    // Fixed notation with exactly stellen decimals, e.g. 1234.5 with 2 gives 1234.50; to_chars
    // writes no terminator, so the string is built from puffer up to r.ptr.
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, stellen);
    // On failure the text is 0, without decimals.
    if (r.ec != std::errc()) return "0";
    return std::string(puffer, r.ptr);
}

// Returns a leading space, the name and the quoted value, ready to append to a tag: schemeID and
// VA give schemeID="VA". The value is not escaped here; callers pass any value that is not a fixed
// text through maskiereXml first.
std::string attribut(std::string_view name, std::string_view wert) {
    std::string s = " ";
    s += name;
    s += "=\"";
    s += wert;
    s += '"';
    return s;
}

bool leer(std::string_view text) { return ohneWeissraum(text).empty(); }

std::string ohneBindestriche(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != '-') s += c;
    return s;
}

// The eight digits of format 102, or the empty text for no valid date.
std::string datum102(std::string_view datum) { return ohneBindestriche(isoDatum(datum)); }

bool beginntMit(std::string_view s, std::string_view anfang) { return s.substr(0, anfang.size()) == anfang; }

// Recognises the Skonto code line after trimming: it must start with #SKONTO#TAGE=, 13 characters,
// and end with #, so in effect it has at least 14.
bool istSkontoZeile(std::string_view zeile) {
    const std::string_view t = ohneLeerraum(zeile);
    return t.size() >= 13 && beginntMit(t, "#SKONTO#TAGE=") && t.back() == '#';
}

// Plain unrounded sum of the amounts; an empty list gives 0.
double summeBetraege(const std::vector<Zusatz::Betrag>& liste) {
    double s = 0;
    for (const auto& b : liste) s += b.betrag;
    return s;
}

// What the parts of the writer share: the values prepared before anything is written.
struct Kontext {
    // Holds references into b, so the Beleg must outlive the Kontext. gruppen is computed here,
    // before schreibeCii sets klein, hatO, nummer and typ, so berechneSteuergruppen cannot see
    // those fields.
    explicit Kontext(const Beleg& b)
        : beleg(b), r(b.rechnung), z(b.zusatz), waehrung(waehrungCode(b.rechnung.waehrung)),
          gruppen(berechneSteuergruppen(b)) {}

    const Beleg& beleg;
    const Rechnungskopf& r;
    const Zusatz& z;
    std::string waehrung;
    std::vector<SteuerGruppe> gruppen;
    bool klein = false;
    bool hatO = false;
    std::string nummer;
    std::int32_t typ = 0;

    // true only for typ 381; it decides the sign of the amounts, whether payment terms are written
    // and whether a due date is.
    bool gutschrift() const { return typ == 381; }
    // Credit notes carry their amounts without sign.
    double vorzeichen(double x) const { return gutschrift() ? std::fabs(x) : x; }
};

// Leaves the element open: a document-level one still gets its tax category.
void oeffneZuAbschlag(Builder& b, const Zusatz::Betrag& betrag, bool zuschlag) {
    b.oeffne("ram:SpecifiedTradeAllowanceCharge");
    b.oeffne("ram:ChargeIndicator");
    b.textElement("udt:Indicator", zuschlag ? "true" : "false");
    b.schliesse();
    // Percent and basis are written only when positive; an empty reason code or reason is left out
    // through textElement.
    if (betrag.prozent > 0) b.textElement("ram:CalculationPercent", betragXml(betrag.prozent));
    if (betrag.basis > 0) b.textElement("ram:BasisAmount", betragXml(betrag.basis));
    // The amount is written as given, with no sign handling for gutschrift.
    b.textElement("ram:ActualAmount", betragXml(betrag.betrag));
    b.textElement("ram:ReasonCode", betrag.code);
    b.textElement("ram:Reason", betrag.grund);
}

// Writes one line item with its children in fixed order: document, product, agreement, delivery,
// settlement. Extra line data come from k.z.zeilen by the one-based p.id; an id of 0 or beyond the
// list uses an empty Zeile, so every optional element is left out.
void schreibePosition(Builder& b, const Kontext& k, const Posten& p) {
    static const Zusatz::Zeile leereZeile;
    const Zusatz::Zeile& zl = (p.id >= 1 && p.id <= k.z.zeilen.size()) ? k.z.zeilen[p.id - 1] : leereZeile;

    double netto = p.netto;
    double menge = p.menge;
    // A gutschrift writes amount and quantity without sign; otherwise the quantity takes the sign
    // of the net amount, so netto -50 and menge 2 give menge -2 and a price of 25.
    if (k.gutschrift()) {
        netto = std::fabs(netto);
        menge = std::fabs(menge);
    } else {
        menge = netto >= 0 ? std::fabs(menge) : -std::fabs(menge);
    }
    // With a zero quantity there is nothing to divide by, so the given einzelpreis is used.
    const double preis = menge != 0 ? netto / menge : p.einzelpreis;
    // With k.klein every line is written at 0 %; other rates are rounded to two places before the
    // category is chosen.
    const double satz = k.klein ? 0 : runde(p.steuersatz, 2);
    const std::string kategorie = kategorieMitBefreiung(satz, k.klein, p.kategorie).kategorie;
    std::string einheit = zl.einheitCode;
    // The line's own unit code wins; else the unit text is looked up, and only a non-empty word
    // missing from EINHEITEN falls back to C62, since an empty one finds the LS entry.
    if (einheit.empty()) einheit = std::string(einheitCodeAusText(normalisiereEinheit(p.einheit)).value_or("C62"));

    double nettopreis = 0;
    if (zl.nettopreis) {
        nettopreis = *zl.nettopreis;
    } else {
        nettopreis = std::fabs(preis);
        const bool mitBasis = zl.preisbasismenge && *zl.preisbasismenge > 0;
        // With line allowances, charges or a price basis the net price is derived from the line
        // total: netto 90 with an allowance of 10 and menge 2 gives (90 + 10) / 2 = 50, and a
        // basis quantity of 10 then makes it 500, the price per basis.
        if (menge != 0 && (!zl.nachlaesse.empty() || !zl.zuschlaege.empty() || mitBasis)) {
            nettopreis = std::fabs((netto + summeBetraege(zl.nachlaesse) - summeBetraege(zl.zuschlaege)) / menge);
            if (zl.preisbasismenge) nettopreis *= *zl.preisbasismenge;
        }
    }

    b.oeffne("ram:IncludedSupplyChainTradeLineItem");

    b.oeffne("ram:AssociatedDocumentLineDocument");
    // The line number from the extra data wins over posNr.
    b.textElement("ram:LineID", !zl.nr.empty() ? zl.nr : ganzzahlText(static_cast<std::int64_t>(p.posNr)));
    if (!zl.notiz.empty()) {
        b.oeffne("ram:IncludedNote");
        b.textElement("ram:Content", zl.notiz);
        b.schliesse();
    }
    b.schliesse();

    b.oeffne("ram:SpecifiedTradeProduct");
    if (!zl.gtin.empty())
        b.textElement("ram:GlobalID" + attribut("schemeID", maskiereXml(zl.gtinSchema.empty() ? "0160" : zl.gtinSchema)),
                      zl.gtin);
    b.textElement("ram:SellerAssignedID", p.artikelnr);
    b.textElement("ram:BuyerAssignedID", !zl.artikelnrKaeufer.empty() ? zl.artikelnrKaeufer : p.artikelnrKaeufer);
    // Name is always written: an empty bezeichnung becomes -, since textElement would otherwise
    // leave the element out.
    b.textElement("ram:Name", p.bezeichnung.empty() ? "-" : p.bezeichnung);
    if (p.beschreibung) b.textElement("ram:Description", *p.beschreibung);
    for (const auto& m : zl.merkmale) {
        b.oeffne("ram:ApplicableProductCharacteristic");
        b.textElement("ram:Description", m.name);
        b.textElement("ram:Value", m.wert);
        b.schliesse();
    }
    auto klassifikation = [&b](const std::string& code, const std::string& schema, const std::string& version) {
        std::string tag = "ram:ClassCode";
        if (!schema.empty()) tag += attribut("listID", maskiereXml(schema));
        if (!version.empty()) tag += attribut("listVersionID", maskiereXml(version));
        b.oeffne("ram:DesignatedProductClassification");
        b.textElement(tag, code);
        b.schliesse();
    };
    // A list of classifications replaces the single one; the single form carries no version.
    if (!zl.klassifikationen.empty()) {
        for (const auto& kl : zl.klassifikationen) klassifikation(kl.code, kl.schema, kl.version);
    } else if (!zl.klassifikation.empty()) {
        klassifikation(zl.klassifikation, zl.klassifikationSchema, {});
    }
    if (!zl.ursprungsland.empty()) {
        b.oeffne("ram:OriginTradeCountry");
        b.textElement("ram:ID", zl.ursprungsland);
        b.schliesse();
    }
    b.schliesse();

    // Built once and shared by the basis and billed quantities, so both carry the same unit.
    const std::string einheitAttribut = attribut("unitCode", maskiereXml(einheit));
    b.oeffne("ram:SpecifiedLineTradeAgreement");
    if (!zl.bestellposition.empty()) {
        b.oeffne("ram:BuyerOrderReferencedDocument");
        b.textElement("ram:LineID", zl.bestellposition);
        b.schliesse();
    }
    if (zl.listenpreis && *zl.listenpreis > 0) {
        b.oeffne("ram:GrossPriceProductTradePrice");
        b.textElement("ram:ChargeAmount", preisXml(*zl.listenpreis));
        // The difference between list and net price is listed as an allowance only when it is
        // positive at two places: list 50 and net 45 write 5.0000, while a difference of 0.004
        // rounds to 0.00 and is left out.
        const double d = *zl.listenpreis - nettopreis;
        if (runde(d, 2) > 0 && d > 0.00005) {
            b.oeffne("ram:AppliedTradeAllowanceCharge");
            b.oeffne("ram:ChargeIndicator");
            b.textElement("udt:Indicator", "false");
            b.schliesse();
            b.textElement("ram:ActualAmount", preisXml(d));
            b.schliesse();
        }
        b.schliesse();
    }
    b.oeffne("ram:NetPriceProductTradePrice");
    // A net price text given in the extra data is written verbatim and wins over the computed one.
    b.textElement("ram:ChargeAmount", !zl.nettopreisText.empty() ? zl.nettopreisText : preisXml(nettopreis));
    if (zl.preisbasismenge) b.textElement("ram:BasisQuantity" + einheitAttribut, betragXml(*zl.preisbasismenge));
    b.schliesse();
    b.schliesse();

    b.oeffne("ram:SpecifiedLineTradeDelivery");
    b.textElement("ram:BilledQuantity" + einheitAttribut, betragXml(menge));
    b.schliesse();

    b.oeffne("ram:SpecifiedLineTradeSettlement");
    b.oeffne("ram:ApplicableTradeTax");
    b.textElement("ram:TypeCode", "VAT");
    b.textElement("ram:CategoryCode", kategorie);
    // Category O carries no rate.
    if (kategorie != "O") b.textElement("ram:RateApplicablePercent", betragXml(satz));
    b.schliesse();
    // The period is opened when either end is set; schreibeDatum leaves out an end that is absent
    // or no valid date.
    if (zl.von || zl.bis) {
        b.oeffne("ram:BillingSpecifiedPeriod");
        schreibeDatum(b, "ram:StartDateTime", zl.von);
        schreibeDatum(b, "ram:EndDateTime", zl.bis);
        b.schliesse();
    }
    // Each element is opened by oeffneZuAbschlag and closed here without a tax category, unlike
    // the document-level ones in schreibeAbrechnung.
    for (const auto& z : zl.zuschlaege) {
        oeffneZuAbschlag(b, z, true);
        b.schliesse();
    }
    for (const auto& n : zl.nachlaesse) {
        oeffneZuAbschlag(b, n, false);
        b.schliesse();
    }
    b.oeffne("ram:SpecifiedTradeSettlementLineMonetarySummation");
    b.textElement("ram:LineTotalAmount", betragXml(netto));
    b.schliesse();
    if (!zl.objektkennung.empty()) {
        b.oeffne("ram:AdditionalReferencedDocument");
        b.textElement("ram:IssuerAssignedID", zl.objektkennung);
        b.textElement("ram:TypeCode", "130");
        b.textElement("ram:ReferenceTypeCode", zl.objektkennungSchema);
        b.schliesse();
    }
    if (!zl.buchungskonto.empty()) {
        b.oeffne("ram:ReceivableSpecifiedTradeAccountingAccount");
        b.textElement("ram:ID", zl.buchungskonto);
        b.schliesse();
    }
    b.schliesse();

    b.schliesse();
}

// Builds the seller party from the settings and the extra data. The kind from steuerIdArt picks
// the scheme, FC for 1 and VA otherwise, and where steuerId appears: with a seller identifier it
// is registered unless a line has category O and the kind is not 1; without one but with an O
// line, only a kind-1 number is registered, while the trimmed text becomes the party's ram:ID;
// without O, a kind-1 number goes to both places, any other only to the registration.
ParteiDaten verkaeuferDaten(const Kontext& k) {
    const Verkaeufer& v = k.beleg.settings;
    const std::string& t = v.steuerId;
    const int art = steuerIdArt(t);
    const std::string_view tKurz = ohneLeerraum(t);

    ParteiDaten d;
    d.name = v.name;
    d.beschreibung = k.z.verkaeuferRechtliches;
    d.kontaktName = !k.z.verkaeuferKontakt.empty() ? k.z.verkaeuferKontakt : v.name;
    d.telefon = v.telefon;
    d.email = v.email;
    d.plz = v.plz;
    d.strasse = v.strasse;
    d.ort = v.ort;
    d.land = landCode(v.land);
    d.partei = k.z.verkaeufer;
    d.steuernummer = k.z.verkaeuferSteuernummer;
    d.steuerSchema = art == 1 ? "FC" : "VA";
    // A line outside the scope of VAT forbids the seller's VAT identifier as a
    // registration; a seller known only by a number gets it as its identifier.
    if (!k.z.verkaeufer.kennung.empty()) {
        if (!(k.hatO && art != 1)) d.steuerId = t;
    } else if (k.hatO) {
        if (art == 1) d.steuerId = t;
        if (!tKurz.empty()) d.zusatzId = std::string(tKurz);
    } else if (art == 1) {
        d.steuerId = t;
        // E.g. 12/345/67890 with no seller identifier and no O line is written as the party's
        // ram:ID and as a registration with scheme FC.
        d.zusatzId = std::string(tKurz);
    } else {
        d.steuerId = t;
    }
    return d;
}

// Builds the buyer party; a blank name falls back to kaeuferName. The buyer's VAT identifier is
// written when any line has category K or AE; otherwise only without an O line and with a country
// text whose code is neither DE nor CH, so an empty country leaves it out.
ParteiDaten kaeuferDaten(const Kontext& k) {
    const Kaeufer& kf = k.beleg.kaeufer;
    ParteiDaten d;
    d.name = !ohneLeerraum(kf.name).empty() ? kf.name : kaeuferName(kf);
    d.kontaktName = kaeuferName(kf);
    d.telefon = k.z.kaeuferTelefon;
    d.email = kf.email;
    d.plz = kf.plz;
    d.strasse = kf.strasse;
    d.ort = kf.ort;
    d.land = landCode(kf.land);
    d.partei = k.z.kaeufer;
    d.steuerSchema = "VA";
    // A domestic or Swiss buyer's VAT identifier belongs only on invoices
    // whose lines need it.
    bool kOderAE = false;
    for (const Posten& p : k.beleg.positionen)
        if (p.kategorie && (*p.kategorie == "K" || *p.kategorie == "AE")) kOderAE = true;
    bool schreiben = kOderAE;
    if (!kOderAE && !k.hatO && !kf.land.empty()) {
        const std::string land = landCode(kf.land);
        schreiben = land != "DE" && land != "CH";
    }
    if (!ohneLeerraum(kf.ustId).empty() && schreiben) d.steuerId = kf.ustId;
    return d;
}

void schreibeReferenz(Builder& b, std::string_view tag, std::string_view id) {
    b.oeffne(tag);
    b.textElement("ram:IssuerAssignedID", id);
    b.schliesse();
}

void schreibeVereinbarung(Builder& b, const Kontext& k) {
    const Zusatz& z = k.z;
    const Kaeufer& kf = k.beleg.kaeufer;
    b.oeffne("ram:ApplicableHeaderTradeAgreement");

    // BuyerReference falls back from the explicit reference to the trimmed buyer VAT identifier,
    // then to the trimmed kundennummer; when all are blank the element is left out.
    if (!z.kaeuferreferenz.empty()) {
        b.textElement("ram:BuyerReference", z.kaeuferreferenz);
    } else if (const std::string_view ust = ohneLeerraum(kf.ustId); !ust.empty()) {
        b.textElement("ram:BuyerReference", ust);
    } else {
        b.textElement("ram:BuyerReference", ohneLeerraum(kf.kundennummer));
    }
    schreibePartei(b, "ram:SellerTradeParty", verkaeuferDaten(k));
    schreibePartei(b, "ram:BuyerTradeParty", kaeuferDaten(k));
    // The representative's identifier always gets scheme VA; its country goes through landCode
    // like every other party's.
    if (z.steuervertreter) {
        const Zusatz::Partei& sv = *z.steuervertreter;
        b.oeffne("ram:SellerTaxRepresentativeTradeParty");
        b.textElement("ram:Name", sv.name);
        schreibeParteiAdresse(b, sv, landCode(sv.land));
        b.oeffne("ram:SpecifiedTaxRegistration");
        b.textElement("ram:ID schemeID=\"VA\"", sv.ustId);
        b.schliesse();
        b.schliesse();
    }
    if (!z.auftragsnummer.empty()) schreibeReferenz(b, "ram:SellerOrderReferencedDocument", z.auftragsnummer);
    if (!z.bestellnummer.empty()) schreibeReferenz(b, "ram:BuyerOrderReferencedDocument", z.bestellnummer);
    if (!z.vertrag.empty()) schreibeReferenz(b, "ram:ContractReferencedDocument", z.vertrag);
    // Each attachment becomes a referenced document with type 916; the binary object is written
    // only when daten is not empty, with mime and dateiname escaped into attributes.
    for (const auto& a : z.anhaenge) {
        b.oeffne("ram:AdditionalReferencedDocument");
        b.textElement("ram:IssuerAssignedID", a.kennung);
        b.textElement("ram:URIID", a.url);
        b.textElement("ram:TypeCode", "916");
        b.textElement("ram:Name", a.beschreibung);
        if (!a.daten.empty())
            b.textElement("ram:AttachmentBinaryObject" + attribut("mimeCode", maskiereXml(a.mime)) +
                              attribut("filename", maskiereXml(a.dateiname)),
                          a.daten);
        b.schliesse();
    }
    if (!z.vergabe.empty()) {
        b.oeffne("ram:AdditionalReferencedDocument");
        b.textElement("ram:IssuerAssignedID", z.vergabe);
        b.textElement("ram:TypeCode", "50");
        b.schliesse();
    }
    if (!z.objektkennung.empty()) {
        b.oeffne("ram:AdditionalReferencedDocument");
        b.textElement("ram:IssuerAssignedID", z.objektkennung);
        b.textElement("ram:TypeCode", "130");
        b.textElement("ram:ReferenceTypeCode", z.objektkennungSchema);
        b.schliesse();
    }
    // The name falls back to the project identifier, so a project always has a name element.
    if (!z.projekt.empty()) {
        b.oeffne("ram:SpecifiedProcuringProject");
        b.textElement("ram:ID", z.projekt);
        b.textElement("ram:Name", !z.projektName.empty() ? z.projektName : z.projekt);
        b.schliesse();
    }

    b.schliesse();
}

// Writes the ship-to party, the delivery date and the advice references. hatK is true when any tax
// group has category K; then the buyer's address is written even without delivery data.
void schreibeLieferung(Builder& b, const Kontext& k) {
    const Zusatz& z = k.z;
    const Kaeufer& kf = k.beleg.kaeufer;
    bool hatK = false;
    for (const auto& g : k.gruppen) hatK = hatK || g.kategorie == "K";

    b.oeffne("ram:ApplicableHeaderTradeDelivery");

    const Zusatz::Partei* lf = z.lieferung ? &*z.lieferung : nullptr;
    // Any one address field set counts as an address; its country then falls back to the buyer's
    // land.
    const bool mitAdresse = lf && (!lf->strasse.empty() || !lf->zeile2.empty() || !lf->zeile3.empty() ||
                                   !lf->plz.empty() || !lf->ort.empty() || !lf->land.empty() || !lf->region.empty());
    // The ship-to party is written for an address, a name or an identifier; with only name or
    // identifier and a K group, the buyer's address fills the address part.
    if (lf && (mitAdresse || !lf->name.empty() || !lf->kennung.empty())) {
        b.oeffne("ram:ShipToTradeParty");
        schreibeKennung(b, lf->kennung, lf->kennungSchema);
        b.textElement("ram:Name", lf->name);
        if (mitAdresse) {
            schreibeParteiAdresse(b, *lf, landCode(!lf->land.empty() ? lf->land : kf.land));
        } else if (hatK) {
            schreibeAdresse(b, kf);
        }
        b.schliesse();
    } else if (hatK) {
        b.oeffne("ram:ShipToTradeParty");
        schreibeAdresse(b, kf);
        b.schliesse();
    }

    std::optional<std::string> lieferdatum;
    // A leistungsdatum that is not blank wins; otherwise r.datum is used. A date that datum102
    // cannot convert writes no delivery event at all.
    if (k.r.leistungsdatum && !ohneLeerraum(*k.r.leistungsdatum).empty()) {
        lieferdatum = k.r.leistungsdatum;
    } else {
        lieferdatum = k.r.datum;
    }
    if (lieferdatum) {
        if (const std::string ziffern = datum102(*lieferdatum); !ziffern.empty()) {
            b.oeffne("ram:ActualDeliverySupplyChainEvent");
            b.oeffne("ram:OccurrenceDateTime");
            b.textElement("udt:DateTimeString format=\"102\"", ziffern);
            b.schliesse();
            b.schliesse();
        }
    }
    if (!z.lieferschein.empty()) schreibeReferenz(b, "ram:DespatchAdviceReferencedDocument", z.lieferschein);
    if (!z.wareneingang.empty()) schreibeReferenz(b, "ram:ReceivingAdviceReferencedDocument", z.wareneingang);

    b.schliesse();
}

// Writes one payment means: type code and text, then a card and the payer's IBAN only when their
// fields are set, then the seller's account.
void schreibeZahlungsmittel(Builder& b, const Kontext& k) {
    const Zusatz& z = k.z;
    const Verkaeufer& v = k.beleg.settings;
    b.oeffne("ram:SpecifiedTradeSettlementPaymentMeans");
    b.textElement("ram:TypeCode", ganzzahlText(z.zahlungsart));
    b.textElement("ram:Information", z.zahlungsartText);
    if (!z.kartennummer.empty()) {
        b.oeffne("ram:ApplicableTradeSettlementFinancialCard");
        b.textElement("ram:ID", z.kartennummer);
        b.textElement("ram:CardholderName", z.karteninhaber);
        b.schliesse();
    }
    if (!z.kaeuferIban.empty()) {
        b.oeffne("ram:PayerPartyDebtorFinancialAccount");
        b.textElement("ram:IBANID", z.kaeuferIban);
        b.schliesse();
    }
    // The seller's account only where the buyer pays into it: not for card
    // payments (48, 54, 55) or direct debits (49, 59), and a BIC never without
    // its account.
    std::string iban;
    std::size_t pos = 0;
    // Removes whitespace code point by code point while copying the original bytes: AB12 3456 7890
    // becomes AB1234567890. A blank IBAN leaves the seller's account out.
    while (pos < v.iban.size()) {
        const std::size_t anfang = pos;
        if (!istWeissraum(naechstesZeichen(v.iban, pos))) iban.append(v.iban, anfang, pos - anfang);
    }
    const bool ohneKonto = z.zahlungsart == 48 || z.zahlungsart == 49 || z.zahlungsart == 54 ||
                           z.zahlungsart == 55 || z.zahlungsart == 59;
    if (!iban.empty() && !ohneKonto) {
        b.oeffne("ram:PayeePartyCreditorFinancialAccount");
        b.textElement("ram:IBANID", iban);
        b.textElement("ram:AccountName", v.kontoinhaber);
        b.schliesse();
        if (!v.bic.empty()) {
            b.oeffne("ram:PayeeSpecifiedCreditorFinancialInstitution");
            b.textElement("ram:BICID", v.bic);
            b.schliesse();
        }
    }
    b.schliesse();
}

// Writes one breakdown element per group in k.gruppen order with the calculated amount as first
// child; steuerbloecke finds these blocks by that first child, so it must stay first. Amounts
// follow vorzeichen; the rate is written as stored.
void schreibeSteuergruppen(Builder& b, const Kontext& k) {
    const Zusatz& z = k.z;
    for (std::size_t i = 0; i < k.gruppen.size(); ++i) {
        const SteuerGruppe& g = k.gruppen[i];
        b.oeffne("ram:ApplicableTradeTax");
        b.textElement("ram:CalculatedAmount", betragXml(k.vorzeichen(g.steuer)));
        b.textElement("ram:TypeCode", "VAT");
        // An ExemptionReason set for the category in k.z.befreiungsgruende overrides the group's
        // befreiungsgrund; befreiungsCodes works the same way for the reason code below.
        if (const auto it = z.befreiungsgruende.find(g.kategorie); it != z.befreiungsgruende.end()) {
            b.textElement("ram:ExemptionReason", it->second);
        } else if (g.befreiungsgrund) {
            b.textElement("ram:ExemptionReason", *g.befreiungsgrund);
        }
        b.textElement("ram:BasisAmount", betragXml(k.vorzeichen(g.netto)));
        b.textElement("ram:CategoryCode", g.kategorie);
        if (const auto it = z.befreiungsCodes.find(g.kategorie); it != z.befreiungsCodes.end()) {
            b.textElement("ram:ExemptionReasonCode", it->second);
        } else if (g.befreiungsCode) {
            b.textElement("ram:ExemptionReasonCode", *g.befreiungsCode);
        }
        // The tax point date goes only into the first group.
        if (i == 0 && z.steuerpunktdatum) {
            b.oeffne("ram:TaxPointDate");
            b.textElement("udt:DateString format=\"102\"", datum102(*z.steuerpunktdatum));
            b.schliesse();
        }
        b.textElement("ram:DueDateTypeCode", z.steuerpunktCode);
        b.textElement("ram:RateApplicablePercent", betragXml(g.satz));
        b.schliesse();
    }
}

// Derives the totals from rounded sums: l from nettoPre, x from steuer, allowances a, charges c,
// basis t = l - a + c, grand total x + t, and due amount grand - prepaid + rundung. E.g. l 100, a
// 10, c 0, x 17.10 give t 90.00 and grand 107.10, and with 20 prepaid 87.10 is due.
void schreibeSummen(Builder& b, const Kontext& k) {
    const Zusatz& z = k.z;
    double x = 0, l = 0;
    for (const auto& g : k.gruppen) {
        x += g.steuer;
        l += g.nettoPre;
    }
    x = runde(x, 2);
    l = runde(l, 2);
    double a = 0, c = 0;
    // Listed document allowances and charges take precedence; without them a positive group rabatt
    // counts as an allowance and a negative one as a charge, so -5 adds 5 to c.
    if (!z.nachlaesse.empty() || !z.zuschlaege.empty()) {
        a = summeBetraege(z.nachlaesse);
        c = summeBetraege(z.zuschlaege);
    } else {
        for (const auto& g : k.gruppen) {
            a += std::max(g.rabatt, 0.0);
            c += std::max(-g.rabatt, 0.0);
        }
    }
    a = runde(a, 2);
    c = runde(c, 2);
    const double t = runde(l - a + c, 2);
    const double grand = runde(x + t, 2);
    const double p = z.anzahlung;
    const double rundung = z.rundung;
    const double d = runde(grand - p + rundung, 2);

    b.oeffne("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
    // Only line, basis, tax, grand and due totals pass through vorzeichen; allowance, charge,
    // rounding and prepaid amounts are written as computed.
    b.textElement("ram:LineTotalAmount", betragXml(k.vorzeichen(l)));
    // A listed allowance or charge needs its total even at 0.00: the validators
    // compare the total with the sum of the listed amounts.
    if (c > 0.005 || !z.zuschlaege.empty()) b.textElement("ram:ChargeTotalAmount", betragXml(c));
    if (a > 0.005 || !z.nachlaesse.empty()) b.textElement("ram:AllowanceTotalAmount", betragXml(a));
    b.textElement("ram:TaxBasisTotalAmount", betragXml(k.vorzeichen(t)));
    // The invoice-currency total must come first: korrigiereSumme later edits only the first
    // TaxTotalAmount.
    b.textElement("ram:TaxTotalAmount" + attribut("currencyID", k.waehrung), betragXml(k.vorzeichen(x)));
    if (z.steuerInSteuerwaehrung && !z.steuerwaehrung.empty())
        b.textElement("ram:TaxTotalAmount" + attribut("currencyID", maskiereXml(z.steuerwaehrung)),
                      betragXml(k.vorzeichen(*z.steuerInSteuerwaehrung)));
    if (std::fabs(rundung) > 0.0001) b.textElement("ram:RoundingAmount", betragXml(rundung));
    b.textElement("ram:GrandTotalAmount", betragXml(k.vorzeichen(grand)));
    if (p > 0.005) b.textElement("ram:TotalPrepaidAmount", betragXml(p));
    b.textElement("ram:DuePayableAmount", betragXml(k.vorzeichen(d)));
    b.schliesse();
}

// Writes the settlement part in fixed order: references and currencies, payee, payment means, tax
// breakdown, billing period, document allowances and charges, payment terms, totals, the preceding
// invoice and the account.
void schreibeAbrechnung(Builder& b, const Kontext& k) {
    const Zusatz& z = k.z;
    const Rechnungskopf& r = k.r;
    b.oeffne("ram:ApplicableHeaderTradeSettlement");

    b.textElement("ram:CreditorReferenceID", z.glaeubigerId);
    // The payment reference falls back to the document number, which may be empty and then leaves
    // the element out.
    b.textElement("ram:PaymentReference", !z.verwendungszweck.empty() ? z.verwendungszweck : k.nummer);
    b.textElement("ram:TaxCurrencyCode", z.steuerwaehrung);
    b.textElement("ram:InvoiceCurrencyCode", k.waehrung);
    if (z.zahlungsempfaenger && !z.zahlungsempfaenger->name.empty()) {
        const Zusatz::Partei& ze = *z.zahlungsempfaenger;
        b.oeffne("ram:PayeeTradeParty");
        schreibeKennung(b, ze.kennung, ze.kennungSchema);
        b.textElement("ram:Name", ze.name);
        if (!ze.registernummer.empty()) {
            b.oeffne("ram:SpecifiedLegalOrganization");
            b.textElement(idMitSchema(ze.registerSchema), ze.registernummer);
            b.schliesse();
        }
        b.schliesse();
    }
    schreibeZahlungsmittel(b, k);
    schreibeSteuergruppen(b, k);

    // A period needs an end date; its start prefers k.z.leistungsdatumVon over r.leistungsdatum.
    if (r.leistungsdatumBis && !r.leistungsdatumBis->empty()) {
        b.oeffne("ram:BillingSpecifiedPeriod");
        schreibeDatum(b, "ram:StartDateTime", z.leistungsdatumVon ? z.leistungsdatumVon : r.leistungsdatum);
        schreibeDatum(b, "ram:EndDateTime", r.leistungsdatumBis);
        b.schliesse();
    }

    // Document-level allowances and charges get their category from kategorieFuerBetrag, with rate
    // 0 when k.klein is set and no rate for category O.
    auto dokumentBetrag = [&](const Zusatz::Betrag& e, bool zuschlag) {
        oeffneZuAbschlag(b, e, zuschlag);
        const std::string kat = kategorieFuerBetrag(k.beleg, e);
        b.oeffne("ram:CategoryTradeTax");
        b.textElement("ram:TypeCode", "VAT");
        b.textElement("ram:CategoryCode", kat);
        if (kat != "O") b.textElement("ram:RateApplicablePercent", betragXml(k.klein ? 0 : e.satz));
        b.schliesse();
        b.schliesse();
    };
    for (const auto& e : z.zuschlaege) dokumentBetrag(e, true);
    for (const auto& e : z.nachlaesse) dokumentBetrag(e, false);

    const std::string bedingungen = zahlungsbedingungenFuerCii(k.beleg);
    // Payment terms are left out only for a gutschrift with no terms and no mandate; a gutschrift
    // never gets a due date, and otherwise a blank faellig falls back to r.datum.
    if (!(k.gutschrift() && bedingungen.empty() && z.mandat.empty())) {
        b.oeffne("ram:SpecifiedTradePaymentTerms");
        b.textElement("ram:Description", bedingungen);
        if (!k.gutschrift()) {
            if (r.faellig && !ohneLeerraum(*r.faellig).empty()) {
                schreibeDatum(b, "ram:DueDateDateTime", std::string(ohneLeerraum(*r.faellig)));
            } else {
                schreibeDatum(b, "ram:DueDateDateTime", r.datum);
            }
        }
        b.textElement("ram:DirectDebitMandateID", z.mandat);
        b.schliesse();
    }

    schreibeSummen(b, k);

    if (!z.vorherigeNummer.empty()) {
        b.oeffne("ram:InvoiceReferencedDocument");
        b.textElement("ram:IssuerAssignedID", z.vorherigeNummer);
        const std::string ziffern = z.vorherigeDatum ? datum102(*z.vorherigeDatum) : std::string();
        if (!ziffern.empty()) {
            b.oeffne("ram:FormattedIssueDateTime");
            b.textElement("qdt:DateTimeString format=\"102\"", ziffern);
            b.schliesse();
        }
        b.schliesse();
    }
    if (!z.buchungskonto.empty()) {
        b.oeffne("ram:ReceivableSpecifiedTradeAccountingAccount");
        b.textElement("ram:ID", z.buchungskonto);
        b.schliesse();
    }

    b.schliesse();
}

}  // namespace

// Rounds with runde to two places and prints exactly two decimals, so 12.5 gives 12.50.
std::string betragXml(double x) { return festText(runde(x, 2), 2); }

// Four decimals; a value that rounds to nothing at that precision is forced to plain zero, so
// -0.00001 gives 0.0000 without a sign.
std::string preisXml(double x) {
    double r = runde(x, 4);
    if (std::fabs(r) < 0.00005) r = 0;
    return festText(r, 4);
}

// ram:ID with an escaped scheme attribute only when a scheme is given.
std::string idMitSchema(std::string_view schema) {
    if (schema.empty()) return "ram:ID";
    return "ram:ID" + attribut("schemeID", maskiereXml(schema));
}

// An empty identifier writes nothing; with a scheme it becomes ram:GlobalID, otherwise ram:ID.
void schreibeKennung(Builder& b, std::string_view kennung, std::string_view schema) {
    if (kennung.empty()) return;
    if (schema.empty()) {
        b.textElement("ram:ID", kennung);
    } else {
        b.textElement("ram:GlobalID" + attribut("schemeID", maskiereXml(schema)), kennung);
    }
}

namespace {

// Shared by the buyer and seller overloads; Person needs plz, strasse, ort and land, and the
// country goes through landCode.
template <class Person>
void schreibeSchlichteAdresse(Builder& b, const Person& p) {
    b.oeffne("ram:PostalTradeAddress");
    b.textElement("ram:PostcodeCode", p.plz);
    b.textElement("ram:LineOne", p.strasse);
    b.textElement("ram:CityName", p.ort);
    b.textElement("ram:CountryID", landCode(p.land));
    b.schliesse();
}

}  // namespace

void schreibeAdresse(Builder& b, const Kaeufer& k) { schreibeSchlichteAdresse(b, k); }
void schreibeAdresse(Builder& b, const Verkaeufer& v) { schreibeSchlichteAdresse(b, v); }

// The country arrives already coded, so callers choose its fallback; every blank field is left
// out.
void schreibeParteiAdresse(Builder& b, const Zusatz::Partei& p, std::string_view land) {
    b.oeffne("ram:PostalTradeAddress");
    b.textElement("ram:PostcodeCode", p.plz);
    b.textElement("ram:LineOne", p.strasse);
    b.textElement("ram:LineTwo", p.zeile2);
    b.textElement("ram:LineThree", p.zeile3);
    b.textElement("ram:CityName", p.ort);
    b.textElement("ram:CountryID", land);
    b.textElement("ram:CountrySubDivisionName", p.region);
    b.schliesse();
}

// Writes the date as eight digits in format 102, or nothing when it is absent or isoDatum rejects
// it.
void schreibeDatum(Builder& b, std::string_view tag, const std::optional<std::string>& datum) {
    if (!datum) return;
    const std::string ziffern = datum102(*datum);
    if (ziffern.empty()) return;
    b.oeffne(tag);
    b.textElement("udt:DateTimeString format=\"102\"", ziffern);
    b.schliesse();
}

// Writes a party in element order: extra ID, identifiers, name, description, legal organisation,
// contact, address, electronic address and tax registrations. The address element is always
// opened, even when all its fields are blank.
void schreibePartei(Builder& b, std::string_view tag, const ParteiDaten& d) {
    b.oeffne(tag);
    if (d.zusatzId) b.textElement("ram:ID", *d.zusatzId);
    // Identifiers without a scheme first: the schema wants every ram:ID
    // before the first ram:GlobalID.
    std::vector<const Zusatz::Kennung*> kennungen;
    // erste lives on the stack; the pointers in kennungen are used only within this call.
    const Zusatz::Kennung erste{d.partei.kennung, d.partei.kennungSchema};
    kennungen.push_back(&erste);
    for (const auto& w : d.partei.weitereKennungen) kennungen.push_back(&w);
    for (const auto* kennung : kennungen)
        if (kennung->schema.empty()) schreibeKennung(b, kennung->wert, {});
    for (const auto* kennung : kennungen)
        if (!kennung->schema.empty()) schreibeKennung(b, kennung->wert, kennung->schema);
    b.textElement("ram:Name", d.name);
    b.textElement("ram:Description", d.beschreibung);
    if (!d.partei.registernummer.empty() || !d.partei.handelsname.empty()) {
        b.oeffne("ram:SpecifiedLegalOrganization");
        b.textElement(idMitSchema(d.partei.registerSchema), d.partei.registernummer);
        b.textElement("ram:TradingBusinessName", d.partei.handelsname);
        b.schliesse();
    }
    if (!d.kontaktName.empty() || !d.telefon.empty() || !d.email.empty()) {
        b.oeffne("ram:DefinedTradeContact");
        b.textElement("ram:PersonName", d.kontaktName);
        if (!d.telefon.empty()) {
            b.oeffne("ram:TelephoneUniversalCommunication");
            b.textElement("ram:CompleteNumber", d.telefon);
            b.schliesse();
        }
        if (!d.email.empty()) {
            b.oeffne("ram:EmailURIUniversalCommunication");
            b.textElement("ram:URIID", d.email);
            b.schliesse();
        }
        b.schliesse();
    }
    b.oeffne("ram:PostalTradeAddress");
    b.textElement("ram:PostcodeCode", d.plz);
    b.textElement("ram:LineOne", d.strasse);
    b.textElement("ram:LineTwo", d.partei.zeile2);
    b.textElement("ram:LineThree", d.partei.zeile3);
    b.textElement("ram:CityName", d.ort);
    b.textElement("ram:CountryID", d.land);
    b.textElement("ram:CountrySubDivisionName", d.partei.region);
    b.schliesse();
    // Prefers the party's own electronic address with its scheme, or EM when that scheme is blank;
    // without one the e-mail address is written with EM.
    if (!d.partei.elektronischeAdresse.empty() || !d.email.empty()) {
        const bool eigene = !d.partei.elektronischeAdresse.empty();
        const std::string& schema = eigene && !d.partei.elektronischeAdresseSchema.empty()
                                        ? d.partei.elektronischeAdresseSchema
                                        : std::string("EM");
        b.oeffne("ram:URIUniversalCommunication");
        b.textElement("ram:URIID" + attribut("schemeID", maskiereXml(schema)),
                      eigene ? d.partei.elektronischeAdresse : d.email);
        b.schliesse();
    }
    // steuerId is trimmed and written with steuerSchema; steuernummer follows as a second
    // registration with scheme FC.
    if (d.steuerId && !ohneLeerraum(*d.steuerId).empty()) {
        b.oeffne("ram:SpecifiedTaxRegistration");
        b.textElement("ram:ID" + attribut("schemeID", d.steuerSchema), ohneLeerraum(*d.steuerId));
        b.schliesse();
    }
    if (!d.steuernummer.empty()) {
        b.oeffne("ram:SpecifiedTaxRegistration");
        b.textElement("ram:ID schemeID=\"FC\"", d.steuernummer);
        b.schliesse();
    }
    b.schliesse();
}

// A Skonto code line is kept trimmed; every other line loses all # characters, so free text cannot
// form a code line: "Zahlbar #sofort#" gives "Zahlbar sofort".
std::string bereinigeZahlungsbedingung(std::string_view zeile) {
    if (istSkontoZeile(zeile)) return std::string(ohneLeerraum(zeile));
    std::string s;
    for (char c : zeile)
        if (c != '#') s += c;
    return s;
}

// Cleans each line of the payment terms, joins them with line feeds and trims the whole. Because
// trimming removes a final line feed, it is put back after a trailing code line. A discount in the
// header then adds its own code line: 14 days and 2 % give #SKONTO#TAGE=14#PROZENT=2.00# with a
// line feed.
std::string zahlungsbedingungenFuerCii(const Beleg& beleg) {
    const Rechnungskopf& r = beleg.rechnung;
    std::string text;
    const std::string_view alle = r.zahlungsbedingungen;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t ende = alle.find('\n', anfang);
        text += bereinigeZahlungsbedingung(alle.substr(anfang, ende == std::string_view::npos ? alle.npos : ende - anfang));
        if (ende == std::string_view::npos) break;
        text += '\n';
        anfang = ende + 1;
    }
    text = std::string(ohneWeissraum(text));
    // A code line must end with a line feed to count.
    const std::size_t letzte = text.rfind('\n');
    if (istSkontoZeile(letzte == std::string::npos ? std::string_view(text) : std::string_view(text).substr(letzte + 1)))
        text += '\n';
    const std::int64_t tage = ganzzahlGekappt(r.skontoTage);
    if (r.skontoProzent > 0 && tage >= 1) {
        const std::string zeile =
            "#SKONTO#TAGE=" + ganzzahlText(tage) + "#PROZENT=" + betragXml(r.skontoProzent) + "#\n";
        // Starts the generated line on a line of its own when text precedes it.
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += zeile;
    }
    return text;
}

// Prepares the Kontext, then writes the four top-level parts in order. hatO is computed only when
// k.klein is not set; otherwise it stays false.
std::string schreibeCii(const Beleg& beleg) {
    Kontext k(beleg);
    k.klein = beleg.settings.kleinunternehmer;
    if (!k.klein)
        for (const Posten& p : beleg.positionen) k.hatO = k.hatO || (p.kategorie && *p.kategorie == "O");
    // The number is k.z.nummer, else the header number when positive; otherwise it stays empty and
    // ram:ID is left out.
    if (!k.z.nummer.empty()) {
        k.nummer = k.z.nummer;
    } else if (k.r.nummer > 0) {
        k.nummer = ganzzahlText(k.r.nummer);
    }
    k.typ = k.r.typCode;

    Builder b;
    // About 1.2 kB of XML per line, a few kB for the rest.
    b.reserviere(16384 + beleg.positionen.size() * 1536);
    b.oeffne(
        "rsm:CrossIndustryInvoice"
        " xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
        " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\""
        " xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\""
        " xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\"");

    b.oeffne("rsm:ExchangedDocumentContext");
    if (beleg.xrechnung) {
        b.oeffne("ram:BusinessProcessSpecifiedDocumentContextParameter");
        b.textElement("ram:ID", xrechnungProzess);
        b.schliesse();
    }
    b.oeffne("ram:GuidelineSpecifiedDocumentContextParameter");
    b.textElement("ram:ID", beleg.xrechnung ? xrechnungID : en16931ID);
    b.schliesse();
    b.schliesse();
    b.leerzeile();

    b.oeffne("rsm:ExchangedDocument");
    b.textElement("ram:ID", k.nummer);
    constexpr std::int32_t typen[] = {326, 381, 384, 386, 389, 875, 876, 877};
    // Any type code outside this list is written as 380.
    const bool bekannt = std::find(std::begin(typen), std::end(typen), k.typ) != std::end(typen);
    b.textElement("ram:TypeCode", bekannt ? ganzzahlText(k.typ) : "380");
    schreibeDatum(b, "ram:IssueDateTime", k.r.datum);
    // Subject and text each become a note unless blank.
    for (const std::string* notiz : {&k.r.betreff, &k.r.text}) {
        if (leer(*notiz)) continue;
        b.oeffne("ram:IncludedNote");
        b.textElement("ram:Content", *notiz);
        b.schliesse();
    }
    for (const auto& h : k.z.hinweise) {
        b.oeffne("ram:IncludedNote");
        b.textElement("ram:Content", h.text);
        b.textElement("ram:SubjectCode", h.code);
        b.schliesse();
    }
    b.schliesse();
    b.leerzeile();

    b.oeffne("rsm:SupplyChainTradeTransaction");
    // Lines come in the order sortierePositionen returns and precede all header parts.
    for (const Posten* p : sortierePositionen(beleg.positionen)) schreibePosition(b, k, *p);
    b.leerzeile();
    schreibeVereinbarung(b, k);
    b.leerzeile();
    schreibeLieferung(b, k);
    b.leerzeile();
    schreibeAbrechnung(b, k);
    b.schliesse();

    b.schliesse();
    return std::move(b).dokument();
}

}  // namespace velk

// ---- the correction of the tax amounts ----

namespace velk {

namespace {

// The length of the run of digits and points at pos; a sign ends it.
std::size_t zahlLaenge(std::string_view s, std::size_t pos) {
    // Counts only digits and points, so a leading minus gives length 0; at 12.50< it gives 5.
    std::size_t n = 0;
    while (pos + n < s.size() && ((s[pos + n] >= '0' && s[pos + n] <= '9') || s[pos + n] == '.')) ++n;
    return n;
}

// Where an element at pos holds a number text directly followed by the
// closing tag: the number's length, else 0.
std::size_t zahlMitSchluss(std::string_view s, std::size_t pos, std::string_view schluss) {
    // Zero also when the run is followed by anything other than the closing tag, such as an
    // exponent or a space.
    const std::size_t n = zahlLaenge(s, pos);
    if (n == 0 || s.substr(pos + n, schluss.size()) != schluss) return 0;
    return n;
}

// Byte offsets and lengths of one breakdown block's amount and rate numbers in the XML text; they
// hold only until the text before them changes.
struct Steuerblock {
    std::size_t betrag = 0, betragLaenge = 0;
    std::size_t satz = 0, satzLaenge = 0;
};

// The tax blocks of the VAT breakdown: only they begin with the calculated
// amount, the tax elements of lines and allowances do not.
std::vector<Steuerblock> steuerbloecke(std::string_view xml) {
    // Visits each opening tag in turn; a block whose first child is not a plain-number
    // CalculatedAmount, or that has no plain-number rate before its closing tag, is skipped, so a
    // negative amount leaves its block out.
    constexpr std::string_view auf = "<ram:ApplicableTradeTax>";
    constexpr std::string_view zu = "</ram:ApplicableTradeTax>";
    constexpr std::string_view betragAuf = "<ram:CalculatedAmount>";
    constexpr std::string_view betragZu = "</ram:CalculatedAmount>";
    constexpr std::string_view satzAuf = "<ram:RateApplicablePercent>";
    constexpr std::string_view satzZu = "</ram:RateApplicablePercent>";

    std::vector<Steuerblock> bloecke;
    std::size_t pos = 0;
    while ((pos = xml.find(auf, pos)) != std::string_view::npos) {
        const std::size_t anfang = pos;
        pos = anfang + 1;
        std::size_t p = nachWeissraum(xml, anfang + auf.size());
        if (xml.substr(p, betragAuf.size()) != betragAuf) continue;
        Steuerblock block;
        block.betrag = p + betragAuf.size();
        block.betragLaenge = zahlMitSchluss(xml, block.betrag, betragZu);
        if (block.betragLaenge == 0) continue;
        const std::size_t nachBetrag = block.betrag + block.betragLaenge + betragZu.size();
        const std::size_t ende = xml.find(zu, nachBetrag);
        if (ende == std::string_view::npos) continue;
        // Cutting the view at the closing tag keeps the rate search inside this block.
        const std::string_view bereich = xml.substr(0, ende);
        for (std::size_t s = bereich.find(satzAuf, nachBetrag); s != std::string_view::npos;
             s = bereich.find(satzAuf, s + 1)) {
            const std::size_t satz = s + satzAuf.size();
            if (const std::size_t n = zahlMitSchluss(bereich, satz, satzZu); n > 0) {
                block.satz = satz;
                block.satzLaenge = n;
                break;
            }
        }
        if (block.satzLaenge == 0) continue;
        bloecke.push_back(block);
        // The search resumes after the rate, past everything this block has already matched.
        pos = block.satz + block.satzLaenge + satzZu.size();
    }
    return bloecke;
}

// Adds s to the first element of that name. When that one holds no plain
// number (a negative total), it stays, and so does every later one: a second
// tax total in the tax currency is never meant.
void korrigiereSumme(std::string& text, std::string_view name, double s) {
    // Requires > or a space after the name, so a longer name with the same start does not match.
    // The value is read after the tag's > up to the closing tag and rewritten through betragXml:
    // 107.10 plus 0.01 gives 107.11.
    const std::string auf = "<" + std::string(name);
    std::size_t pos = 0;
    while ((pos = text.find(auf, pos)) != std::string::npos) {
        const std::size_t nach = pos + auf.size();
        if (nach < text.size() && (text[nach] == '>' || text[nach] == ' ')) break;
        pos = nach;
    }
    if (pos == std::string::npos) return;
    const std::size_t tagEnde = text.find('>', pos);
    if (tagEnde == std::string::npos) return;
    const std::size_t zahl = tagEnde + 1;
    const std::size_t n = zahlMitSchluss(text, zahl, "</" + std::string(name) + ">");
    if (n == 0) return;
    const auto wert = zahlAusText(std::string_view(text).substr(zahl, n));
    if (!wert) return;
    text.replace(zahl, n, betragXml(*wert + s));
}

}  // namespace

namespace {

// The correction on a document handed over, changed where it lies.
std::string steuerAusgleichImText(std::string text, const std::vector<std::pair<double, double>>& ausgleich) {
    // Each pair is a rate and an amount to add. Every block whose rate lies within 0.001 of a
    // pair's gets that amount added to its tax, and the sum of all added amounts is added to the
    // tax, grand and due totals; the tax basis is not touched. E.g. a 19 % block of 15.20 with the
    // pair 19 and 0.01 becomes 15.21, and the totals rise by 0.01.
    if (ausgleich.empty()) return text;
    const std::vector<Steuerblock> bloecke = steuerbloecke(text);
    double summe = 0;
    // From the last block back, so that the positions of the earlier ones stay valid.
    for (auto it = bloecke.rbegin(); it != bloecke.rend(); ++it) {
        // An unreadable rate becomes -1 rather than 0, so it is not taken for a 0 % block.
        const double satz = zahlAusText(std::string_view(text).substr(it->satz, it->satzLaenge)).value_or(-1);
        // A block at 0 % must carry no tax, whatever the list says.
        if (satz == 0) continue;
        const auto paar = std::find_if(ausgleich.begin(), ausgleich.end(),
                                       [satz](const auto& p) { return std::fabs(p.first - satz) < 0.001; });
        if (paar == ausgleich.end()) continue;
        const auto betrag = zahlAusText(std::string_view(text).substr(it->betrag, it->betragLaenge));
        if (!betrag) continue;
        // The new text may differ in length: 9.99 plus 0.01 becomes 10.00, one byte longer.
        text.replace(it->betrag, it->betragLaenge, betragXml(*betrag + paar->second));
        summe += paar->second;
    }
    for (std::string_view name : {"ram:TaxTotalAmount", "ram:GrandTotalAmount", "ram:DuePayableAmount"})
        korrigiereSumme(text, name, summe);
    return text;
}

}  // namespace

// Copies the view into a string so that the correction can edit it in place.
std::string steuerAusgleichAnwenden(std::string_view xml, const std::vector<std::pair<double, double>>& ausgleich) {
    return steuerAusgleichImText(std::string(xml), ausgleich);
}

// ---- pipelines ----

std::string fertigesCii(const Beleg& beleg) { return steuerAusgleichImText(schreibeCii(beleg), beleg.steuerAusgleich); }

namespace {

// Pairs the corrected XML with a copy of beleg.hinweise.
Ergebnis xmlErgebnis(const Beleg& beleg) {
    Ergebnis e;
    e.xml = fertigesCii(beleg);
    e.hinweise = beleg.hinweise;
    return e;
}

}  // namespace

// Parses the JSON; a read error is returned as it is, otherwise the corrected XML is written with
// the xrechnung flag as read.
ZUGFeRD::Erzeugung ZUGFeRD::xml(std::string_view json) {
    OderFehler<Beleg> gelesen = belegAusJson(json);
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&gelesen)) return std::move(*f);
    return xmlErgebnis(std::get<Beleg>(gelesen));
}

// Sets the flag before checking and writing, so pruefeXRechnung and schreibeCii both see it, and
// the latter writes the process parameter and xrechnungID. Any finding stops the output and is
// returned as a pflichtangaben error.
ZUGFeRD::Erzeugung ZUGFeRD::xrechnung(std::string_view json) {
    OderFehler<Beleg> gelesen = belegAusJson(json);
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&gelesen)) return std::move(*f);
    Beleg& beleg = std::get<Beleg>(gelesen);
    beleg.xrechnung = true;
    if (std::vector<std::string> befunde = pruefeXRechnung(beleg); !befunde.empty())
        return ZUGFeRD::Fehler{ZUGFeRD::Fehler::pflichtangaben, std::move(befunde)};
    return xmlErgebnis(beleg);
}

// Copies the XML bytes into the attachment, so the source string may change afterwards; the
// relation is Alternative and the MIME type text/xml.
MVPdfA3::Anhang xmlAnhang(BytesView xml, std::string dateiname) {
    MVPdfA3::Anhang a;
    a.daten.assign(xml.begin(), xml.end());
    a.dateiname = std::move(dateiname);
    a.mime = "text/xml";
    a.beschreibung = "Factur-X/ZUGFeRD Invoice";
    a.beziehung = "Alternative";
    return a;
}

// Takes the time from the given platform; a time before 1970 is stored as 0 seconds.
Metadaten rechnungsMetadaten(std::string titel, std::string konformitaet, Plattform& plattform) {
    const Uhrzeit jetzt = plattform.jetzt();
    Metadaten m;
    m.titel = std::move(titel);
    m.konformitaet = std::move(konformitaet);
    m.dokumentTyp = "INVOICE";
    m.version = "1.0";
    m.ersteller = "Mireva";
    m.datum = std::max<std::int64_t>(jetzt.sekundenUtc, 0);
    m.zonenVersatz = jetzt.offsetSekunden;
    return m;
}

// The same with systemPlattform.
Metadaten rechnungsMetadaten(std::string titel, std::string konformitaet) {
    return rechnungsMetadaten(std::move(titel), std::move(konformitaet), systemPlattform());
}

// Reserves room for the PDF plus what platzHinterPdf asks for, copies the bytes, and hands the
// buffer to the overload that takes ownership.
ZUGFeRD::Erzeugung erzeuge(std::string_view json, BytesView pdf) {
    Bytes puffer;
    reserviereGross(puffer, pdf.size() + MVPdfA3::platzHinterPdf(pdf.size()));
    puffer.assign(pdf.begin(), pdf.end());
    return erzeuge(json, std::move(puffer));
}

// Parses, writes and corrects the XML, embeds it as factur-x.xml with EN 16931 conformance, and
// builds the PDF/A-3; a PDF error comes back under Fehler::pdf with its text. The attachment
// copies the XML before xml is moved into the result, so that order must stay.
ZUGFeRD::Erzeugung erzeuge(std::string_view json, Bytes&& pdf) {
    OderFehler<Beleg> gelesen = belegAusJson(json);
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&gelesen)) return std::move(*f);
    Beleg& beleg = std::get<Beleg>(gelesen);
    // The hybrid always carries the EN 16931 form, never the XRechnung context.
    beleg.xrechnung = false;
    std::string xml = fertigesCii(beleg);
    Plattform& plattform = systemPlattform();
    const MVPdfA3::Anhang anhang = xmlAnhang(alsBytes(xml), "factur-x.xml");
    const Metadaten meta = rechnungsMetadaten(beleg.titel, "EN 16931", plattform);
    auto hybrid = MVPdfA3::erzeugePdfA3(std::move(pdf), anhang, meta, plattform);
    if (auto* f = std::get_if<MVPdfA3::Fehler>(&hybrid))
        return ZUGFeRD::Fehler{ZUGFeRD::Fehler::pdf, {MVPdfA3::pdfFehlerText(*f)}};
    return Ergebnis{std::move(std::get<Bytes>(hybrid)), std::move(xml), std::move(beleg.hinweise)};
}

}  // namespace velk
