// The two JSON forms of a read incoming invoice. The summary is made for
// FileMaker fields: amounts as whole Cent, rates in hundredths, quantities and
// unit prices in ten-thousandths, so no solution has to parse a decimal point.
// Its "beleg" member is the invoice JSON the creating functions read, so that
// an incoming invoice can be written out again as our own XML.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "beleg.h"
#include "cii.h"
#include "eingang.h"
#include "phrasen.h"
#include "texte.h"
#include "unicode.h"
#include "zahlen.h"

namespace velk {

namespace {

using Objekt = JsonAusgabe::Objekt;
using Feld = JsonAusgabe::Feld;

// Appends without looking for an earlier member of the same key, so two calls with one key give
// two members; ersetzeText is the form that replaces.
void setze(Objekt& o, std::string schluessel, JsonAusgabe wert) {
    o.push_back(AusgabeMitglied{std::move(schluessel), std::move(wert)});
}

// An absent or empty text writes nothing, so the summary leaves a field out rather than sending
// "".
void setzeText(Objekt& o, std::string_view schluessel, const std::optional<std::string>& text) {
    if (text && !text->empty()) setze(o, std::string(schluessel), *text);
}

// An absent number writes nothing. A present one goes through skaliert, whose std::round makes
// 19.99 with f 100 into 1999 even when the product lands just below it.
void setzeSkaliert(Objekt& o, std::string schluessel, const std::optional<double>& x, double f) {
    if (x) setze(o, std::move(schluessel), skaliert(*x, f));
}

// With the two or four decimals used here, the widest finite double (309 integer digits, a sign
// and a point) fits in 400 characters. A failed to_chars would give the empty string, since the
// end is then the buffer's start.
std::string festeStellen(double x, int stellen) {
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, stellen);
    return std::string(puffer, r.ec == std::errc() ? r.ptr : puffer);
}

// Days from the invoice date to the due date, when both are dates and the
// due date is not earlier.
std::optional<std::int64_t> zahlungszielTage(const MVERechnung& r) {
    // Both texts must read as JJJJ-MM-TT through tagNummer, and the answer is the difference of
    // the two day numbers: a due day 30 days after the invoice day gives 30.
    const auto faellig = r.feld("BT-9");
    const auto datum = r.feld("BT-2");
    if (!faellig || !datum) return std::nullopt;
    const auto f = tagNummer(*faellig);
    const auto d = tagNummer(*datum);
    // A due date before the invoice date gives nothing, never a negative term.
    if (!f || !d || *f < *d) return std::nullopt;
    return *f - *d;
}

}  // namespace

// ---- small conversions -------------------------------------------------------

std::int64_t skaliert(double x, double f) { return ganzzahlGekappt(std::round(x * f)); }

// std::less<> lets find take the converted text without building a key. A code not in the table
// comes back as the caller gave it, not converted: "XYZ" stays "XYZ".
std::string einheitText(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> woerter = {
        {"C62", "Stk."}, {"H87", "Stk."},   {"XPP", "Stk."},  {"XPK", "Pck."},  {"SET", "Set"},
        {"PR", "Paar"},  {"LS", "pauschal"}, {"HUR", "Std."}, {"MIN", "Min."},  {"DAY", "Tag"},
        {"WEE", "Woche"}, {"MON", "Monat"}, {"ANN", "Jahr"},  {"KGM", "kg"},    {"GRM", "g"},
        {"TNE", "t"},    {"MTR", "m"},      {"KMT", "km"},    {"MTK", "m²"},    {"MTQ", "m³"},
        {"LTR", "l"},
    };
    const auto it = woerter.find(inGrossbuchstaben(code));
    return it != woerter.end() ? it->second : std::string(code);
}

// Whole rates and infinities, which ganzzahlGekappt caps, are printed without decimals. Any other
// rate gets exactly two decimals with a comma: 19 gives "19 %", 5.5 gives "5,50 %".
std::string zahlMitKomma(double x) {
    std::string text;
    if (std::isinf(x) || (std::isfinite(x) && x == std::trunc(x))) {
        text = ganzzahlText(ganzzahlGekappt(x));
    } else {
        text = festeStellen(x, 2);
        for (char& c : text)
            if (c == '.') c = ',';
    }
    return text + " %";
}

