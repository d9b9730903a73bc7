/*
 * Turns the ZUGFeRD-JSON text into a Beleg or the first Fehler found. The getters turn JSON values
 * into trimmed texts, numbers, truth values and object lists, treating a missing key as empty or
 * zero, while Leser records only the first failure and the steps stop after each part that could
 * fail. belegAusJson checks format and version, reads the further data with liesZusatz, then
 * seller, buyer, header and lines with liesPosten, which needs the further data of the same line
 * already read. It then adjusts gross prices, spreads discounts, checks totals and compulsory
 * fields, and only adds notes about unknown units without failing.
 */
#include "beleg.h"

#include <algorithm>
#include <cmath>

#include "cii.h"
#include "pruefung.h"
#include "regel.h"
#include "texte.h"
#include "unicode.h"
#include "zahlen.h"
#if defined(VELK_MACOS)
#include "mac_texte.h"
#endif

namespace velk {

namespace {

// A missing object reads like an empty one: a null value has no members.
const JsonWert& leeresObjekt() {
    static const JsonWert leer;
    return leer;
}

// Lets a missing "rechnung", "verkaeufer", "kaeufer" or "summen" object read as empty, so every
// field of it gives an empty text or zero instead of needing a null check.
const JsonWert& oderLeer(const JsonWert* objekt) { return objekt ? *objekt : leeresObjekt(); }

// A failure of kind json with exactly one text.
ZUGFeRD::Fehler jsonFehler(std::string text) { return ZUGFeRD::Fehler{ZUGFeRD::Fehler::json, {std::move(text)}}; }

// Decodes whole UTF-8 characters and copies the bytes of each kept one, so only characters weg
// accepts are removed.
template <class Weg>
std::string ohneZeichen(std::string_view text, Weg weg) {
    std::string z;
    z.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t anfang = pos;
        const char32_t c = naechstesZeichen(text, pos);
        if (!weg(c)) z.append(text.substr(anfang, pos - anfang));
    }
    return z;
}

std::string ohneWeissraumIrgendwo(std::string_view text) {
    return ohneZeichen(text, [](char32_t c) { return istWeissraum(c); });
}

// The price as typed, so that the writer keeps its decimals. Only a plain
// decimal is kept: a sign dropped blindly would turn the exponent of 5e-05
// into 5e05. A number in another form is left to the value; an unreadable
// text stays, so that the field check reports it.
std::string nettopreisText(std::string_view text) {
    std::string punkt(text);
    // Commas become points first, so "12,50" is kept as "12.50".
    for (char& c : punkt)
        if (c == ',') c = '.';
    std::string_view ohneVorzeichen = punkt;
    // The kept text has no sign: "-3.5" becomes "3.5", matching the absolute value stored as
    // nettopreis.
    if (!ohneVorzeichen.empty() && (ohneVorzeichen.front() == '-' || ohneVorzeichen.front() == '+'))
        ohneVorzeichen.remove_prefix(1);
    std::size_t ziffern = 0, punkte = 0;
    bool schlicht = true;
    for (char c : ohneVorzeichen) {
        if (c >= '0' && c <= '9') {
            ++ziffern;
        } else if (c == '.') {
            ++punkte;
        } else {
            schlicht = false;
        }
    }
    // Digits with at most one point are kept; "5e-05" is not plain, reads as a number and
    // therefore gives an empty text, leaving the decimals to the value.
    if (schlicht && ziffern > 0 && punkte <= 1) return std::string(ohneVorzeichen);
    if (zahlAusText(punkt)) return {};
    return punkt;
}

// Reads one invoice JSON and keeps the first failure; the steps look at it
// after each part and stop there.
class Leser {
public:
    // Holds only the first failure; later reports are dropped.
    std::optional<ZUGFeRD::Fehler> fehler;

    void melde(ZUGFeRD::Fehler f) {
        if (!fehler) fehler = std::move(f);
    }

    // A number that must be finite: "inf", "nan" or 1e999 as text would pass
    // every tolerance check and reach the XML.
    double zahl(const JsonWert& objekt, std::string_view schluessel) {
        const double x = zahlFeld(objekt, schluessel);
        // A missing key gives 0 from zahlFeld and passes; only a non-finite value is reported, and
        // then 0 is returned.
        if (std::isfinite(x)) return x;
        keineZahl(objekt, schluessel);
        return 0;
    }

    std::optional<double> optionaleZahl(const JsonWert& objekt, std::string_view schluessel) {
        const auto x = optionaleZahlFeld(objekt, schluessel);
        // An absent value stays absent without a report.
        if (!x || std::isfinite(*x)) return x;
        keineZahl(objekt, schluessel);
        return std::nullopt;
    }

    Datum datum(const JsonWert& objekt, std::string_view schluessel) {
        // The date is returned even when the field's text was refused, so callers must look at
        // fehler.
        Datumsangabe d = datumFeld(objekt, schluessel);
        if (!d.fehler.empty()) melde(jsonFehler(std::move(d.fehler)));
        return std::move(d.datum);
    }

