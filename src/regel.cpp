/*
 * Builds the VAT groups of an invoice record from its lines and document-level allowances and
 * charges, and reconciles them with the host's per-rate and overall totals.
 * steuergruppenAusPositionen groups the lines, berechneSteuergruppen books the allowances and
 * charges onto those groups, and schliesseAb rounds each group only once all amounts are in.
 * passeNettoAn and verteileNachlaesse change the record's lines and allowance lists so that the
 * host's nets per rate are met. pruefeSummen then records small per-rate tax differences in
 * steuerAusgleich, which feeds its tax total, before comparing net, tax and gross.
 */
#include "regel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "zahlen.h"

namespace velk {

namespace {

// Rates closer than this are the same rate wherever rates of different
// origin (host, allowance, group) meet.
constexpr double SATZ_TOLERANZ = 0.001;

// Shares and nets at or below this count as nothing.
constexpr double NULL_TOLERANZ = 0.0001;

double runde2(double x) { return runde(x, 2); }

// Strictly below 0.001, so 19 and 19.0009 match, but a NaN rate matches nothing, not even another
// NaN.
bool gleicherSatz(double a, double b) { return std::fabs(a - b) < SATZ_TOLERANZ; }

ZUGFeRD::Fehler summenFehler(std::string text) { return ZUGFeRD::Fehler{ZUGFeRD::Fehler::summe, {std::move(text)}}; }

// The groups' sums settle only after every line or allowance has been added,
// so that a rounding never falls between two of them.
void schliesseAb(std::vector<SteuerGruppe>& gruppen) {
    for (SteuerGruppe& g : gruppen) {
        // Example at 19 %: nettoPre 100.00 and rabatt 10.004 give rabatt 10.00, netto 90.00 and
        // steuer 17.10; the tax is taken from the rounded net, not from the unrounded amounts.
        g.rabatt = runde2(g.rabatt);
        g.netto = runde2(g.nettoPre - g.rabatt);
        g.steuer = runde2(g.netto * g.satz / 100);
    }
}

}  // namespace

// ---- VAT groups ---------------------------------------------------------------

Steuerkategorie kategorieMitBefreiung(double satz, bool kleinunternehmer, const std::optional<std::string>& kategorie) {
    // The small-business case wins over any rate or category the caller passes.
    if (kleinunternehmer) return {"E", "Kleinunternehmer gemäß § 19 UStG", std::nullopt};
    if (kategorie) {
        const std::string& k = *kategorie;
        if (k == "K") return {"K", "Steuerfreie innergemeinschaftliche Lieferung", "VATEX-EU-IC"};
        if (k == "G") return {"G", "Steuerfreie Ausfuhrlieferung", "VATEX-EU-G"};
        if (k == "E") return {"E", "Steuerbefreit gemäß § 4 UStG", std::nullopt};
        if (k == "O") return {"O", "Nicht im Inland steuerbare Leistung", "VATEX-EU-O"};
        if (k == "AE") return {"AE", "Steuerschuldnerschaft des Leistungsempfängers", "VATEX-EU-AE"};
    }
    // Unknown codes, "S", "Z" and an absent category all end here; a negative rate yields "Z".
    return {satz > 0 ? "S" : "Z", std::nullopt, std::nullopt};
}

std::string kategorieFuerBetrag(const Beleg& beleg, const Zusatz::Betrag& betrag) {
    if (beleg.settings.kleinunternehmer) return "E";
    // The amount's own category is returned as it stands, even a code that kategorieMitBefreiung
    // does not know.
    if (!betrag.kategorie.empty()) return betrag.kategorie;
    return betrag.satz > 0 ? "S" : "Z";
}

std::vector<const Posten*> sortierePositionen(const std::vector<Posten>& positionen) {
    std::vector<const Posten*> folge;
    folge.reserve(positionen.size());
    for (const Posten& p : positionen) folge.push_back(&p);
    // Stable, so lines sharing a posNr keep their input order and the summation order of the
    // groups is fixed for a given record.
    std::stable_sort(folge.begin(), folge.end(), [](const Posten* a, const Posten* b) { return a->posNr < b->posNr; });
    return folge;
}

void sortiereSteuergruppen(std::vector<SteuerGruppe>& gruppen) {
    // A rate that is not a number would break the ordering that sorting needs.
    std::stable_sort(gruppen.begin(), gruppen.end(), [](const SteuerGruppe& a, const SteuerGruppe& b) {
        const bool aNan = std::isnan(a.satz);
        const bool bNan = std::isnan(b.satz);
        // Puts a NaN rate after every number: a comes first exactly when only b is NaN.
        if (aNan != bNan) return bNan;
        if (!aNan && a.satz != b.satz) return a.satz > b.satz;
        // Equal rates, or two NaN rates, fall back to category descending, so "Z" precedes "S".
        return b.kategorie < a.kategorie;
    });
}

std::vector<SteuerGruppe> steuergruppenAusPositionen(const std::vector<Posten>& positionen, bool kleinunternehmer) {
    std::vector<SteuerGruppe> gruppen;
    for (const Posten* p : sortierePositionen(positionen)) {
        // Rates are rounded to two places before grouping, so 19 and 19.004 form one group; a
        // small business puts every line at 0 % and ignores the line's category.
        const double satz = kleinunternehmer ? 0.0 : runde2(p->steuersatz);
        Steuerkategorie k =
            kategorieMitBefreiung(satz, kleinunternehmer, kleinunternehmer ? std::nullopt : p->kategorie);
        // Unlike the allowance matching, the rate is compared exactly here, after that rounding.
        auto it = std::find_if(gruppen.begin(), gruppen.end(), [&](const SteuerGruppe& g) {
            return g.kategorie == k.kategorie && g.satz == satz;
        });
        if (it != gruppen.end()) {
            it->nettoPre += p->netto;
            continue;
        }
        SteuerGruppe g;
        g.satz = satz;
        g.kategorie = std::move(k.kategorie);
        // The exemption reason and code come from the first line of the group in posNr order.
        g.befreiungsgrund = std::move(k.befreiungsgrund);
        g.befreiungsCode = std::move(k.befreiungsCode);
        g.nettoPre = p->netto;
        gruppen.push_back(std::move(g));
    }
    // nettoPre is rounded once per group after all lines are summed; schliesseAb then gives netto
    // equal to nettoPre because rabatt is still 0.
    for (SteuerGruppe& g : gruppen) g.nettoPre = runde2(g.nettoPre);
    schliesseAb(gruppen);
    sortiereSteuergruppen(gruppen);
    return gruppen;
}

std::vector<SteuerGruppe> berechneSteuergruppen(const Beleg& beleg) {
    const bool klein = beleg.settings.kleinunternehmer;
    std::vector<SteuerGruppe> gruppen = steuergruppenAusPositionen(beleg.positionen, klein);
    // Without document allowances or charges the line groups are already final.
    if (beleg.zusatz.nachlaesse.empty() && beleg.zusatz.zuschlaege.empty()) return gruppen;

    // vorzeichen is +1 for an allowance and -1 for a charge, because schliesseAb subtracts rabatt
    // from the net: a charge of 5.00 makes rabatt -5.00 and raises netto by 5.00.
    auto verbuche = [&](const Zusatz::Betrag& b, double vorzeichen) {
        std::string kategorie = kategorieFuerBetrag(beleg, b);
        const double satz = klein ? 0.0 : runde2(b.satz);
        auto it = std::find_if(gruppen.begin(), gruppen.end(), [&](const SteuerGruppe& g) {
            // Matched within the tolerance rather than exactly, since the amount's rate is not the
            // rounded line rate the groups were built from.
            return g.kategorie == kategorie && gleicherSatz(g.satz, satz);
        });
        if (it != gruppen.end()) {
            it->rabatt += vorzeichen * b.betrag;
            return;
        }
        // S and Z follow from the rate and carry no reason.
        const bool ohneGrund = kategorie == "S" || kategorie == "Z";
        Steuerkategorie k =
            kategorieMitBefreiung(satz, klein, ohneGrund ? std::nullopt : std::optional<std::string>(kategorie));
        SteuerGruppe g;
        g.satz = satz;
        g.kategorie = std::move(kategorie);
        g.befreiungsgrund = std::move(k.befreiungsgrund);
        g.befreiungsCode = std::move(k.befreiungsCode);
        // A group with only allowances or charges starts at nettoPre 0, so an allowance alone
        // gives it a negative net and a charge a positive one.
        g.rabatt = vorzeichen * b.betrag;
        gruppen.push_back(std::move(g));
    };
    for (const Zusatz::Betrag& b : beleg.zusatz.nachlaesse) verbuche(b, 1);
    for (const Zusatz::Betrag& b : beleg.zusatz.zuschlaege) verbuche(b, -1);

    schliesseAb(gruppen);
    sortiereSteuergruppen(gruppen);
    return gruppen;
}

// ---- totals ---------------------------------------------------------------------

std::optional<ZUGFeRD::Fehler> vergleicheBetrag(std::string_view label, double host, double berechnet) {
    // Written so that a value that is not a number fails instead of passing.
    if (std::fabs(host - berechnet) <= 0.005) return std::nullopt;
    // A difference of up to half a cent passes; anything more returns the error with both amounts
    // in its text.
    return summenFehler(std::string(label) + ": FileMaker " + betragText(host) + ", berechnet " +
                        betragText(berechnet));
}

std::optional<ZUGFeRD::Fehler> passeNettoAn(Beleg& beleg, const std::vector<Steuervorgabe>& vorgaben) {
    for (const Steuervorgabe& v : vorgaben) {
        // A rate whose host net is 0 is not adjusted.
        if (v.basis == 0) continue;
        std::vector<Posten*> zeilen;
        double summe = 0;
        for (Posten& p : beleg.positionen) {
            // Lines are matched on their unrounded rate within the tolerance, while the host's
            // basis is taken as an absolute value.
            if (!gleicherSatz(p.steuersatz, v.satz)) continue;
            zeilen.push_back(&p);
            summe += p.netto;
        }
        if (zeilen.empty()) continue;
        const double basis = std::fabs(v.basis);
        const double d = runde2(basis - summe);
        if (d == 0) continue;
        // One cent per matching line is allowed, e.g. 0.0301 for three lines; the negated test
        // also fails a NaN difference.
        const double erlaubt = static_cast<double>(zeilen.size()) * 0.01 + 0.0001;
        if (!(std::fabs(d) <= erlaubt)) {
            return summenFehler("Netto bei " + betragText(v.satz) + " %: FileMaker " + betragText(basis) +
                                ", aus den Zeilen " + betragText(summe));
        }
        // The correction goes to the line with the largest absolute net, the first of equals;
        // basis 100.00 against three lines of 33.33 gives d 0.01, and the first line becomes
        // 33.34.
        Posten* groesste = zeilen.front();
        for (Posten* p : zeilen) {
            if (std::fabs(p->netto) > std::fabs(groesste->netto)) groesste = p;
        }
        groesste->netto = runde2(groesste->netto + d);
        // The unit price is derived back from the corrected net, 0 for a quantity of 0.
        groesste->einzelpreis = groesste->menge == 0 ? 0.0 : groesste->netto / groesste->menge;
    }
    // Rates are handled one after another, so a failure at one rate returns with earlier rates
    // already adjusted.
    return std::nullopt;
}

std::optional<ZUGFeRD::Fehler> pruefeSummen(Beleg& beleg, const JsonWert& summen) {
    const std::vector<SteuerGruppe> gruppen = berechneSteuergruppen(beleg);
    const std::vector<Steuervorgabe> vorgaben = steuergruppenAusJson(summen).value_or(std::vector<Steuervorgabe>{});

    for (const SteuerGruppe& g : gruppen) {
        // A group at 0 % carries no tax (BR-E-09, BR-Z-09 and the like), and
        // one correction per rate would land on every 0 % group at once: a
        // host tax there stays a difference for the totals comparison below.
        if (g.satz == 0) continue;
        const auto v = std::find_if(vorgaben.begin(), vorgaben.end(),
                                    [&](const Steuervorgabe& s) { return gleicherSatz(s.satz, g.satz); });
        if (v == vorgaben.end()) continue;
        // b is the cent difference between the host's tax for the rate and the group tax, e.g.
        // host 19.01 against 19.00 gives 0.01; beyond 0.0101 or NaN nothing is stored and the
        // difference shows up in the tax comparison below.
        const double b = runde2(std::fabs(v->steuer) - g.steuer);
        if (b == 0 || !(std::fabs(b) <= 0.0101)) continue;
        // Entries are keyed by the exact group rate; one already held for the rate is overwritten
        // instead of a second being added.
        auto paar = std::find_if(beleg.steuerAusgleich.begin(), beleg.steuerAusgleich.end(),
                                 [&](const std::pair<double, double>& a) { return a.first == g.satz; });
        if (paar != beleg.steuerAusgleich.end()) {
            paar->second = b;
        } else {
            beleg.steuerAusgleich.emplace_back(g.satz, b);
        }
    }

    double netto = 0;
    for (const SteuerGruppe& g : gruppen) netto += g.netto;
    netto = runde2(netto);
    double steuer = 0;
    // Every steuerAusgleich entry counts towards the tax total, including any the record already
    // held.
    for (const auto& a : beleg.steuerAusgleich) steuer += a.second;
    for (const SteuerGruppe& g : gruppen) steuer += g.steuer;
    steuer = runde2(steuer);
    const double brutto = runde2(netto + steuer);

    // Host totals are compared as absolute values in the order net, tax, gross, and the first
    // mismatch is returned.
    if (auto f = vergleicheBetrag("Netto", std::fabs(zahlFeld(summen, "netto")), netto)) return f;
    if (auto f = vergleicheBetrag("Steuer", std::fabs(zahlFeld(summen, "steuer")), steuer)) return f;
    return vergleicheBetrag("Brutto", std::fabs(zahlFeld(summen, "brutto")), brutto);
}

// ---- spreading allowances and charges without a rate -------------------------------

std::vector<Zusatz::Betrag> betraegeNachAnteilen(const std::vector<Eintrag>& eintraege,
                                                 const std::vector<SteuerGruppe>& gruppen, bool zuschlaege) {
    std::vector<Zusatz::Betrag> stuecke;
    // Each piece takes rate and category from its group but reason and code from the source
    // amount.
    auto stueck = [](const Zusatz::Betrag& quelle, const SteuerGruppe& g, double betrag) {
        Zusatz::Betrag s;
        s.betrag = betrag;
        s.satz = g.satz;
        s.kategorie = g.kategorie;
        s.grund = quelle.grund;
        s.code = quelle.code;
        return s;
    };
    for (const Eintrag& e : eintraege) {
        if (e.zuschlag != zuschlaege) continue;
        bool irgendeins = false;
        for (std::size_t j = 0; j < e.anteile.size() && j < gruppen.size(); ++j) {
            // Written negated so that NaN and negative shares are skipped along with those at or
            // below 0.0001.
            if (!(e.anteile[j] > NULL_TOLERANZ)) continue;
            stuecke.push_back(stueck(e.b, gruppen[j], e.anteile[j]));
            irgendeins = true;
        }
        // With no usable share the whole amount lands in the first group; with no groups the entry
        // yields nothing.
        if (!irgendeins && !gruppen.empty()) stuecke.push_back(stueck(e.b, gruppen.front(), e.b.betrag));
    }
    return stuecke;
}

std::optional<ZUGFeRD::Fehler> verteileNachlaesse(Beleg& beleg, const JsonWert& summen) {
    Zusatz& z = beleg.zusatz;
    const auto ohneSatz = [](const Zusatz::Betrag& b) { return b.ohneSatz; };
    if (std::none_of(z.nachlaesse.begin(), z.nachlaesse.end(), ohneSatz) &&
        std::none_of(z.zuschlaege.begin(), z.zuschlaege.end(), ohneSatz))
        return std::nullopt;

    // Only the line groups are spread over; groups whose net is practically zero are dropped so
    // they receive no share.
    std::vector<SteuerGruppe> gruppen = steuergruppenAusPositionen(beleg.positionen, beleg.settings.kleinunternehmer);
    gruppen.erase(std::remove_if(gruppen.begin(), gruppen.end(),
                                 [](const SteuerGruppe& g) { return std::fabs(g.nettoPre) <= NULL_TOLERANZ; }),
                  gruppen.end());
    double summe = 0;
    for (const SteuerGruppe& g : gruppen) summe += g.nettoPre;
    // A zero or cancelling line total would divide by zero below, so it is rejected as a json
    // failure.
    if (gruppen.empty() || std::fabs(summe) <= NULL_TOLERANZ) {
        return ZUGFeRD::Fehler{
            ZUGFeRD::Fehler::json,
            {"Nachlass/Zuschlag ohne Steuersatz: es gibt keine Positionen, auf die er verteilt werden kann"}};
    }
    const std::size_t n = gruppen.size();

    std::vector<Eintrag> eintraege;
    auto nimmAuf = [&](const std::vector<Zusatz::Betrag>& liste, bool zuschlag) {
        for (const Zusatz::Betrag& b : liste) {
            if (!b.ohneSatz) continue;
            Eintrag e{b, zuschlag, std::vector<double>(n)};
            double rest = 0;
            for (std::size_t j = 0; j < n; ++j) {
                // Shares follow each group's part of the line total: 10.00 over nets 200.00 and
                // 100.00 (sum 300.00) gives 6.67 and 3.33.
                e.anteile[j] = runde2(b.betrag * gruppen[j].nettoPre / summe);
                if (j > 0) rest += e.anteile[j];
            }
            // The shares must add up to the amount; the rounding rest goes to the first group.
            e.anteile[0] = runde2(b.betrag - rest);
            eintraege.push_back(std::move(e));
        }
    };
    nimmAuf(z.nachlaesse, false);
    nimmAuf(z.zuschlaege, true);

    // Where the host split the amount by a cent differently, its group nets win.
    std::vector<double> fest(n, 0.0);
    // fest holds per group the amounts that already carry a rate, signed like the shares
    // (allowances plus, charges minus); an amount matching no group by rate and category is left
    // out.
    auto bucheFest = [&](const std::vector<Zusatz::Betrag>& liste, double vorzeichen) {
        for (const Zusatz::Betrag& b : liste) {
            if (b.ohneSatz) continue;
            const std::string kategorie = kategorieFuerBetrag(beleg, b);
            for (std::size_t j = 0; j < n; ++j) {
                if (gleicherSatz(gruppen[j].satz, b.satz) && gruppen[j].kategorie == kategorie) {
                    fest[j] += vorzeichen * b.betrag;
                    break;
                }
            }
        }
    };
    bucheFest(z.nachlaesse, 1);
    bucheFest(z.zuschlaege, -1);

    const std::vector<Steuervorgabe> vorgaben = steuergruppenAusJson(summen).value_or(std::vector<Steuervorgabe>{});
    std::vector<double> w(n, 0.0);
    if (!vorgaben.empty()) {
        for (std::size_t j = 0; j < n; ++j) {
            // Only a group whose rate is unique among the groups can be set against the host's net
            // for that rate; a rate shared by two categories gets no correction.
            const auto gleiche = std::count_if(gruppen.begin(), gruppen.end(), [&](const SteuerGruppe& g) {
                return gleicherSatz(g.satz, gruppen[j].satz);
            });
            if (gleiche != 1) continue;
            const auto v = std::find_if(vorgaben.begin(), vorgaben.end(),
                                        [&](const Steuervorgabe& s) { return gleicherSatz(s.satz, gruppen[j].satz); });
            if (v == vorgaben.end() || v->basis == 0) continue;
            double verteilt = 0;
            for (const Eintrag& e : eintraege) verteilt += e.zuschlag ? -e.anteile[j] : e.anteile[j];
            // w is the computed net minus the host's net: nettoPre less the fixed amounts and the
            // signed shares, less the absolute basis.
            w[j] = runde2(gruppen[j].nettoPre - std::fabs(v->basis) - fest[j] - verteilt);
        }
    }
    if (!eintraege.empty()) {
        double wSumme = 0;
        bool klein = true;
        const double erlaubt = static_cast<double>(eintraege.size()) * 0.01 + 0.0001;
        for (double x : w) {
            wSumme += x;
            klein = klein && std::fabs(x) <= erlaubt;
        }
        // The correction applies only when the differences cancel out overall and each stays
        // within one cent per entry plus 0.0001.
        if (std::fabs(wSumme) < NULL_TOLERANZ && klein) {
            // The whole correction goes to the first entry, whose shares grow by w for an
            // allowance and shrink for a charge: nets 193.33 and 96.67 against host 193.34 and
            // 96.66 give w -0.01 and +0.01, turning shares 6.67 and 3.33 into 6.66 and 3.34.
            Eintrag& erster = eintraege.front();
            std::vector<double> neu(n);
            for (std::size_t j = 0; j < n; ++j)
                neu[j] = runde2(erster.zuschlag ? erster.anteile[j] - w[j] : erster.anteile[j] + w[j]);
            // Dropped as a whole if any share would turn negative.
            if (std::all_of(neu.begin(), neu.end(), [](double x) { return x >= 0; })) erster.anteile = std::move(neu);
        }
    }

    // Amounts with a rate stay first in their old order; the spread pieces follow in entry and
    // group order.
    auto neueListe = [&](const std::vector<Zusatz::Betrag>& alt, bool zuschlaege) {
        std::vector<Zusatz::Betrag> liste;
        for (const Zusatz::Betrag& b : alt)
            if (!b.ohneSatz) liste.push_back(b);
        for (Zusatz::Betrag& s : betraegeNachAnteilen(eintraege, gruppen, zuschlaege)) liste.push_back(std::move(s));
        return liste;
    };
    z.nachlaesse = neueListe(z.nachlaesse, false);
    z.zuschlaege = neueListe(z.zuschlaege, true);
    return std::nullopt;
}

}  // namespace velk