// Only the first ten bytes are checked, so a time after the date does not stop it. Positions 4 and
// 7 must be '-' and all others ASCII digits, giving year, month and day in teile.
std::optional<std::int64_t> tagNummer(std::string_view text) {
    if (zeichenAnzahl(text) < 10 || text.size() < 10) return std::nullopt;
    std::int64_t teile[3] = {0, 0, 0};
    int teil = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = text[i];
        if (i == 4 || i == 7) {
            if (c != '-') return std::nullopt;
            ++teil;
        } else {
            if (c < '0' || c > '9') return std::nullopt;
            teile[teil] = teile[teil] * 10 + (c - '0');
        }
    }
    // A text of the right shape whose day does not exist in its month is refused here, as far as
    // istGueltigesDatum refuses it.
    if (!istGueltigesDatum(teile[0], teile[1], teile[2])) return std::nullopt;
    return tageSeit1970(teile[0], teile[1], teile[2]);
}

// Absent or empty terms give nothing. A coded line is preferred, and if it yields no percentage
// the free-text phrase is tried.
std::optional<SkontoAngabe> skontoAusRechnung(const std::optional<std::string>& zahlungsbedingungen) {
    if (!zahlungsbedingungen || zahlungsbedingungen->empty()) return std::nullopt;
    if (auto code = skontoCodeAusText(*zahlungsbedingungen)) {
        // The code is cut at every '=' and '#', so "14=2,00" becomes the pieces "14" and "2,00".
        std::vector<std::string> stuecke(1);
        for (char c : *code) {
            if (c == '=' || c == '#') {
                stuecke.emplace_back();
            } else {
                stuecke.back() += c;
            }
        }
        // Days are the first piece from the front that reads as a whole number. If none does, tage
        // keeps the last failed result, which is empty.
        std::optional<std::int64_t> tage;
        for (const auto& s : stuecke)
            if ((tage = ganzzahlAusText(s))) break;
        // The percentage is the first piece from the back that reads as a number once a decimal
        // comma becomes a point. In "14=2,00" that gives 14 days and 2 %. A code with a single
        // number uses it for both.
        for (auto it = stuecke.rbegin(); it != stuecke.rend(); ++it) {
            std::string s = *it;
            std::replace(s.begin(), s.end(), ',', '.');
            if (auto p = zahlAusText(s)) return SkontoAngabe{*p, tage};
        }
    }
    auto frei = skontoAusText(*zahlungsbedingungen);
    if (!frei) return std::nullopt;
    // The free-text percentage may be written with a comma. Days that do not read as a whole
    // number leave tage empty but keep the discount.
    std::string p = frei->prozent;
    std::replace(p.begin(), p.end(), ',', '.');
    const auto prozent = zahlAusText(p);
    if (!prozent) return std::nullopt;
    SkontoAngabe s{*prozent, std::nullopt};
    if (frei->tage) s.tage = ganzzahlAusText(*frei->tage);
    return s;
}

// Texts are compared after ohneWeissraum. One that is empty after that, or already in gesehen, is
// dropped, so the first spelling and position win.
void fuegeEinmalHinzu(EinmalListe& liste, const std::optional<std::string>& text) {
    if (!text) return;
    std::string t(ohneWeissraum(*text));
    if (t.empty() || liste.gesehen.count(t)) return;
    liste.gesehen.insert(t);
    liste.texte.push_back(std::move(t));
}

// The order sets the list's order: the buyer identifier first, then the buyer reference unless it
// is a Leitweg-ID, then numbers found in the notes, the payment terms and the remittance text.
std::vector<std::string> kundennummern(const MVERechnung& r) {
    EinmalListe liste;
    fuegeEinmalHinzu(liste, r.feld("BT-46"));
    if (auto referenz = r.feld("BT-10"); referenz && !istLeitwegId(*referenz)) fuegeEinmalHinzu(liste, referenz);
    auto aus = [&](std::string_view text) {
        for (auto& n : kundennummerAusText(text)) fuegeEinmalHinzu(liste, std::move(n));
    };
    for (const auto& notiz : r.notizen) aus(notiz);
    if (auto t = r.feld("BT-20")) aus(*t);
    if (auto t = r.feld("BT-83")) aus(*t);
    // Only the list is handed back; the set was needed only for checking.
    return std::move(liste.texte);
}

// ---- the summary -------------------------------------------------------------