    // A list of the further data: one item that is no object refuses the whole
    // list rather than silently dropping all of its entries.
    std::vector<const JsonWert*> objekte(const JsonWert& objekt, std::string_view schluessel) {
        const JsonWert* feld = objekt.finde(schluessel);
        std::vector<const JsonWert*> liste;
        // A missing key or a value that is no array gives an empty list without a report.
        if (!feld || feld->art() != JsonWert::Art::feld) return liste;
        for (const JsonWert& w : feld->feld()) {
            if (w.art() != JsonWert::Art::objekt) {
                melde(jsonFehler(std::string(schluessel) + " enthält Einträge, die keine Objekte sind"));
                return {};
            }
            liste.push_back(&w);
        }
        return liste;
    }

private:
    void keineZahl(const JsonWert& objekt, std::string_view schluessel) {
        melde(jsonFehler(std::string(schluessel) + " „" + textFeld(objekt, schluessel) + "“ ist keine Zahl"));
    }
};

std::optional<Zusatz::Betrag> liesBetrag(Leser& l, const JsonWert& o) {
    Zusatz::Betrag b;
    // Amount, base and percentage are made positive; the rate keeps its sign.
    b.betrag = std::fabs(l.zahl(o, "betrag"));
    b.basis = std::fabs(l.zahl(o, "basis"));
    b.prozent = std::fabs(l.zahl(o, "prozent"));
    b.satz = l.zahl(o, "satz");
    b.kategorie = inGrossbuchstaben(textFeld(o, "kategorie"));
    b.grund = textFeld(o, "grund");
    b.code = textFeld(o, "code");
    // Marks an entry where neither a rate nor a category was given as text.
    b.ohneSatz = textFeld(o, "satz").empty() && textFeld(o, "kategorie").empty();
    // An entry of 0.0001 or less with neither reason nor code is dropped: {"betrag":0} gives none,
    // while {"betrag":0,"grund":"Treue"} is kept.
    if (b.betrag <= 0.0001 && b.grund.empty() && b.code.empty()) return std::nullopt;
    return b;
}

std::vector<Zusatz::Betrag> liesBetraege(Leser& l, const JsonWert& o, std::string_view schluessel) {
    std::vector<Zusatz::Betrag> liste;
    for (const JsonWert* e : l.objekte(o, schluessel))
        if (auto b = liesBetrag(l, *e)) liste.push_back(std::move(*b));
    return liste;
}

// Every field is plain text; only a weitereKennungen item that is no object can record a failure.
Zusatz::Partei liesPartei(Leser& l, const JsonWert& o) {
    Zusatz::Partei p;
    p.handelsname = textFeld(o, "handelsname");
    p.kennung = textFeld(o, "kennung");
    p.kennungSchema = textFeld(o, "kennungSchema");
    p.registernummer = textFeld(o, "registernummer");
    p.registerSchema = textFeld(o, "registerSchema");
    p.strasse = textFeld(o, "strasse");
    p.zeile2 = textFeld(o, "adresszeile2");
    p.zeile3 = textFeld(o, "adresszeile3");
    p.plz = textFeld(o, "plz");
    p.ort = textFeld(o, "ort");
    p.land = textFeld(o, "land");
    p.region = textFeld(o, "region");
    p.elektronischeAdresse = textFeld(o, "elektronischeAdresse");
    p.elektronischeAdresseSchema = textFeld(o, "elektronischeAdresseSchema");
    for (const JsonWert* k : l.objekte(o, "weitereKennungen")) {
        std::string wert = textFeld(*k, "kennung");
        // Further identifiers without a value are skipped.
        if (!wert.empty()) p.weitereKennungen.push_back({std::move(wert), textFeld(*k, "kennungSchema")});
    }
    return p;
}

Zusatz::Zeile liesZeile(Leser& l, const JsonWert& p) {
    Zusatz::Zeile z;
    z.notiz = normalisiereZeilenumbrueche(textFeld(p, "notiz"));
    z.objektkennung = textFeld(p, "objektkennung");
    z.objektkennungSchema = textFeld(p, "objektkennungSchema");
    z.bestellposition = textFeld(p, "bestellposition");
    z.buchungskonto = textFeld(p, "buchungskonto");
    z.von = l.datum(p, "von");
    z.bis = l.datum(p, "bis");
    z.listenpreis = l.optionaleZahl(p, "listenpreis");
    z.artikelnrKaeufer = textFeld(p, "artikelnrKaeufer");
    z.gtin = textFeld(p, "gtin");
    z.gtinSchema = textFeld(p, "gtinSchema");
    z.klassifikation = textFeld(p, "klassifikation");
    z.klassifikationSchema = textFeld(p, "klassifikationSchema");
    for (const JsonWert* k : l.objekte(p, "klassifikationen"))
        if (auto kl = klassifikationAusJson(*k)) z.klassifikationen.push_back(std::move(*kl));
    z.ursprungsland = inGrossbuchstaben(textFeld(p, "ursprungsland"));
    for (const JsonWert* m : l.objekte(p, "merkmale")) {
        Zusatz::Merkmal merkmal{textFeld(*m, "name"), textFeld(*m, "wert")};
        // A feature is kept only with both a name and a value.
        if (!merkmal.name.empty() && !merkmal.wert.empty()) z.merkmale.push_back(std::move(merkmal));
    }
    z.nr = textFeld(p, "nr");
    z.einheitCode = inGrossbuchstaben(textFeld(p, "einheitCode"));
    // A base quantity of zero or less leaves the field unset.
    if (const auto menge = l.optionaleZahl(p, "preisbasismenge"); menge && *menge > 0) z.preisbasismenge = menge;
    if (const auto preis = l.optionaleZahl(p, "nettopreis")) {
        z.nettopreis = std::fabs(*preis);
        // The typed text comes through nettopreisText, so it is empty whenever the value alone
        // should be written.
        z.nettopreisText = nettopreisText(textFeld(p, "nettopreis"));
    }
    z.nachlaesse = liesBetraege(l, p, "nachlaesse");
    z.zuschlaege = liesBetraege(l, p, "zuschlaege");
    return z;
}

// Reads the further data part by part and returns after each part that recorded a failure, so
// later parts stay unread and the result is partial; every caller discards it when fehler is set.
Zusatz liesZusatz(Leser& l, const JsonWert& r, const JsonWert& v, const JsonWert& k, const JsonWert& wurzel,
                  const std::vector<const JsonWert*>& zeilen) {
    Zusatz z;
    z.nummer = textFeld(r, "nummer");
    z.vorherigeNummer = textFeld(r, "vorherigeRechnung");
    z.vorherigeDatum = l.datum(r, "vorherigeRechnungDatum");
    z.steuerwaehrung = inGrossbuchstaben(textFeld(r, "steuerwaehrung"));
    z.steuerInSteuerwaehrung = l.optionaleZahl(r, "steuerInSteuerwaehrung");
    z.steuerpunktdatum = l.datum(r, "steuerpunktdatum");
    z.steuerpunktCode = textFeld(r, "steuerpunktCode");
    z.kaeuferreferenz = textFeld(r, "kaeuferreferenz");
    z.projekt = textFeld(r, "projekt");
    z.projektName = textFeld(r, "projektName");
    z.vertrag = textFeld(r, "vertrag");
    z.bestellnummer = textFeld(r, "bestellnummer");
    z.auftragsnummer = textFeld(r, "auftragsnummer");
    z.wareneingang = textFeld(r, "wareneingang");
    z.lieferschein = textFeld(r, "lieferschein");
    z.vergabe = textFeld(r, "vergabe");
    z.objektkennung = textFeld(r, "objektkennung");
    z.objektkennungSchema = textFeld(r, "objektkennungSchema");
    z.buchungskonto = textFeld(r, "buchungskonto");
    if (l.fehler) return z;

    // Plain values among the notes belong to the header text instead.
    if (const JsonWert* hinweise = r.finde("hinweise"); hinweise && hinweise->art() == JsonWert::Art::feld) {
        for (const JsonWert& h : hinweise->feld()) {
            // Plain values are skipped here; belegAusJson collects them into the header text
            // through texteAusFeld, and notes without text are dropped.
            if (h.art() != JsonWert::Art::objekt) continue;
            std::string text = normalisiereZeilenumbrueche(textFeld(h, "text"));
            if (!text.empty()) z.hinweise.push_back({std::move(text), inGrossbuchstaben(textFeld(h, "code"))});
        }
    }

    // An empty payment type becomes code 58.
    auto zahlungsart = zahlungsartAusText(textFeld(r, "zahlungsart"));
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&zahlungsart)) {
        l.melde(std::move(*f));
        return z;
    }
    z.zahlungsart = std::get<std::int32_t>(zahlungsart);
    z.zahlungsartText = textFeld(r, "zahlungsartText");
    z.kartennummer = textFeld(r, "kartennummer");
    z.karteninhaber = textFeld(r, "karteninhaber");
    z.mandat = textFeld(r, "mandat");
    z.glaeubigerId = textFeld(r, "glaeubigerId");
    // Whitespace is removed anywhere in the IBAN, not only at the ends.
    z.kaeuferIban = ohneWeissraumIrgendwo(textFeld(r, "kaeuferIban"));
    z.verwendungszweck = textFeld(r, "verwendungszweck");
    z.leistungsdatumVon = l.datum(r, "leistungsdatumVon");
    z.anzahlung = l.zahl(r, "anzahlung");
    z.rundung = l.zahl(r, "rundung");
    if (l.fehler) return z;

    z.nachlaesse = liesBetraege(l, r, "nachlaesse");
    z.zuschlaege = liesBetraege(l, r, "zuschlaege");
    if (l.fehler) return z;

    // Attachment data lose all whitespace and the MIME type is lowercased; attachments without an
    // identifier are dropped.
    for (const JsonWert* a : l.objekte(r, "anhaenge")) {
        Zusatz::Anhang anhang{textFeld(*a, "kennung"),
                              textFeld(*a, "beschreibung"),
                              textFeld(*a, "url"),
                              ohneWeissraumIrgendwo(textFeld(*a, "daten")),
                              inKleinbuchstaben(textFeld(*a, "mime")),
                              textFeld(*a, "dateiname")};
        if (!anhang.kennung.empty()) z.anhaenge.push_back(std::move(anhang));
    }
    if (l.fehler) return z;

    z.verkaeufer = liesPartei(l, v);
    // The tax number goes separately only when the VAT identifier takes the
    // place of the seller's tax registration.
    if (!ustIdNormalform(textFeld(v, "ustId")).empty()) z.verkaeuferSteuernummer = textFeld(v, "steuernummer");
    z.verkaeuferRechtliches = textFeld(v, "rechtliches");
    z.verkaeuferKontakt = textFeld(v, "kontakt");
    if (l.fehler) return z;

    z.kaeufer = liesPartei(l, k);
    z.kaeuferTelefon = textFeld(k, "telefon");
    if (l.fehler) return z;

    for (auto [schluessel, ziel] :
         {std::pair{"zahlungsempfaenger", &z.zahlungsempfaenger}, std::pair{"steuervertreter", &z.steuervertreter},
          std::pair{"lieferung", &z.lieferung}}) {
        // Each of the three parties is looked up at the root first and under "rechnung" only when
        // the root has none.
        const JsonWert* o = objektFeld(wurzel, schluessel);
        if (!o) o = objektFeld(r, schluessel);
        if (!o) continue;
        Zusatz::Partei p = liesPartei(l, *o);
        p.name = textFeld(*o, "name");
        p.ustId = ustIdNormalform(textFeld(*o, "ustId"));
        // The country is normalised only when given, because landAusText turns an empty text into
        // "DE".
        if (!p.land.empty()) p.land = landAusText(p.land);
        *ziel = std::move(p);
        if (l.fehler) return z;
    }

    // A line's record is large; growing the list would move every one again.
    z.zeilen.reserve(zeilen.size());
    for (const JsonWert* p : zeilen) {
        // The line is added before the failure check, so the further data of line i keep index i,
        // which belegAusJson relies on when it pairs zeilen[i] with b.zusatz.zeilen[i].
        z.zeilen.push_back(liesZeile(l, *p));
        if (l.fehler) return z;
        const std::string kategorie = inGrossbuchstaben(textFeld(*p, "kategorie"));
        if (kategorie.empty()) continue;
        // Reasons and codes are kept by category; a later line with the same category overwrites
        // an earlier one.
        if (std::string grund = textFeld(*p, "befreiungsgrund"); !grund.empty())
            z.befreiungsgruende[kategorie] = std::move(grund);
        if (std::string code = inGrossbuchstaben(textFeld(*p, "befreiungsgrundCode")); !code.empty())
            z.befreiungsCodes[kategorie] = std::move(code);
    }

    // The host's VAT groups only fill what no line says.
    if (const JsonWert* summen = objektFeld(wurzel, "summen")) {
        // A steuergruppen array with any item that is no object yields no groups here, without a
        // report.
        for (const JsonWert* g : objekteAusFeld(*summen, "steuergruppen")) {
            const std::string kategorie = inGrossbuchstaben(textFeld(*g, "kategorie"));
            if (kategorie.empty()) continue;
            if (std::string grund = textFeld(*g, "befreiungsgrund"); !grund.empty())
                z.befreiungsgruende.try_emplace(kategorie, std::move(grund));
            if (std::string code = inGrossbuchstaben(textFeld(*g, "befreiungsgrundCode")); !code.empty())
                z.befreiungsCodes.try_emplace(kategorie, std::move(code));
        }
    }
    return z;
}