namespace {

// The summary form of a document-level allowance or charge: amounts and bases in Cent, percentages
// and rates in hundredths, and absent values left out.
JsonAusgabe zuAbschlagKurzJson(const MVEZuAbschlag& z) {
    Objekt o;
    setzeSkaliert(o, "betragCent", z.betrag, 100);
    setzeSkaliert(o, "basisCent", z.basis, 100);
    setzeSkaliert(o, "prozentHundertstel", z.prozent, 100);
    setzeSkaliert(o, "satzHundertstel", z.satz, 100);
    setzeText(o, "kategorie", z.kategorie);
    setzeText(o, "grund", z.grund);
    setzeText(o, "code", z.grundCode);
    return o;
}

// The allowances (or charges) of a line folded into four members.
void zeilenZuAbschlaege(Objekt& o, const std::vector<MVEZuAbschlag>& liste, bool zuschlag, const std::string& praefix) {
    // Only entries whose zuschlag flag matches count. Amounts are summed, absent ones as 0, while
    // the first percentage and first code are kept and all reasons joined with "; ". Allowances of
    // 1.50 and 2.25 with reasons A and B give nachlassCent 375 and nachlassGrund "A; B".
    bool eines = false;
    double summe = 0;
    std::optional<double> prozent;
    std::optional<std::string> grund;
    std::optional<std::string> code;
    for (const auto& z : liste) {
        if (z.zuschlag != zuschlag) continue;
        eines = true;
        if (z.betrag) summe += *z.betrag;
        if (!prozent && z.prozent) prozent = z.prozent;
        if (z.grund) grund = grund ? *grund + "; " + *z.grund : *z.grund;
        if (!code && z.grundCode) code = z.grundCode;
    }
    // With no matching entry no member is written at all; with one, the Cent member appears even
    // when the sum is 0.
    if (!eines) return;
    setze(o, praefix + "Cent", skaliert(summe, 100));
    setzeSkaliert(o, praefix + "ProzentHundertstel", prozent, 100);
    if (grund) setze(o, praefix + "Grund", *grund);
    if (code) setze(o, praefix + "Code", *code);
}

// Quantity and unit price are in ten-thousandths, so 2.5 units become 25000. einheitText stands
// beside the raw unit code, not in place of it.
JsonAusgabe positionJson(const MVEPosition& p) {
    Objekt o;
    setzeText(o, "nr", p.feld("BT-126"));
    setzeText(o, "bezeichnung", p.feld("BT-153"));
    setzeText(o, "beschreibung", p.feld("BT-154"));
    setzeText(o, "artikelnummer", p.feld("BT-155"));
    const auto einheit = p.feld("BT-130");
    setzeText(o, "einheit", einheit);
    if (einheit) setze(o, "einheitText", einheitText(*einheit));
    setzeText(o, "kategorie", p.feld("BT-151"));
    setzeSkaliert(o, "mengeZehntausendstel", p.zahl("BT-129"), 10000);
    setzeSkaliert(o, "einzelpreisZehntausendstel", p.zahl("BT-146"), 10000);
    setzeSkaliert(o, "gesamtCent", p.zahl("BT-131"), 100);
    setzeSkaliert(o, "steuersatzHundertstel", p.zahl("BT-152"), 100);
    setzeText(o, "notiz", p.feld("BT-127"));
    zeilenZuAbschlaege(o, p.zuAbschlaege, false, "nachlass");
    zeilenZuAbschlaege(o, p.zuAbschlaege, true, "zuschlag");
    return o;
}

}  // namespace

// Members appear in the order they are set here. The JSON is text made by schreibeJson from the
// finished object.
std::string uebersichtJson(const MVERechnung& r, bool ausPdf) {
    Objekt o;
    setzeText(o, "format", ausPdf ? "ZUGFeRD" : "XRechnung");
    setzeText(o, "syntax", r.syntax == Syntax::ubl ? "UBL" : "CII");
    setzeText(o, "profil", r.feld("BT-24"));
    setze(o, "vollwertig", istVollwertig(r));
    const auto typ = r.feld("BT-3");
    // An absent type code compares unequal to "381", so gutschrift is then false.
    setze(o, "gutschrift", typ == "381");
    setzeText(o, "typCode", typ);
    setzeText(o, "nummer", r.feld("BT-1"));
    setzeText(o, "datum", r.feld("BT-2"));
    setzeText(o, "faellig", r.feld("BT-9"));
    setzeText(o, "leistungsdatum", r.feld("BT-72"));
    if (const auto tage = zahlungszielTage(r)) setze(o, "zahlungszielTage", *tage);
    setzeText(o, "waehrung", r.feld("BT-5"));
    setzeSkaliert(o, "nettoCent", r.zahl("BT-109"), 100);
    setzeSkaliert(o, "steuerCent", r.zahl("BT-110"), 100);
    setzeSkaliert(o, "bruttoCent", r.zahl("BT-112"), 100);
    setzeSkaliert(o, "zahlbetragCent", r.zahl("BT-115"), 100);

    // Rates are rounded to hundredths before they are compared, so 19 and 19.001 count as one
    // rate. Tax groups without a rate still give an entry in steuersaetze but no value in saetze.
    std::vector<double> saetze;
    Feld steuersaetze;
    for (const auto& s : r.steuern) {
        if (s.satz) saetze.push_back(std::round(*s.satz * 100));
        Objekt e;
        setzeSkaliert(e, "satzHundertstel", s.satz, 100);
        setzeSkaliert(e, "basisCent", s.basis, 100);
        setzeSkaliert(e, "steuerCent", s.betrag, 100);
        setzeText(e, "kategorie", s.kategorie);
        steuersaetze.push_back(std::move(e));
    }
    if (saetze.size() > 1) {
        std::sort(saetze.begin(), saetze.end());
        saetze.erase(std::unique(saetze.begin(), saetze.end()), saetze.end());
    }
    // The single-rate member is written only when exactly one distinct rate remains. Groups with
    // 19, 7 and 19 give none, and steuersaetzeText "7 %, 19 %" in ascending order.
    if (saetze.size() == 1) setze(o, "steuersatzHundertstel", ganzzahlGekappt(saetze.front()));
    setze(o, "steuersaetze", std::move(steuersaetze));
    std::string saetzeText;
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        if (i) saetzeText += ", ";
        saetzeText += zahlMitKomma(saetze[i] / 100);
    }
    setze(o, "steuersaetzeText", std::move(saetzeText));

    // The discount percentage goes out in hundredths (2 % as 200), and days only when the terms
    // name them.
    if (auto skonto = skontoAusRechnung(r.feld("BT-20"))) {
        setze(o, "skontoHundertstel", skaliert(skonto->prozent, 100));
        if (skonto->tage) setze(o, "skontoTage", *skonto->tage);
    }
    setzeText(o, "zahlungsbedingungen", r.feld("BT-20"));
    setzeText(o, "verwendungszweck", r.feld("BT-83"));
    setzeText(o, "bestellnummer", r.feld("BT-13"));

    Objekt lieferant;
    setzeText(lieferant, "name", r.feld("BT-27"));
    const auto ustId = r.feld("BT-31");
    setzeText(lieferant, "ustId", ustId);
    setzeText(lieferant, "steuernummer", r.feld("BT-32"));
    setzeText(lieferant, "kennung", r.feld("BT-29"));
    setzeText(lieferant, "strasse", r.feld("BT-35"));
    setzeText(lieferant, "plz", r.feld("BT-38"));
    setzeText(lieferant, "ort", r.feld("BT-37"));
    setzeText(lieferant, "land", r.feld("BT-40"));
    setzeText(lieferant, "iban", r.feld("BT-84"));
    setzeText(lieferant, "bic", r.feld("BT-86"));
    setzeText(lieferant, "email", r.feld("BT-43"));
    setzeText(lieferant, "telefon", r.feld("BT-42"));
    // The compact form is written beside the VAT ID as given, never instead of it.
    if (ustId) setze(lieferant, "ustIdKompakt", ustIdNormalform(*ustId));
    setze(o, "lieferant", std::move(lieferant));

    Objekt kaeufer;
    setzeText(kaeufer, "name", r.feld("BT-44"));
    setzeText(kaeufer, "kennung", r.feld("BT-46"));
    setzeText(kaeufer, "referenz", r.feld("BT-10"));
    setze(o, "kaeufer", std::move(kaeufer));

    Feld nummern;
    // The customer numbers are gathered from several fields, each at most once, in the order of
    // kundennummern.
    for (auto& n : kundennummern(r)) nummern.push_back(std::move(n));
    setze(o, "kundennummern", std::move(nummern));

    Feld positionen;
    for (const auto& p : r.positionen) positionen.push_back(positionJson(p));
    setze(o, "positionen", std::move(positionen));

    Feld nachlaesse;
    Feld zuschlaege;
    // Document-level entries are split by their flag. Both lists are always written, empty or not,
    // unlike the invoice JSON.
    for (const auto& z : r.zuAbschlaege) (z.zuschlag ? zuschlaege : nachlaesse).push_back(zuAbschlagKurzJson(z));
    setze(o, "nachlaesse", std::move(nachlaesse));
    setze(o, "zuschlaege", std::move(zuschlaege));

    // The invoice JSON is nested as a value, not as text, so the summary carries it as one object.
    setze(o, "beleg", belegJson(r));

    Feld rechenfehler;
    // Each deviation that pruefeLeseSummen reports becomes one text of the form "rule: expected
    // statt found".
    for (const auto& a : pruefeLeseSummen(r))
        rechenfehler.push_back(a.regel + ": " + betragText(a.soll) + " statt " + betragText(a.ist));
    setze(o, "rechenfehler", std::move(rechenfehler));

    return schreibeJson(JsonAusgabe(std::move(o)));
}