// One invoice line; a failure is recorded in the reader.
Posten liesPosten(Leser& l, const JsonWert& p, std::size_t n, const Zusatz::Zeile& zeile, std::int32_t typCode,
                  bool brutto, bool pruefePreise) {
    Posten posten;
    posten.id = n;
    posten.posNr = n;
    const std::string nText = ganzzahlText(static_cast<std::int64_t>(n));
    Bezeichnung bez = teileBezeichnung(textFeld(p, "bezeichnung"));
    // A line without a name is called "Position" with its number, e.g. "Position 3".
    posten.bezeichnung = bez.name.empty() ? "Position " + nText : std::move(bez.name);
    if (!bez.beschreibung.empty()) posten.beschreibung = std::move(bez.beschreibung);
    posten.artikelnr = textFeld(p, "artikelnr");
    double menge = l.zahl(p, "menge");
    double gesamt = l.zahl(p, "gesamt");
    if (l.fehler) return posten;

    // The price check runs only when enabled, the quantity is non-zero and a unit price text is
    // present.
    if (pruefePreise && menge != 0 && !textFeld(p, "einzelpreis").empty()) {
        const double e = l.zahl(p, "einzelpreis");
        const double r = l.zahl(p, "rabatt");
        if (l.fehler) return posten;
        double a = 0, z = 0;
        for (const auto& b : zeile.nachlaesse) a += b.betrag;
        for (const auto& b : zeile.zuschlaege) z += b.betrag;
        // Quantity 3, unit price 10 and 10 % discount give 0.9 × 30 = 27.00; the line's own
        // discounts are subtracted and surcharges added, and a stated total of 27.01 passes while
        // 27.02 fails the 0.0101 tolerance.
        const double berechnet = runde((1 - r / 100) * std::fabs(menge * e) - a + z, 2);
        if (std::fabs(berechnet - std::fabs(gesamt)) > 0.0101) {
            std::string text = "Zeile " + nText + " „" + posten.bezeichnung + "“: " + betragText(std::fabs(menge)) +
                               " × " + betragText(std::fabs(e));
            if (r != 0) text += " − " + betragText(r) + " %";
            text += " = " + betragText(berechnet) + ", Zeilensumme laut FileMaker " + betragText(std::fabs(gesamt));
            l.melde(ZUGFeRD::Fehler{ZUGFeRD::Fehler::summe, {std::move(text)}});
            return posten;
        }
    }

    // A zero quantity becomes 1 when the line has a total and stays 0 otherwise.
    if (menge == 0) menge = gesamt != 0 ? 1 : 0;
    // For document type 381, both quantity and total are made positive.
    if (typCode == 381) {
        menge = std::fabs(menge);
        gesamt = std::fabs(gesamt);
    }
    posten.menge = menge;

    auto kategorie = kategorieAusText(textFeld(p, "kategorie"));
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&kategorie)) {
        l.melde(std::move(*f));
        return posten;
    }
    posten.kategorie = std::move(std::get<std::optional<std::string>>(kategorie));
    posten.artikelnrKaeufer = textFeld(p, "artikelnrKaeufer");
    // A unit code of the line's further data replaces the unit text.
    if (textFeld(p, "einheitCode").empty()) posten.einheit = einheitMitVorgabe(textFeld(p, "einheit"), menge);
    posten.steuersatz = l.zahl(p, "steuersatz");
    if (l.fehler) return posten;
    // Gross totals are turned into net at the line's rate: 119 at 19 % gives 119 / 1.19 = 100.00.
    posten.netto = brutto ? runde(gesamt / (posten.steuersatz / 100 + 1), 2) : runde(gesamt, 2);
    // The unit price is derived from the rounded net: 100 over a quantity of 4 gives 25; a zero
    // quantity gives 0.
    posten.einzelpreis = menge != 0 ? posten.netto / menge : 0;
    return posten;
}

}  // namespace

Beleg leererBeleg() { return Beleg{}; }

// ---- getters ------------------------------------------------------------------

std::string zahlTextAusJson(std::string_view text, double wert) {
    // A number written with a point or exponent is rendered again by jsonZahlText; an integer
    // keeps its digits as written, so "007" stays, but an all-zero text such as "-0" or "000"
    // becomes "0".
    if (text.find_first_of(".eE") != std::string_view::npos) return jsonZahlText(wert);
    const std::size_t ziffern = text.find_first_not_of('-');
    if (ziffern == std::string_view::npos || text.find_first_not_of('0', ziffern) == std::string_view::npos) return "0";
    return std::string(text);
}

// Texts come trimmed, numbers as their JSON text, truth values as "1" or "0"; null, objects and
// arrays give an empty text.
std::string textAusWert(const JsonWert* w) {
    if (!w) return {};
    switch (w->art()) {
        case JsonWert::Art::text:
            return std::string(ohneWeissraum(w->text()));
        case JsonWert::Art::zahl:
            return std::string(ohneWeissraum(zahlTextAusJson(w->zahlText(), w->zahl())));
        case JsonWert::Art::wahrheit:
            return w->wahrheit() ? "1" : "0";
        default:
            return {};
    }
}

std::string textFeld(const JsonWert& objekt, std::string_view schluessel) {
    return textAusWert(objekt.finde(schluessel));
}