// ---- the invoice JSON --------------------------------------------------------

std::string zahlText(double x) {
    // NaN and infinities get words, as a fixed-point form has no digits for them.
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    std::string text = festeStellen(x, 4);
    // Trailing zeros and then the point are cut only when a point exists, so "7.5000" becomes
    // "7.5" and "100" keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    // A small negative value such as -0.00001 becomes "-0.0000" and then "-0", which is written as
    // "0".
    if (text == "-0") text = "0";
    return text;
}

void ersetzeText(Objekt& objekt, std::string_view schluessel, const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    // Every earlier member of the key is removed and the new one appended, so the key moves to the
    // end. An absent or empty text leaves an earlier member standing.
    std::erase_if(objekt, [&](const AusgabeMitglied& m) { return m.schluessel == schluessel; });
    setze(objekt, std::string(schluessel), *text);
}

namespace {

// Members taken one to one from business terms, in the order they are written.
struct Paar {
    const char* schluessel;
    const char* term;
};

template <class Quelle, std::size_t N>
void uebernimm(Objekt& o, const Quelle& q, const Paar (&paare)[N]) {
    // Pairs are taken in table order. A later pair with a key already set replaces the earlier
    // member, and a term that is absent or empty writes nothing.
    for (const auto& p : paare) ersetzeText(o, p.schluessel, q.feld(p.term));
}

// Numbers go into the invoice JSON as decimal texts from zahlText, not as JSON numbers.
void setzeZahl(Objekt& o, const char* schluessel, const std::optional<double>& x) {
    if (x) setze(o, schluessel, zahlText(*x));
}

// The invoice-JSON form of an allowance or charge, with amounts as decimal texts instead of Cent.
JsonAusgabe zuAbschlagJson(const MVEZuAbschlag& z) {
    Objekt o;
    setzeZahl(o, "betrag", z.betrag);
    setzeZahl(o, "basis", z.basis);
    setzeZahl(o, "prozent", z.prozent);
    setzeZahl(o, "satz", z.satz);
    ersetzeText(o, "kategorie", z.kategorie);
    ersetzeText(o, "grund", z.grund);
    ersetzeText(o, "code", z.grundCode);
    return o;
}

void belegZuAbschlaege(Objekt& o, const std::vector<MVEZuAbschlag>& liste) {
    Feld nachlaesse;
    Feld zuschlaege;
    // Unlike the summary, a list is written only when it has entries.
    for (const auto& z : liste) (z.zuschlag ? zuschlaege : nachlaesse).push_back(zuAbschlagJson(z));
    if (!nachlaesse.empty()) setze(o, "nachlaesse", std::move(nachlaesse));
    if (!zuschlaege.empty()) setze(o, "zuschlaege", std::move(zuschlaege));
}

struct Befreiung {
    std::optional<std::string> grund;
    std::optional<std::string> code;
};
using Befreiungen = std::map<std::string, Befreiung, std::less<>>;

// Groups without a category, or without both a reason and a reason code, are skipped. try_emplace
// keeps the first group of each category, so a later group with the same category cannot change
// the reason.
Befreiungen befreiungsTabelle(const std::vector<MVESteuer>& steuern) {
    Befreiungen t;
    for (const auto& s : steuern) {
        if (!s.kategorie || (!s.grund && !s.grundCode)) continue;
        t.try_emplace(*s.kategorie, Befreiung{s.grund, s.grundCode});
    }
    return t;
}

JsonAusgabe belegPosition(const MVEPosition& p, const Befreiungen& befreiungen) {
    Objekt o;
    ersetzeText(o, "nr", p.feld("BT-126"));
    {
        const auto name = p.feld("BT-153");
        const auto beschreibung = p.feld("BT-154");
        // Name and description are joined by a line break. bezeichnung is always written: empty
        // when both are absent, and starting with the break when only the description is there.
        std::string bezeichnung = name.value_or("");
        if (beschreibung) bezeichnung += "\n" + *beschreibung;
        setze(o, "bezeichnung", std::move(bezeichnung));
    }
    static const Paar vorEinheit[] = {
        {"notiz", "BT-127"}, {"objektkennung", "BT-128"}, {"objektkennungSchema", "BT-128-1"}, {"menge", "BT-129"}};
    uebernimm(o, p, vorEinheit);
    // "einheit" receives the word from einheitText; the raw code follows in einheitCode from the
    // next table.
    if (const auto code = p.feld("BT-130")) ersetzeText(o, "einheit", einheitText(*code));
    // einzelpreis and nettopreis both come from BT-146, so both carry the same text.
    static const Paar nachEinheit[] = {
        {"einheitCode", "BT-130"},     {"gesamt", "BT-131"},      {"bestellposition", "BT-132"},
        {"buchungskonto", "BT-133"},   {"von", "BT-134"},         {"bis", "BT-135"},
        {"einzelpreis", "BT-146"},     {"nettopreis", "BT-146"},  {"listenpreis", "BT-148"},
        {"preisbasismenge", "BT-149"}, {"kategorie", "BT-151"},
    };
    uebernimm(o, p, nachEinheit);
    // An absent line rate is written as "0", so every line has a rate.
    setze(o, "steuersatz", p.feld("BT-152").value_or("0"));
    static const Paar artikel[] = {
        {"artikelnr", "BT-155"},      {"artikelnrKaeufer", "BT-156"},        {"gtin", "BT-157"},
        {"gtinSchema", "BT-157-1"},   {"klassifikation", "BT-158"},          {"klassifikationSchema", "BT-158-1"},
        {"ursprungsland", "BT-159"},
    };
    uebernimm(o, p, artikel);
    // A line with a category receives the exemption reason and code of the first tax group with
    // that category, as found by befreiungsTabelle.
    if (const auto kategorie = p.feld("BT-151")) {
        if (const auto it = befreiungen.find(*kategorie); it != befreiungen.end()) {
            ersetzeText(o, "befreiungsgrund", it->second.grund);
            ersetzeText(o, "befreiungsgrundCode", it->second.code);
        }
    }
    if (!p.klassifikationen.empty()) {
        Feld k;
        for (const auto& kl : p.klassifikationen) {
            Objekt e;
            setze(e, "code", kl.code);
            if (kl.schema) setze(e, "schema", *kl.schema);
            if (kl.version) setze(e, "version", *kl.version);
            k.push_back(std::move(e));
        }
        setze(o, "klassifikationen", std::move(k));
    }
    belegZuAbschlaege(o, p.zuAbschlaege);
    if (!p.merkmale.empty()) {
        Feld m;
        for (const auto& mm : p.merkmale) {
            Objekt e;
            setze(e, "name", mm.name);
            setze(e, "wert", mm.wert);
            m.push_back(std::move(e));
        }
        setze(o, "merkmale", std::move(m));
    }
    return o;
}

// Any other code, and an absent one, passes through unchanged.
std::optional<std::string> steuerpunktCode(const std::optional<std::string>& code) {
    // The VAT point date codes of UBL (UNTDID 2005) in the UNTDID 2475 codes
    // that the CII writer takes.
    if (code == "3") return "5";
    if (code == "35") return "29";
    if (code == "432") return "72";
    return code;
}

Objekt rechnungJson(const MVERechnung& r) {
    Objekt o;
    ersetzeText(o, "nummer", r.feld("BT-1"));
    const auto typ = r.feld("BT-3");
    // 381 is a credit note and 384 a correction; any other code, or none, is an invoice. The
    // prices are always taken as net.
    setze(o, "art", typ == "381" ? "gutschrift" : typ == "384" ? "korrektur" : "rechnung");
    setze(o, "preise", "netto");
    ersetzeText(o, "datum", r.feld("BT-2"));
    // When BT-72 is absent the start of the service period stands in. A present but empty BT-72
    // writes nothing and does not fall back.
    ersetzeText(o, "leistungsdatum", r.feld("BT-72") ? r.feld("BT-72") : r.feld("BT-73"));
    static const Paar zeitraum[] = {{"leistungsdatumVon", "BT-73"}, {"leistungsdatumBis", "BT-74"}, {"faellig", "BT-9"}};
    uebernimm(o, r, zeitraum);
    // The payment term in days goes in as text, like every other member taken from the invoice.
    if (const auto tage = zahlungszielTage(r)) ersetzeText(o, "zahlungszielTage", ganzzahlText(*tage));
    static const Paar kopf[] = {
        {"waehrung", "BT-5"},           {"steuerwaehrung", "BT-6"},        {"steuerInSteuerwaehrung", "BT-111"},
        {"steuerpunktdatum", "BT-7"},
    };
    uebernimm(o, r, kopf);
    ersetzeText(o, "steuerpunktCode", steuerpunktCode(r.feld("BT-8")));
    static const Paar bezuege[] = {
        {"kaeuferreferenz", "BT-10"}, {"projekt", "BT-11"},       {"projektName", "BT-11-Name"},
        {"vertrag", "BT-12"},         {"bestellnummer", "BT-13"}, {"auftragsnummer", "BT-14"},
        {"wareneingang", "BT-15"},    {"lieferschein", "BT-16"},  {"vergabe", "BT-17"},
        {"objektkennung", "BT-18"},   {"objektkennungSchema", "BT-18-1"}, {"buchungskonto", "BT-19"},
        {"vorherigeRechnung", "BT-25"}, {"vorherigeRechnungDatum", "BT-26"}, {"zahlungsbedingungen", "BT-20"},
    };
    uebernimm(o, r, bezuege);
    // Notes and their codes are paired by index. A missing code, or a code list shorter than the
    // notes, leaves that note's code out.
    if (!r.notizen.empty()) {
        Feld hinweise;
        for (std::size_t i = 0; i < r.notizen.size(); ++i) {
            Objekt h;
            setze(h, "text", r.notizen[i]);
            if (i < r.notizCodes.size() && r.notizCodes[i]) setze(h, "code", *r.notizCodes[i]);
            hinweise.push_back(std::move(h));
        }
        setze(o, "hinweise", std::move(hinweise));
    }
    static const Paar zahlung[] = {
        {"zahlungsart", "BT-81"},  {"zahlungsartText", "BT-82"}, {"verwendungszweck", "BT-83"},
        {"kartennummer", "BT-87"}, {"karteninhaber", "BT-88"},   {"mandat", "BT-89"},
        {"glaeubigerId", "BT-90"}, {"kaeuferIban", "BT-91"},     {"anzahlung", "BT-113"},
        {"rundung", "BT-114"},
    };
    uebernimm(o, r, zahlung);
    belegZuAbschlaege(o, r.zuAbschlaege);
    if (!r.anhaenge.empty()) {
        Feld anhaenge;
        for (const auto& a : r.anhaenge) {
            Objekt e;
            ersetzeText(e, "kennung", a.kennung);
            ersetzeText(e, "beschreibung", a.beschreibung);
            ersetzeText(e, "url", a.url);
            ersetzeText(e, "mime", a.mime);
            ersetzeText(e, "dateiname", a.dateiname);
            // Attachment content is base64-encoded and written only when there are bytes; an empty
            // content leaves the member out.
            if (a.daten && !a.daten->empty()) setze(e, "daten", base64Kodieren(*a.daten));
            anhaenge.push_back(std::move(e));
        }
        setze(o, "anhaenge", std::move(anhaenge));
    }
    return o;
}

Objekt verkaeuferJson(const MVERechnung& r) {
    static const Paar paare[] = {
        {"name", "BT-27"},          {"handelsname", "BT-28"},   {"kennung", "BT-29"},
        {"kennungSchema", "BT-29-1"}, {"registernummer", "BT-30"}, {"registerSchema", "BT-30-1"},
        {"ustId", "BT-31"},         {"steuernummer", "BT-32"},  {"rechtliches", "BT-33"},
        {"strasse", "BT-35"},       {"adresszeile2", "BT-36"},  {"adresszeile3", "BT-162"},
        {"ort", "BT-37"},           {"plz", "BT-38"},           {"region", "BT-39"},
        {"land", "BT-40"},          {"kontakt", "BT-41"},       {"telefon", "BT-42"},
        {"email", "BT-43"},         {"iban", "BT-84"},          {"kontoinhaber", "BT-85"},
        {"bic", "BT-86"},           {"elektronischeAdresse", "BT-34"}, {"elektronischeAdresseSchema", "BT-34-S"},
    };
    Objekt o;
    uebernimm(o, r, paare);
    // Further seller identifiers form a list of their own, written only when there is at least
    // one, each with its scheme when given.
    if (!r.weitereVerkaeuferKennungen.empty()) {
        Feld k;
        for (const auto& w : r.weitereVerkaeuferKennungen) {
            Objekt e;
            setze(e, "kennung", w.wert);
            if (w.schema) setze(e, "kennungSchema", *w.schema);
            k.push_back(std::move(e));
        }
        setze(o, "weitereKennungen", std::move(k));
    }
    return o;
}

}  // namespace