double zahlFeld(const JsonWert& objekt, std::string_view schluessel) {
    const JsonWert* w = objekt.finde(schluessel);
    if (!w) return 0;
    if (w->art() == JsonWert::Art::zahl) return w->zahl();
    if (w->art() == JsonWert::Art::wahrheit) return w->wahrheit() ? 1 : 0;
    std::string text = textAusWert(w);
    for (char& c : text)
        if (c == ',') c = '.';
    // Commas become points before reading, so "1,5" gives 1.5; a text that cannot be read, like a
    // missing key, gives 0.
    return zahlAusText(text).value_or(0);
}

bool boolFeld(const JsonWert& objekt, std::string_view schluessel) {
    const JsonWert* w = objekt.finde(schluessel);
    if (w && w->art() == JsonWert::Art::wahrheit) return w->wahrheit();
    const std::string text = inKleinbuchstaben(textAusWert(w));
    // Only true, wahr, ja and 1 in any case count as true; a JSON number 1 is true through its
    // text "1", while 2 is false.
    return text == "true" || text == "wahr" || text == "ja" || text == "1";
}

const JsonWert* objektFeld(const JsonWert& objekt, std::string_view schluessel) {
    const JsonWert* w = objekt.finde(schluessel);
    return (w && w->art() == JsonWert::Art::objekt) ? w : nullptr;
}

std::vector<const JsonWert*> objekteAusFeld(const JsonWert& objekt, std::string_view schluessel) {
    const JsonWert* w = objekt.finde(schluessel);
    std::vector<const JsonWert*> liste;
    if (!w || w->art() != JsonWert::Art::feld) return liste;
    for (const JsonWert& e : w->feld()) {
        // One item that is no object empties the whole list without a report, unlike
        // Leser::objekte.
        if (e.art() != JsonWert::Art::objekt) return {};
        liste.push_back(&e);
    }
    return liste;
}

std::optional<double> optionaleZahlFeld(const JsonWert& objekt, std::string_view schluessel) {
    const JsonWert* w = objekt.finde(schluessel);
    // Null, missing and blank values give none; an unreadable text gives 0 from zahlFeld rather
    // than none.
    if (!w || w->istNull() || textAusWert(w).empty()) return std::nullopt;
    return zahlFeld(objekt, schluessel);
}

// ---- small readers ----------------------------------------------------------------

std::vector<std::string> texteAusFeld(const JsonWert& feld) {
    std::vector<std::string> texte;
    for (const JsonWert& w : feld.feld()) {
        switch (w.art()) {
            case JsonWert::Art::text:
                texte.push_back(w.text());
                break;
            case JsonWert::Art::zahl:
                texte.push_back(zahlTextAusJson(w.zahlText(), w.zahl()));
                break;
            case JsonWert::Art::wahrheit:
                texte.emplace_back(w.wahrheit() ? "1" : "0");
                break;
            default:
                break;
        }
    }
    return texte;
}

std::string normalisiereZeilenumbrueche(std::string_view text) {
    std::string z;
    z.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            z += '\n';
            // CR LF and a lone CR both become LF, so "a\r\nb\rc" gives "a\nb\nc", and the result
            // is trimmed.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            z += text[i];
        }
    }
    return std::string(ohneWeissraum(z));
}

std::vector<std::string> bereinigteTexte(const std::vector<std::string>& texte) {
    std::vector<std::string> z;
    for (const std::string& t : texte) {
        std::string n = normalisiereZeilenumbrueche(t);
        if (!n.empty()) z.push_back(std::move(n));
    }
    return z;
}

// The first line is the name and the rest the description: "Schraube\nM8 x 40" gives "Schraube"
// and "M8 x 40".
Bezeichnung teileBezeichnung(std::string_view text) {
    const std::string n = normalisiereZeilenumbrueche(text);
    const std::size_t lf = n.find('\n');
    if (lf == std::string::npos) return {std::string(ohneLeerraum(n)), {}};
    return {std::string(ohneLeerraum(std::string_view(n).substr(0, lf))),
            std::string(ohneWeissraum(std::string_view(n).substr(lf + 1)))};
}

std::string landAusText(std::string_view text) {
    const std::string g = inGrossbuchstaben(text);
    // An empty country counts as Germany; an unknown text comes back exactly as given, not
    // uppercased.
    if (g.empty() || g == "D" || g == "DE" || g == "DEU" || g == "DEUTSCHLAND" || g == "GERMANY") return "DE";
    if (g == "A" || g == "AT" || g == "AUSTRIA" || g == "ÖSTERREICH" || g == "OESTERREICH") return "AT";
    if (g == "CH" || g == "SCHWEIZ" || g == "SWITZERLAND") return "CH";
    return std::string(text);
}

OderFehler<std::optional<std::string>> kategorieAusText(std::string_view text) {
    std::string g = inGrossbuchstaben(text);
    // Empty, S and Z give no category; E, K, G, O and AE are kept uppercased; anything else is a
    // failure.
    if (g.empty() || g == "S" || g == "Z") return std::optional<std::string>();
    if (g == "E" || g == "K" || g == "G" || g == "O" || g == "AE") return std::optional<std::string>(std::move(g));
    return jsonFehler("kategorie „" + std::string(text) + "“ unbekannt (S, Z, E, AE, K, G, O)");
}

std::string einheitMitVorgabe(std::string_view einheit, double menge) {
    if (!einheit.empty()) return std::string(einheit);
    if (std::fabs(menge - 1) < 0.0001) return {};
    return "Stk";
}

std::string zahlungsbedingungText(std::int64_t tage, double prozent) {
    // Zero days or fewer give the immediate-payment text; the discount sentence is added only for
    // a positive percentage.
    std::string text = tage <= 0 ? std::string("Zahlbar sofort ohne Abzug.")
                                 : "Zahlbar innerhalb von " + ganzzahlText(tage) + " Tagen ohne Abzug.";
    if (prozent > 0) text += " Skonto: " + betragText(prozent) + " %.";
    return text;
}

std::optional<std::vector<Steuervorgabe>> steuergruppenAusJson(const JsonWert& summen) {
    const JsonWert* w = summen.finde("steuergruppen");
    if (!w || w->art() != JsonWert::Art::feld) return std::nullopt;
    std::vector<Steuervorgabe> liste;
    for (const JsonWert& g : w->feld()) {
        // A missing array or any item that is no object gives none; the values are not checked for
        // finiteness here, which belegAusJson does before it calls this.
        if (g.art() != JsonWert::Art::objekt) return std::nullopt;
        liste.push_back({zahlFeld(g, "satz"), zahlFeld(g, "basis"), zahlFeld(g, "steuer")});
    }
    return liste;
}

OderFehler<std::int32_t> zahlungsartAusText(std::string_view text) {
    const std::string k = inKleinbuchstaben(text);
    if (k.empty() || k == "sepa" || k == "ueberweisung" || k == "überweisung" || k == "sepa-ueberweisung" ||
        k == "sepa-überweisung")
        return 58;
    if (k == "lastschrift" || k == "sepa-lastschrift") return 59;
    if (k == "karte" || k == "kartenzahlung") return 48;
    if (k == "bar") return 10;
    if (k == "online" || k == "paypal") return 68;
    // Beyond the named types, a whole number from 1 to 99 is taken as the code: "31" gives 31,
    // while "0" and "100" are refused.
    if (const auto code = ganzzahlAusText(text); code && *code >= 1 && *code <= 99)
        return static_cast<std::int32_t>(*code);
    return jsonFehler("zahlungsart „" + std::string(text) +
                      "“ unbekannt (Code nach UNTDID 4461 oder ueberweisung, lastschrift, karte, bar, online)");
}

std::string ustIdNormalform(std::string_view text) {
    // Whitespace, hyphens and points are removed and the rest uppercased: "de 123.456-789" gives
    // "DE123456789".
    return inGrossbuchstaben(ohneZeichen(text, [](char32_t c) { return istWeissraum(c) || c == '-' || c == '.'; }));
}

bool istEmail(std::string_view text) {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view vorn = text.substr(0, at);
    const std::string_view hinten = text.substr(at + 1);
    const auto zeichen = [](std::string_view s) {
        std::size_t n = 0, pos = 0;
        while (pos < s.size()) {
            naechstesZeichen(s, pos);
            ++n;
        }
        return n;
    };
    // Both sides must have at least two characters, counted as UTF-8 characters, so "a@b" fails
    // and "ab@cd" passes; this also keeps back() and front() below on non-empty views.
    if (zeichen(vorn) < 2 || zeichen(hinten) < 2) return false;
    if (vorn.back() == ' ' || vorn.back() == '.') return false;
    if (hinten.front() == ' ' || hinten.front() == '.') return false;
    return true;
}

// ---- the further data ---------------------------------------------------------------

OderFehler<Zusatz::Partei> parteiAusJson(const JsonWert& objekt) {
    // Each of these readers uses its own Leser and returns the first failure instead of the
    // partial value.
    Leser l;
    Zusatz::Partei p = liesPartei(l, objekt);
    if (l.fehler) return std::move(*l.fehler);
    return p;
}

OderFehler<std::vector<Zusatz::Betrag>> betraegeAusJson(const JsonWert& objekt, std::string_view schluessel) {
    Leser l;
    auto liste = liesBetraege(l, objekt, schluessel);
    if (l.fehler) return std::move(*l.fehler);
    return liste;
}

OderFehler<std::optional<Zusatz::Betrag>> betragAusJson(const JsonWert& objekt) {
    Leser l;
    auto b = liesBetrag(l, objekt);
    if (l.fehler) return std::move(*l.fehler);
    return b;
}