JsonAusgabe belegJson(const MVERechnung& r) {
    Objekt rechnung = rechnungJson(r);
    Objekt verkaeufer = verkaeuferJson(r);
    static const Paar kaeuferPaare[] = {
        {"name", "BT-44"},          {"handelsname", "BT-45"},   {"kennung", "BT-46"},
        {"kennungSchema", "BT-46-1"}, {"registernummer", "BT-47"}, {"registerSchema", "BT-47-1"},
        {"ustId", "BT-48"},         {"strasse", "BT-50"},       {"adresszeile2", "BT-51"},
        {"adresszeile3", "BT-163"}, {"ort", "BT-52"},           {"plz", "BT-53"},
        {"region", "BT-54"},        {"land", "BT-55"},          {"ansprechpartner", "BT-56"},
        {"telefon", "BT-57"},       {"email", "BT-58"},         {"elektronischeAdresse", "BT-49"},
        {"elektronischeAdresseSchema", "BT-49-S"},
    };
    Objekt kaeufer;
    uebernimm(kaeufer, r, kaeuferPaare);

    Objekt o;
    // Format and version are constant, so a reader can tell this JSON apart before reading it.
    setze(o, "format", "ZUGFeRD-JSON");
    setze(o, "version", 1);
    setze(o, "rechnung", std::move(rechnung));
    setze(o, "verkaeufer", std::move(verkaeufer));
    setze(o, "kaeufer", std::move(kaeufer));

    static const Paar empfaenger[] = {
        {"name", "BT-59"}, {"kennung", "BT-60"}, {"kennungSchema", "BT-60-1"},
        {"registernummer", "BT-61"}, {"registerSchema", "BT-61-1"},
    };
    static const Paar vertreter[] = {
        {"name", "BT-62"},  {"ustId", "BT-63"}, {"strasse", "BT-64"}, {"adresszeile2", "BT-65"},
        {"adresszeile3", "BT-164"}, {"ort", "BT-66"}, {"plz", "BT-67"}, {"region", "BT-68"},
        {"land", "BT-69"},
    };
    static const Paar lieferung[] = {
        {"name", "BT-70"},    {"kennung", "BT-71"},      {"kennungSchema", "BT-71-1"}, {"strasse", "BT-75"},
        {"adresszeile2", "BT-76"}, {"adresszeile3", "BT-165"}, {"ort", "BT-77"},   {"plz", "BT-78"},
        {"region", "BT-79"},  {"land", "BT-80"},
    };
    // A party's object is written only when at least one of its terms had a non-empty text, so an
    // absent payee, tax representative or delivery party leaves no member.
    auto partei = [&](const char* schluessel, const auto& paare) {
        Objekt p;
        uebernimm(p, r, paare);
        if (!p.empty()) setze(o, schluessel, std::move(p));
    };
    partei("zahlungsempfaenger", empfaenger);
    partei("steuervertreter", vertreter);
    partei("lieferung", lieferung);

    // The table is built once for all lines rather than per line.
    const Befreiungen befreiungen = befreiungsTabelle(r.steuern);
    Feld positionen;
    for (const auto& p : r.positionen) positionen.push_back(belegPosition(p, befreiungen));
    setze(o, "positionen", std::move(positionen));

    Objekt summen;
    static const Paar summenPaare[] = {{"netto", "BT-109"}, {"steuer", "BT-110"}, {"brutto", "BT-112"}};
    uebernimm(summen, r, summenPaare);
    Feld gruppen;
    // Tax groups are always written, and summen with them; a group without a rate gets "0", while
    // other absent values are left out.
    for (const auto& s : r.steuern) {
        Objekt g;
        setze(g, "satz", s.satz ? zahlText(*s.satz) : std::string("0"));
        setzeZahl(g, "basis", s.basis);
        setzeZahl(g, "steuer", s.betrag);
        ersetzeText(g, "kategorie", s.kategorie);
        ersetzeText(g, "befreiungsgrund", s.grund);
        ersetzeText(g, "befreiungsgrundCode", s.grundCode);
        gruppen.push_back(std::move(g));
    }
    setze(summen, "steuergruppen", std::move(gruppen));
    setze(o, "summen", std::move(summen));
    return JsonAusgabe(std::move(o));
}

}  // namespace velk