std::optional<Zusatz::Klassifikation> klassifikationAusJson(const JsonWert& objekt) {
    Zusatz::Klassifikation k{textFeld(objekt, "code"), textFeld(objekt, "schema"), textFeld(objekt, "version")};
    // A classification without a code gives none.
    if (k.code.empty()) return std::nullopt;
    return k;
}

OderFehler<Zusatz> zusatzAusJson(const JsonWert& rechnung, const JsonWert& verkaeufer, const JsonWert& kaeufer,
                                 const JsonWert& wurzel, const std::vector<const JsonWert*>& zeilen) {
    Leser l;
    Zusatz z = liesZusatz(l, rechnung, verkaeufer, kaeufer, wurzel, zeilen);
    if (l.fehler) return std::move(*l.fehler);
    return z;
}

// ---- the whole reading ----------------------------------------------------------------

OderFehler<Beleg> belegAusJson(std::string_view json) {
#if defined(VELK_MACOS)
    // The first invoice of the process sets up the macOS message-text table.
    mac::macTexte().installiereTexte();
#endif
    // Text that is not JSON, or whose root is no object, is refused as unreadable.
    const std::optional<JsonWert> dokument = liesJson(json);
    if (!dokument || dokument->art() != JsonWert::Art::objekt) return jsonFehler("nicht lesbar");
    const JsonWert& wurzel = *dokument;

    const JsonWert* format = wurzel.finde("format");
    if (!format || format->art() != JsonWert::Art::text || format->text() != "ZUGFeRD-JSON")
        return jsonFehler("format ist nicht „ZUGFeRD-JSON“");
    // A missing version reads as 0 and is refused like any other version but 1.
    if (const std::int64_t version = ganzzahlGekappt(zahlFeld(wurzel, "version")); version != 1)
        return jsonFehler("Version " + ganzzahlText(version) + " wird nicht unterstützt (erwartet 1)");

    const JsonWert& rechnung = oderLeer(objektFeld(wurzel, "rechnung"));
    const JsonWert& verkaeufer = oderLeer(objektFeld(wurzel, "verkaeufer"));
    const JsonWert& kaeufer = oderLeer(objektFeld(wurzel, "kaeufer"));
    const JsonWert& summen = oderLeer(objektFeld(wurzel, "summen"));

    const std::string art = inKleinbuchstaben(textFeld(rechnung, "art"));
    std::int32_t typCode = 0;
    if (art.empty() || art == "rechnung") {
        typCode = 380;
    } else if (art == "gutschrift") {
        typCode = 381;
    } else if (art == "korrektur" || art == "rechnungskorrektur") {
        typCode = 384;
    } else {
        return jsonFehler("art „" + art + "“ unbekannt (rechnung, gutschrift, korrektur)");
    }

    // A line that is no object empties this list; the size comparison below then refuses the
    // document.
    const std::vector<const JsonWert*> zeilen = objekteAusFeld(wurzel, "positionen");
    Leser l;
    // The further data are read first, because each line's check uses that line's discounts and
    // surcharges.
    Zusatz zusatz = liesZusatz(l, rechnung, verkaeufer, kaeufer, wurzel, zeilen);
    if (l.fehler) return std::move(*l.fehler);

    Beleg b = leererBeleg();
    b.zusatz = std::move(zusatz);

    // Prices count as gross only for the text "brutto" in any case.
    const bool brutto = inKleinbuchstaben(textFeld(rechnung, "preise")) == "brutto";
    const bool pruefePreise = boolFeld(rechnung, "pruefeEinzelpreise");

    Verkaeufer& s = b.settings;
    s.name = textFeld(verkaeufer, "name");
    s.kontoinhaber = textFeld(verkaeufer, "kontoinhaber");
    // The account holder defaults to the seller's name.
    if (s.kontoinhaber.empty()) s.kontoinhaber = s.name;
    s.strasse = textFeld(verkaeufer, "strasse");
    s.plz = textFeld(verkaeufer, "plz");
    s.ort = textFeld(verkaeufer, "ort");
    s.land = landAusText(textFeld(verkaeufer, "land"));
    // Stored the way the check reads it, so that what passes is also what is written.
    s.steuerId = ustIdNormalform(textFeld(verkaeufer, "ustId"));
    // The tax number stands in only when the VAT identifier is empty after normalisation.
    if (s.steuerId.empty()) s.steuerId = textFeld(verkaeufer, "steuernummer");
    s.iban = textFeld(verkaeufer, "iban");
    s.bic = textFeld(verkaeufer, "bic");
    s.email = textFeld(verkaeufer, "email");
    s.telefon = textFeld(verkaeufer, "telefon");
    s.kleinunternehmer = boolFeld(verkaeufer, "kleinunternehmer");

    Kaeufer& k = b.kaeufer;
    k.kundennummer = textFeld(kaeufer, "kundennummer");
    k.name = textFeld(kaeufer, "name");
    if (std::string a = textFeld(kaeufer, "ansprechpartner"); !a.empty()) k.ansprechpartner = std::move(a);
    k.strasse = textFeld(kaeufer, "strasse");
    k.plz = textFeld(kaeufer, "plz");
    k.ort = textFeld(kaeufer, "ort");
    k.land = landAusText(textFeld(kaeufer, "land"));
    k.ustId = ustIdNormalform(textFeld(kaeufer, "ustId"));
    k.email = textFeld(kaeufer, "email");

    Rechnungskopf& kopf = b.rechnung;
    const std::string nummer = textFeld(rechnung, "nummer");
    if (const auto n = ganzzahlAusText(nummer)) {
        // An invoice number of 0 or less is refused.
        if (*n < 1) return jsonFehler("Rechnungsnummer „" + nummer + "“ ist keine gültige Nummer");
        kopf.nummer = *n;
        // A number typed as digits is booked by the recipient as printed, leading
        // zeros included; only other spellings ("+42", a JSON number) become the
        // plain decimal text of their value.
        const bool nurZiffern = std::all_of(nummer.begin(), nummer.end(), [](char c) { return c >= '0' && c <= '9'; });
        // "0042" keeps its text with the value 42, while "+42" becomes "42".
        b.zusatz.nummer = nurZiffern ? nummer : ganzzahlText(*n);
    } else if (!nummer.empty()) {
        // A number that is no integer text gets the value 1, while its text stays as read by
        // liesZusatz.
        kopf.nummer = 1;
    }
    kopf.typCode = typCode;

    kopf.datum = l.datum(rechnung, "datum");
    kopf.leistungsdatum = l.datum(rechnung, "leistungsdatum");
    kopf.faellig = l.datum(rechnung, "faellig");
    kopf.leistungsdatumBis = l.datum(rechnung, "leistungsdatumBis");
    if (l.fehler) return std::move(*l.fehler);

    kopf.waehrung = textFeld(rechnung, "waehrung");
    kopf.betreff = textFeld(rechnung, "betreff");

    std::vector<std::string> texte{textFeld(rechnung, "text")};
    if (const JsonWert* h = rechnung.finde("hinweise"); h && h->art() == JsonWert::Art::feld)
        for (std::string& t : texteAusFeld(*h)) texte.push_back(std::move(t));
    // The header text joins "text" with the plain note values, each with line breaks normalised
    // and empty ones dropped, separated by LF.
    kopf.text = verbunden(bereinigteTexte(texte), "\n");

    const std::int64_t skontoTage = ganzzahlGekappt(zahlFeld(rechnung, "skontoTage"));
    const double skontoProzent = l.zahl(rechnung, "skontoProzent");
    if (l.fehler) return std::move(*l.fehler);
    // A cash discount is stored only with both positive days and a positive percentage.
    if (skontoTage > 0 && skontoProzent > 0) {
        kopf.skontoProzent = skontoProzent;
        kopf.skontoTage = static_cast<double>(skontoTage);
    }

    kopf.zahlungsbedingungen = normalisiereZeilenumbrueche(textFeld(rechnung, "zahlungsbedingungen"));
    if (kopf.zahlungsbedingungen.empty()) {
        const std::int64_t ziel = ganzzahlGekappt(zahlFeld(rechnung, "zahlungszielTage"));
        // Generated terms are used only when none were given; a percentage is passed only when no
        // discount days are set.
        kopf.zahlungsbedingungen = zahlungsbedingungText(ziel, skontoTage > 0 ? 0 : skontoProzent);
    }

    // Only type 381 is titled "Gutschrift"; corrections keep "Rechnung".
    b.titel = (typCode == 381 ? "Gutschrift " : "Rechnung ") + nummer;

    const JsonWert* positionen = wurzel.finde("positionen");
    if (!positionen || positionen->art() != JsonWert::Art::feld || zeilen.size() != positionen->feld().size())
        return jsonFehler("positionen fehlt");

    b.positionen.reserve(zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        // Lines are numbered from 1.
        Posten p = liesPosten(l, *zeilen[i], i + 1, b.zusatz.zeilen[i], typCode, brutto, pruefePreise);
        if (l.fehler) return std::move(*l.fehler);
        b.positionen.push_back(std::move(p));
    }

    // The host's VAT groups must be numbers before anything compares with them.
    for (const JsonWert* g : objekteAusFeld(summen, "steuergruppen")) {
        l.zahl(*g, "satz");
        l.zahl(*g, "basis");
        l.zahl(*g, "steuer");
    }
    if (l.fehler) return std::move(*l.fehler);
    if (brutto) {
        // Gross prices are adjusted against the host's VAT groups, or against none when those are
        // missing or malformed.
        if (auto f = passeNettoAn(b, steuergruppenAusJson(summen).value_or(std::vector<Steuervorgabe>{})))
            return std::move(*f);
    }

    // Discounts are spread first and the summary figures checked as numbers before pruefeSummen
    // compares them.
    if (auto f = verteileNachlaesse(b, summen)) return std::move(*f);
    l.zahl(summen, "netto");
    l.zahl(summen, "steuer");
    l.zahl(summen, "brutto");
    if (l.fehler) return std::move(*l.fehler);
    if (auto f = pruefeSummen(b, summen)) return std::move(*f);

    // Missing compulsory fields and rule findings are reported together as one failure.
    std::vector<std::string> pflicht =
        pruefePflichtangaben(b.rechnung, b.positionen, b.kaeufer, b.settings, b.zusatz.zahlungsart);
    for (std::string& befund : pruefeRegeln(b)) pflicht.push_back(std::move(befund));
    if (!pflicht.empty()) return ZUGFeRD::Fehler{ZUGFeRD::Fehler::pflichtangaben, std::move(pflicht)};

    // The other field checks run only once the compulsory fields have passed.
    if (std::vector<std::string> angaben = pruefeAngaben(b, verkaeufer, kaeufer); !angaben.empty())
        return ZUGFeRD::Fehler{ZUGFeRD::Fehler::angaben, std::move(angaben)};

    // Unknown units do not fail the reading; they are listed in a hint.
    if (const std::vector<std::string> unbekannt = unbekannteEinheiten(b.positionen); !unbekannt.empty())
        b.hinweise.push_back("Einheit nicht erkannt, als Stück (C62) übernommen: " + verbunden(unbekannt, ", "));

    return b;
}

}  // namespace velk
