/*
 * Checks invoice data before it is written and returns German finding texts, one string for each
 * problem found. An empty vector means nothing was found. Four entry points each build their own
 * vector from the data passed in, and none relies on another having run. They cover required
 * master data, the EN 16931 cross-field rules, the format and code lists of single values, and the
 * extra XRechnung rules. Code-list lookups use binary search over sorted arrays, and compile-time
 * assertions enforce that order. The MVPruefung namespace checks single fields (IBAN, VAT
 * identifier, country, currency) and returns either a reason text or nullopt; pruefeAngaben
 * prefixes each reason with a field label.
 */
#include "pruefung.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "beleg.h"
#include "cii.h"
#include "texte.h"
#include "unicode.h"
#include "zahlen.h"

#include "codelisten.inc"
#if defined(VELK_MACOS)
#include "mac_texte.h"
#endif

namespace velk {

namespace {

namespace cl = codelisten;

// Blank: nothing left after removing white space, line breaks included.
bool leer(std::string_view text) { return ohneWeissraum(text).empty(); }
// An absent optional counts the same as a blank text, so callers need not tell the two cases
// apart.
bool fehltOderLeer(const std::optional<std::string>& text) { return !text || leer(*text); }

std::string zahlText(std::int64_t n) { return ganzzahlText(n); }

// Counts characters, not bytes. naechstesZeichen decodes the character at pos and moves pos past
// it, so a multi-byte character counts once.
std::size_t codepunkte(std::string_view text) {
    std::size_t n = 0, pos = 0;
    while (pos < text.size()) {
        naechstesZeichen(text, pos);
        ++n;
    }
    return n;
}

// Binary search, so the list must be sorted. The static_asserts below enforce that at compile time
// for every code list used here.
template <std::size_t N>
bool inListe(const std::array<std::string_view, N>& l, std::string_view code) {
    return std::binary_search(l.begin(), l.end(), code);
}

// Strict less-than between neighbours proves ascending order and the absence of duplicates in one
// pass. An array of zero or one entries passes.
template <std::size_t N>
constexpr bool sortiertUndEinmalig(const std::array<std::string_view, N>& l) {
    for (std::size_t i = 1; i < N; ++i)
        if (!(l[i - 1] < l[i])) return false;
    return true;
}
// A code list edited out of order stops the build here, instead of making binary_search silently
// miss entries at run time.
static_assert(sortiertUndEinmalig(cl::steuerpunkt) && sortiertUndEinmalig(cl::untdid1153) &&
              sortiertUndEinmalig(cl::untdid4451) && sortiertUndEinmalig(cl::uncl5189) &&
              sortiertUndEinmalig(cl::uncl7161) && sortiertUndEinmalig(cl::iso6523) &&
              sortiertUndEinmalig(cl::untdid7143) && sortiertUndEinmalig(cl::iso4217) &&
              sortiertUndEinmalig(cl::untdid4461) && sortiertUndEinmalig(cl::laender) &&
              sortiertUndEinmalig(cl::eas) && sortiertUndEinmalig(cl::rec20) && sortiertUndEinmalig(cl::vatex));

// VAT category codes (UNCL 5305) that an invoice may carry. The lines accept
// fewer at reading; document allowances and charges keep their category as
// written and are held to the whole list here.
constexpr std::array<std::string_view, 10> steuerkategorien = {"AE", "B", "E", "G", "K", "L", "M", "O", "S", "Z"};
static_assert(sortiertUndEinmalig(steuerkategorien));

// The category of a document allowance or charge, named by its reason where it has one.
void pruefeKategorie(std::vector<std::string>& befunde, const Zusatz::Betrag& b, std::string_view art,
                     std::string_view bt) {
    // A reason, when present, is quoted into the label so that several allowances or charges can
    // be told apart. An empty reason adds nothing.
    const std::string name = b.grund.empty() ? std::string() : " „" + b.grund + "“";
    // An empty category passes, because pruefeCodeliste skips empty codes.
    pruefeCodeliste(befunde, b.kategorie, steuerkategorien, "Kategorie des " + std::string(art) + name + " (" +
                    std::string(bt) + ")", "UNCL 5305");
}

// A stored date as eight digits, year first, so that texts compare like dates;
// empty when it is no valid date, which then counts as the earliest.
std::string datumsSchluessel(std::string_view datum) {
    // isoDatum gives the date with hyphens, or an empty text. Dropping the hyphens from a
    // YYYY-MM-DD text leaves YYYYMMDD, whose text order equals date order.
    std::string s = isoDatum(datum);
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

bool endetVorBeginn(const Datum& beginn, const Datum& ende) {
    // True only when both dates are set and the end key sorts below the start key. An end that is
    // no valid date gives an empty key; that key sorts below any valid start and is reported. An
    // invalid start is never reported.
    return beginn && ende && datumsSchluessel(*ende) < datumsSchluessel(*beginn);
}

// A reason counts as given when either the text or the code is filled.
bool ohneGrund(const Zusatz::Betrag& b) { return b.grund.empty() && b.code.empty(); }

bool irgendeinOhneGrund(const std::vector<Zusatz::Betrag>& liste) {
    return std::any_of(liste.begin(), liste.end(), ohneGrund);
}

// The exempt and special categories, which allow no other rate than 0.
bool verlangtNullSatz(std::string_view kategorie) {
    return kategorie == "AE" || kategorie == "E" || kategorie == "K" || kategorie == "G" || kategorie == "O";
}

// This is the standard Base64 alphabet. '=' is left out because istBase64 handles padding
// separately.
bool istBase64Zeichen(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Only upper-case letters and digits pass, so a lower-case unit fails the form test in
// pruefeAngaben.
bool istUneceZeichen(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// Maps a message id to its display text. On macOS the text comes from the platform table;
// elsewhere it comes from the fixed German texts below.
std::string meldungstext(int id) {
#if defined(VELK_MACOS)
    // The macOS library looks its texts up in its message-text table.
    return mac::macTexte().textFuerId(id);
#else
    switch (id) {
        case Meldung::firmenname: return "Meine Firma: Firmenname";
        case Meldung::iban: return "Meine Firma: IBAN";
        case Meldung::steuerkennung: return "Meine Firma: USt. Ident. Nr. oder Steuernummer";
        case Meldung::ustIdInnergemeinschaftlich:
            return "Meine Firma: USt. Ident. Nr. (innergemeinschaftliche Lieferung)";
        case Meldung::ustIdAusfuhr: return "Meine Firma: USt. Ident. Nr. (steuerfreie Ausfuhrlieferung)";
        case Meldung::kaeuferName: return "Käufer: Name";
        case Meldung::kaeuferUstId: return "Käufer: USt-IdNr.";
        case Meldung::nummer: return "Rechnung: Nummer";
        case Meldung::datum: return "Rechnung: Datum";
        case Meldung::keinePositionen: return "Rechnung: keine Positionen";
        case Meldung::leistungsdatumInnergemeinschaftlich: return "Innergemeinschaftliche Lieferung: Leistungsdatum";
        case Meldung::drittlandGemischt:
            return "Nicht steuerbare Leistungen (Drittland) nicht mit anderen Positionen mischen – bitte getrennt "
                   "abrechnen";
        // An unknown id still yields a visible text: '#' followed by the number, e.g. '#42'.
        default: return "#" + zahlText(id);
    }
#endif
}

// ---- completeness ------------------------------------------------------------------

std::vector<std::string> pruefePflichtangaben(const Rechnungskopf& rechnung, const std::vector<Posten>& positionen,
                                              const Kaeufer& kaeufer, const Verkaeufer& verkaeufer,
                                              std::int32_t zahlungsart) {
    // Findings are collected in check order, and each melde call adds the text for one message id.
    std::vector<std::string> befunde;
    const auto melde = [&befunde](int id) { befunde.push_back(meldungstext(id)); };

    if (leer(verkaeufer.name)) melde(Meldung::firmenname);
    if (leer(verkaeufer.steuerId)) melde(Meldung::steuerkennung);
    // Payment codes 30 and 58 need the seller's IBAN; pruefeXRechnung treats these same codes as
    // transfers. Other payment codes do not need it here.
    if ((zahlungsart == 30 || zahlungsart == 58) && leer(verkaeufer.iban)) melde(Meldung::iban);
    // A buyer with a contact person but no name is accepted.
    if (leer(kaeufer.name) && fehltOderLeer(kaeufer.ansprechpartner)) melde(Meldung::kaeuferName);
    // Zero and negative invoice numbers both count as missing.
    if (rechnung.nummer <= 0) melde(Meldung::nummer);
    if (fehltOderLeer(rechnung.datum)) melde(Meldung::datum);
    // Without positions, the category checks below have nothing to look at, so the function
    // returns early with the findings gathered so far.
    if (positionen.empty()) {
        melde(Meldung::keinePositionen);
        return befunde;
    }

    // hat tells whether any position carries exactly category k. A position without a category
    // never matches.
    const auto hat = [&positionen](std::string_view k) {
        return std::any_of(positionen.begin(), positionen.end(), [k](const Posten& p) { return p.kategorie == k; });
    };
    const bool innergemeinschaftlich = hat("K");
    const bool umkehr = hat("AE");
    const bool ausfuhr = hat("G");
    const bool drittland = hat("O");
    // True for every position whose category is not exactly O, including a position with no
    // category at all, because an empty optional never equals one holding O.
    const bool anderes = std::any_of(positionen.begin(), positionen.end(),
                                     [](const Posten& p) { return p.kategorie != std::optional<std::string>("O"); });
    const bool klein = verkaeufer.kleinunternehmer;
    // This is the kind code that steuerIdArt returns for the seller's tax identifier. Only the
    // values 1 and 0 are tested below.
    const int art = steuerIdArt(verkaeufer.steuerId);

    // K positions combined with kind 1 are reported.
    if (innergemeinschaftlich && art == 1) melde(Meldung::ustIdInnergemeinschaftlich);
    if (innergemeinschaftlich && fehltOderLeer(rechnung.leistungsdatum))
        melde(Meldung::leistungsdatumInnergemeinschaftlich);
    // Both K and AE positions need the buyer's VAT ID.
    if ((innergemeinschaftlich || umkehr) && leer(kaeufer.ustId)) melde(Meldung::kaeuferUstId);
    // G positions are reported with any kind other than 0, unless the seller is a small business.
    if (!klein && ausfuhr && art != 0) melde(Meldung::ustIdAusfuhr);
    // O positions mixed with any other position (see anderes) are reported, unless the seller is a
    // small business.
    if (!klein && drittland && anderes) melde(Meldung::drittlandGemischt);
    return befunde;
}

// ---- EN 16931 rules ------------------------------------------------------------------

std::vector<std::string> pruefeRegeln(const Beleg& beleg) {
    // Checks cross-field rules only; the format of single values is left to pruefeAngaben.
    const Zusatz& z = beleg.zusatz;
    std::vector<std::string> befunde;
    // wenn adds its fixed text only when the condition holds, so findings appear in the order of
    // the calls.
    const auto wenn = [&befunde](bool bedingung, const char* text) {
        if (bedingung) befunde.emplace_back(text);
    };

    wenn(!z.steuerwaehrung.empty() && !z.steuerInSteuerwaehrung,
         "Steuer in Steuerwährung (BT-111) fehlt zur Steuerwährung (BR-53)");
    // Both being present is reported; neither being present is accepted here.
    wenn(z.steuerpunktdatum && !z.steuerpunktCode.empty(),
         "Steuerpunktdatum (BT-7) und Steuerpunkt-Code (BT-8) schließen sich aus (BR-CO-3)");
    // Code 59 is the direct-debit case, which requires both a mandate reference and a buyer IBAN.
    wenn(z.zahlungsart == 59 && z.mandat.empty(), "Mandatsreferenz (BT-89) fehlt bei Lastschrift");
    wenn(z.zahlungsart == 59 && z.kaeuferIban.empty(), "IBAN des Käufers (BT-91) fehlt bei Lastschrift");
    wenn(irgendeinOhneGrund(z.nachlaesse), "Nachlass ohne Grund (BT-97/98, BR-33)");
    wenn(irgendeinOhneGrund(z.zuschlaege), "Zuschlag ohne Grund (BT-104/105, BR-38)");
    // The representative's fields are checked only when a representative exists at all.
    if (const auto& sv = z.steuervertreter) {
        wenn(sv->name.empty(), "Name des Steuervertreters (BT-62) fehlt (BR-18)");
        wenn(sv->ustId.empty(), "USt-IdNr. des Steuervertreters (BT-63) fehlt (BR-56)");
        wenn(sv->land.empty(), "Land des Steuervertreters (BT-69) fehlt (BR-20)");
    }
    if (const auto& ze = z.zahlungsempfaenger) {
        // The payee's name is required only when an identifier or a register number is given.
        wenn(ze->name.empty() && (!ze->kennung.empty() || !ze->registernummer.empty()),
             "Name des Zahlungsempfängers (BT-59) fehlt (BR-17)");
    }

    for (std::size_t i = 0; i < z.zeilen.size(); ++i) {
        const Zusatz::Zeile& zeile = z.zeilen[i];
        // Positions are numbered from 1 for the user, so index 0 reads 'Position 1: '.
        const std::string position = "Position " + zahlText(static_cast<std::int64_t>(i + 1)) + ": ";
        if (irgendeinOhneGrund(zeile.nachlaesse))
            befunde.push_back(position + "Nachlass ohne Grund (BT-139/140, BR-42)");
        if (irgendeinOhneGrund(zeile.zuschlaege))
            befunde.push_back(position + "Zuschlag ohne Grund (BT-144/145, BR-44)");
        if (endetVorBeginn(zeile.von, zeile.bis)) befunde.push_back(position + "Zeitraum endet vor dem Beginn (BR-30)");
        // Several classifications are written each with its own scheme, so each needs one.
        const bool klassifikationOhneSchema =
            (!zeile.klassifikation.empty() && zeile.klassifikationSchema.empty()) ||
            std::any_of(zeile.klassifikationen.begin(), zeile.klassifikationen.end(),
                        [](const Zusatz::Klassifikation& k) { return k.schema.empty(); });
        if (klassifikationOhneSchema)
            befunde.push_back(position + "Warenklassifikation (BT-158) ohne Schema (BT-158-1, BR-65)");
    }

    // The period start comes from the extra data when set, otherwise from the invoice's delivery
    // date. The end always comes from leistungsdatumBis.
    const Datum& beginn = z.leistungsdatumVon ? z.leistungsdatumVon : beleg.rechnung.leistungsdatum;
    wenn(endetVorBeginn(beginn, beleg.rechnung.leistungsdatumBis), "Leistungszeitraum endet vor dem Beginn (BR-29)");
    return befunde;
}

// ---- fields and code lists ---------------------------------------------------------------

void pruefeCodeliste(std::vector<std::string>& befunde, std::string_view code, std::span<const std::string_view> liste,
                     std::string_view label, std::string_view listenName) {
    // An empty code passes, so optional fields need no guard at the call site. liste must be
    // sorted for binary_search. A code outside the list adds one finding of the form "label:
    // „code“ nicht in der Codeliste name".
    if (code.empty() || std::binary_search(liste.begin(), liste.end(), code)) return;
    befunde.push_back(std::string(label) + ": „" + std::string(code) + "“ nicht in der Codeliste " +
                      std::string(listenName));
}

bool istBase64(std::string_view text) {
    // Trailing '=' signs are split off as padding. rest is the text before them, and it is empty
    // when the text is empty or consists only of padding.
    const std::size_t ende = text.find_last_not_of('=');
    const std::string_view rest = ende == std::string_view::npos ? std::string_view() : text.substr(0, ende + 1);
    const std::size_t gleich = text.size() - rest.size();
    // Any '=' left inside rest is outside the alphabet and fails here.
    if (!std::all_of(rest.begin(), rest.end(), istBase64Zeichen)) return false;
    // Four characters form one group, so a remainder of 1 can never be valid, while 2 or 3 need 2
    // or 1 padding signs. E.g. "QUI=": rest has 3 characters, r = 3, one '=' is needed and
    // present, so true. "QQ" has r = 2 and no padding, so false.
    const std::size_t r = rest.size() % 4;
    if (r == 0) return true;
    if (r == 1) return false;
    return gleich >= 4 - r;
}

// Checks the format and code lists of single values. Seller and buyer master data come in as JSON;
// everything else comes from the Beleg.
std::vector<std::string> pruefeAngaben(const Beleg& beleg, const JsonWert& verkaeufer, const JsonWert& kaeufer) {
    const Zusatz& z = beleg.zusatz;
    std::vector<std::string> befunde;
    // The MVPruefung checkers return nullopt both for blank input and for valid values, so only a
    // real reason becomes a finding, prefixed with its field label.
    const auto mitGrund = [&befunde](std::string_view label, const std::optional<std::string>& grund) {
        if (grund) befunde.push_back(std::string(label) + ": " + *grund);
    };

    mitGrund("IBAN des Verkäufers (BT-84)", MVPruefung::iban(textFeld(verkaeufer, "iban")));
    mitGrund("IBAN des Käufers (BT-91)", MVPruefung::iban(z.kaeuferIban));
    mitGrund("USt-IdNr. des Verkäufers (BT-31)", MVPruefung::ustId(textFeld(verkaeufer, "ustId")));
    mitGrund("USt-IdNr. des Käufers (BT-48)", MVPruefung::ustId(textFeld(kaeufer, "ustId")));
    if (z.steuervertreter)
        mitGrund("USt-IdNr. des Steuervertreters (BT-63)", MVPruefung::ustId(z.steuervertreter->ustId));

    if (beleg.rechnung.faellig && beleg.rechnung.datum) {
        // Both dates must yield a valid key. Unlike in endetVorBeginn, an invalid date here makes
        // the comparison be skipped rather than count as earliest.
        const std::string faellig = datumsSchluessel(*beleg.rechnung.faellig);
        const std::string datum = datumsSchluessel(*beleg.rechnung.datum);
        if (!faellig.empty() && !datum.empty() && faellig < datum)
            befunde.emplace_back("Fälligkeit (BT-9) liegt vor dem Rechnungsdatum (BT-2)");
    }

    mitGrund("Land des Verkäufers (BT-40)", MVPruefung::land(textFeld(verkaeufer, "land")));
    mitGrund("Land des Käufers (BT-55)", MVPruefung::land(textFeld(kaeufer, "land")));
    if (z.lieferung) mitGrund("Land der Lieferanschrift (BT-80)", MVPruefung::land(z.lieferung->land));
    if (z.steuervertreter) mitGrund("Land des Steuervertreters (BT-69)", MVPruefung::land(z.steuervertreter->land));

    mitGrund("Währung (BT-5)", MVPruefung::waehrung(beleg.rechnung.waehrung));
    // An empty tax currency is skipped. A given one must match an ISO code exactly, with no name
    // lookup as done in waehrung.
    if (!z.steuerwaehrung.empty() && !inListe(cl::iso4217, z.steuerwaehrung))
        befunde.push_back("Steuerwährung (BT-6): „" + z.steuerwaehrung + "“ ist kein ISO-Währungscode");
    // The payment code is looked up as its decimal text, so code 0 is searched as "0" and the list
    // holds the codes as strings.
    if (const std::string art = zahlText(z.zahlungsart); !inListe(cl::untdid4461, art))
        befunde.push_back("Zahlungsart (BT-81): Code " + art + " gibt es nicht (UNTDID 4461)");
    // Counted in characters, not bytes, so a non-ASCII character counts once toward the limit of
    // 10.
    if (codepunkte(z.kartennummer) > 10)
        befunde.emplace_back("Kartennummer (BT-87): höchstens 10 Zeichen, nur die letzten Ziffern angeben (BR-51)");

    pruefeCodeliste(befunde, z.steuerpunktCode, cl::steuerpunkt, "Steuerpunkt-Code (BT-8)", "UNTDID 2475 (5, 29, 72)");
    // The scheme of the object identifier matters only when an identifier is given.
    if (!z.objektkennung.empty())
        pruefeCodeliste(befunde, z.objektkennungSchema, cl::untdid1153, "Schema der Objektkennung (BT-18-1)",
                        "UNTDID 1153");
    for (const Zusatz::Hinweis& h : z.hinweise)
        pruefeCodeliste(befunde, h.code, cl::untdid4451, "Code des Hinweises (BT-21)", "UNTDID 4451");

    // Further identifiers and an electronic address reach the XML only for
    // seller and buyer (adresse names the address scheme there), so only
    // theirs are held to the lists.
    const auto partei = [&](const Zusatz::Partei& p, std::string_view wort, std::string_view adresse) {
        const std::string klammer = " (" + std::string(wort) + ")";
        if (!p.kennung.empty())
            pruefeCodeliste(befunde, p.kennungSchema, cl::iso6523, "Schema der Kennung" + klammer, "ISO 6523 ICD");
        if (!adresse.empty())
            for (const Zusatz::Kennung& k : p.weitereKennungen)
                pruefeCodeliste(befunde, k.schema, cl::iso6523, "Schema der Kennung" + klammer, "ISO 6523 ICD");
        if (!p.registernummer.empty())
            pruefeCodeliste(befunde, p.registerSchema, cl::iso6523, "Schema der Registernummer" + klammer,
                            "ISO 6523 ICD");
        // An electronic address that is blank after removing white space requires no scheme.
        if (!adresse.empty() && !leer(p.elektronischeAdresse))
            pruefeCodeliste(befunde, p.elektronischeAdresseSchema, cl::eas, adresse, "EAS");
    };
    partei(z.verkaeufer, "Verkäufer", "Schema der elektronischen Adresse des Verkäufers (BT-34-1)");
    partei(z.kaeufer, "Käufer", "Schema der elektronischen Adresse des Käufers (BT-49-1)");
    if (z.lieferung) partei(*z.lieferung, "Lieferung", {});
    if (z.zahlungsempfaenger) partei(*z.zahlungsempfaenger, "Zahlungsempfänger", {});

    for (const Zusatz::Betrag& b : z.nachlaesse) {
        pruefeCodeliste(befunde, b.code, cl::uncl5189, "Code des Nachlasses (BT-98)", "UNCL 5189");
        pruefeKategorie(befunde, b, "Nachlasses", "BT-95");
    }

    // Each code yields at most one finding. A code without the VATEX- prefix is reported as such
    // and is not looked up in the list as well.
    for (const auto& [kategorie, code] : z.befreiungsCodes) {
        const std::string label = "Befreiungsgrund-Code (BT-121) der Kategorie " + kategorie;
        // rfind starting at position 0 can only match at the start, so this tests for the prefix.
        if (code.rfind("VATEX-", 0) != 0) {
            befunde.push_back(label + ": „" + code + "“ ist kein VATEX-Code");
        } else {
            pruefeCodeliste(befunde, code, cl::vatex, label, "VATEX");
        }
    }

    // MIME types are compared exactly, so a type in different case or with parameters is refused.
    static constexpr std::string_view erlaubteArten[] = {
        "application/pdf",
        "image/png",
        "image/jpeg",
        "text/csv",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.oasis.opendocument.spreadsheet",
    };
    for (const Zusatz::Anhang& a : z.anhaenge) {
        // An attachment given only by its address carries nothing to test.
        if (a.daten.empty()) continue;
        const std::string anhang = "Anhang „" + a.kennung + "“: ";
        if (std::find(std::begin(erlaubteArten), std::end(erlaubteArten), a.mime) == std::end(erlaubteArten))
            befunde.push_back(anhang + "Dateiart „" + a.mime + "“ nicht erlaubt (PDF, PNG, JPEG, CSV, XLSX, ODS)");
        if (a.dateiname.empty()) befunde.push_back(anhang + "Dateiname fehlt (BT-125-2)");
        if (!istBase64(a.daten)) befunde.push_back(anhang + "daten ist kein Base64");
    }

    for (const Zusatz::Betrag& b : z.zuschlaege) {
        pruefeCodeliste(befunde, b.code, cl::uncl7161, "Code des Zuschlags (BT-105)", "UNCL 7161");
        pruefeKategorie(befunde, b, "Zuschlags", "BT-102");
    }

    // Small businesses skip the zero-rate test for every position, allowance and charge.
    if (!beleg.settings.kleinunternehmer) {
        const auto nullSatz = [](std::string_view kategorie, double satz) {
            return "Kategorie " + std::string(kategorie) + " verlangt Steuersatz 0 (angegeben " + betragText(satz) +
                   " %)";
        };
        for (std::size_t i = 0; i < beleg.positionen.size(); ++i) {
            const Posten& p = beleg.positionen[i];
            // A position without a category is skipped. With AE, E, K, G or O, any rate other than
            // 0 is reported, e.g. category E at 19 gives 'Position 1: Kategorie E verlangt
            // Steuersatz 0 (angegeben …)', with the rate formatted by betragText.
            if (p.kategorie && verlangtNullSatz(*p.kategorie) && p.steuersatz != 0)
                befunde.push_back("Position " + zahlText(static_cast<std::int64_t>(i + 1)) + ": " +
                                  nullSatz(*p.kategorie, p.steuersatz));
        }
        for (const Zusatz::Betrag& b : z.nachlaesse) {
            if (verlangtNullSatz(b.kategorie) && b.satz != 0)
                befunde.push_back("Nachlass: " + nullSatz(b.kategorie, b.satz));
        }
        for (const Zusatz::Betrag& b : z.zuschlaege) {
            if (verlangtNullSatz(b.kategorie) && b.satz != 0)
                befunde.push_back("Zuschlag: " + nullSatz(b.kategorie, b.satz));
        }
    }

    for (std::size_t i = 0; i < z.zeilen.size(); ++i) {
        const Zusatz::Zeile& zeile = z.zeilen[i];
        const std::string position = "Position " + zahlText(static_cast<std::int64_t>(i + 1));
        if (!zeile.ursprungsland.empty() && !inListe(cl::laender, zeile.ursprungsland))
            befunde.push_back(position + ": Ursprungsland (BT-159) „" + zeile.ursprungsland +
                              "“ ist kein ISO-Ländercode");
        if (!zeile.objektkennung.empty())
            pruefeCodeliste(befunde, zeile.objektkennungSchema, cl::untdid1153,
                            position + ": Schema der Objektkennung (BT-128-1)", "UNTDID 1153");
        if (!zeile.gtin.empty())
            pruefeCodeliste(befunde, zeile.gtinSchema, cl::iso6523, position + ": Schema der GTIN (BT-157-1)",
                            "ISO 6523 ICD");
        // A unit text becomes a listed code in the writer; a code given as
        // such is written as it stands. Every listed code has the form, so a
        // code of another form gets only the finding that names the form.
        const std::string& einheit = zeile.einheitCode;
        // A code of two or three upper-case letters or digits goes on to the list lookup. An empty
        // code also reaches the else branch and passes there, because pruefeCodeliste skips empty
        // codes.
        if (!einheit.empty() && !((einheit.size() == 2 || einheit.size() == 3) &&
                                  std::all_of(einheit.begin(), einheit.end(), istUneceZeichen))) {
            befunde.push_back(position + ": Einheit-Code (BT-130) „" + einheit + "“ ist kein UN/ECE-Code");
        } else {
            pruefeCodeliste(befunde, einheit, cl::rec20, position + ": Einheit-Code (BT-130)", "UN/ECE Rec 20/21");
        }
        // An empty price text is not checked. A filled text that zahlAusText cannot read yields
        // the finding.
        if (!zeile.nettopreisText.empty() && !zahlAusText(zeile.nettopreisText))
            befunde.push_back(position + ": Nettopreis (BT-146) „" + zeile.nettopreisText + "“ ist keine Zahl");
        for (const Zusatz::Betrag& b : zeile.nachlaesse)
            pruefeCodeliste(befunde, b.code, cl::uncl5189, position + ": Code des Nachlasses (BT-140)", "UNCL 5189");
        for (const Zusatz::Betrag& b : zeile.zuschlaege)
            pruefeCodeliste(befunde, b.code, cl::uncl7161, position + ": Code des Zuschlags (BT-145)", "UNCL 7161");
        // The single classification and every entry of the list are held to the same UNTDID 7143
        // list.
        if (!zeile.klassifikation.empty())
            pruefeCodeliste(befunde, zeile.klassifikationSchema, cl::untdid7143,
                            position + ": Schema der Warenklassifikation (BT-158-1)", "UNTDID 7143");
        for (const Zusatz::Klassifikation& k : zeile.klassifikationen)
            pruefeCodeliste(befunde, k.schema, cl::untdid7143, position + ": Schema der Warenklassifikation (BT-158-1)",
                            "UNTDID 7143");
    }
    return befunde;
}

// ---- XRechnung -------------------------------------------------------------------------

std::vector<std::string> pruefeXRechnung(const Beleg& beleg) {
    const Zusatz& z = beleg.zusatz;
    const Verkaeufer& v = beleg.settings;
    const Kaeufer& k = beleg.kaeufer;
    std::vector<std::string> befunde;
    // Every finding made here is prefixed with 'XRechnung: '.
    const auto wenn = [&befunde](bool bedingung, std::string text) {
        if (bedingung) befunde.push_back("XRechnung: " + std::move(text));
    };

    // The same buyer reference the writer writes.
    std::string_view referenz = z.kaeuferreferenz;
    // Falls back to the buyer's VAT ID and then to the customer number, each passed through
    // ohneLeerraum; the first non-empty one is used.
    if (referenz.empty()) referenz = ohneLeerraum(k.ustId);
    if (referenz.empty()) referenz = ohneLeerraum(k.kundennummer);
    wenn(leer(referenz), "Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15)");

    wenn(leer(v.ort), "Ort des Verkäufers (BT-37, BR-DE-3)");
    wenn(leer(v.plz), "PLZ des Verkäufers (BT-38, BR-DE-4)");
    // Digits are counted over the untrimmed text, so '+49 (0)' has three and passes. Two digits or
    // fewer are reported, but only when the field is not blank.
    const auto ziffern = std::count_if(v.telefon.begin(), v.telefon.end(), [](char c) { return c >= '0' && c <= '9'; });
    wenn(leer(v.telefon), "Telefon des Verkäufers (BT-42, BR-DE-6)");
    wenn(!leer(v.telefon) && ziffern <= 2, "Telefon des Verkäufers mit mindestens drei Ziffern (BT-42, BR-DE-27)");
    // The address is trimmed before both tests, so surrounding blanks do not make it invalid.
    const std::string_view email = ohneWeissraum(v.email);
    wenn(email.empty(), "E-Mail des Verkäufers (BT-43, BR-DE-7)");
    wenn(!email.empty() && !istEmail(email), "E-Mail des Verkäufers „" + std::string(email) +
                                                 "“ ist keine gültige Adresse (BT-43, BR-DE-28)");
    wenn(leer(k.ort), "Ort des Käufers (BT-52, BR-DE-8)");
    wenn(leer(k.plz), "PLZ des Käufers (BT-53, BR-DE-9)");
    // The writer puts the buyer's own electronic address (a Leitweg-ID, say)
    // into BT-49 and falls back on the e-mail, so either one meets the rule.
    wenn(leer(k.email) && leer(z.kaeufer.elektronischeAdresse),
         "E-Mail des Käufers als elektronische Adresse (BT-49, PEPPOL-EN16931-R010)");

    if (const auto& l = z.lieferung) {
        // Ort and PLZ are required only when some address field is filled. A delivery with only a
        // name or identifier asks for neither.
        const bool adresse = !l->strasse.empty() || !l->zeile2.empty() || !l->zeile3.empty() || !l->plz.empty() ||
                             !l->ort.empty() || !l->land.empty() || !l->region.empty();
        wenn(adresse && leer(l->ort), "Ort der Lieferanschrift (BT-77, BR-DE-10)");
        wenn(adresse && leer(l->plz), "PLZ der Lieferanschrift (BT-78, BR-DE-11)");
    }

    // Codes 48, 54 and 55 count as card payment.
    const bool karte = z.zahlungsart == 48 || z.zahlungsart == 54 || z.zahlungsart == 55;
    wenn(karte && z.kartennummer.empty(),
         "Kartennummer (nur die letzten Ziffern) bei Kartenzahlung (BT-87, BR-DE-24)");
    wenn(z.zahlungsart == 59 && z.glaeubigerId.empty(), "Gläubiger-ID bei Lastschrift (BT-90, BR-DE-30)");

    // The writer puts down whatever card or direct-debit data it is given, so
    // data of another payment means would reach the XML beside the one named.
    const bool ueberweisung = z.zahlungsart == 30 || z.zahlungsart == 58;
    const bool lastschrift = z.zahlungsart == 59;
    // art stays null for any other payment code, and fremd then reports nothing. regel is read
    // only when art is set.
    const char* art = ueberweisung ? "Überweisung" : lastschrift ? "Lastschrift" : karte ? "Kartenzahlung" : nullptr;
    const char* regel = ueberweisung ? "BR-DE-23-b" : lastschrift ? "BR-DE-25-b" : "BR-DE-24-b";
    // Reports a value that is filled although it does not belong to the named payment means. E.g.
    // code 30 with a card number gives 'XRechnung: Kartennummer bei Überweisung (Zahlungsart 30)
    // nicht erlaubt (BT-87, BR-DE-23-b)'.
    const auto fremd = [&](bool gehoertNicht, const std::string& wert, const char* angabe, const char* bt) {
        if (art && gehoertNicht && !wert.empty())
            befunde.push_back("XRechnung: " + std::string(angabe) + " bei " + art + " (Zahlungsart " +
                              zahlText(z.zahlungsart) + ") nicht erlaubt (" + bt + ", " + regel + ")");
    };
    fremd(!karte, z.kartennummer, "Kartennummer", "BT-87");
    fremd(!lastschrift, z.mandat, "Mandatsreferenz", "BT-89");
    fremd(!lastschrift, z.glaeubigerId, "Gläubiger-ID", "BT-90");
    fremd(!lastschrift, z.kaeuferIban, "IBAN des Käufers", "BT-91");

    // The comparison is against the code that waehrungCode derives from the invoice currency text,
    // so a currency name mapping to the same code also counts as equal.
    wenn(!z.steuerwaehrung.empty() && z.steuerwaehrung == waehrungCode(beleg.rechnung.waehrung),
         "Steuerwährung (BT-6) nur angeben, wenn sie von der Rechnungswährung abweicht (PEPPOL-EN16931-R005)");
    return befunde;
}

}  // namespace velk

// ===========================================================================
// IBAN, VAT identifier, country and currency

namespace velk::MVPruefung {

namespace {

// These tests are ASCII-only and do not depend on the locale.
bool istAsciiGross(char c) { return c >= 'A' && c <= 'Z'; }
bool istAsciiZiffer(char c) { return c >= '0' && c <= '9'; }

// to_chars writes no terminator, so the string is built from the buffer up to ergebnis.ptr. 24
// bytes hold the at most 20 digits of a 64-bit value.
std::string dezimal(std::size_t n) {
    char puffer[24];
    const auto ergebnis = std::to_chars(puffer, puffer + sizeof puffer, n);
    return std::string(puffer, ergebnis.ptr);
}

// Users copy identifiers out of letters and web pages, with blanks, line
// breaks or no-break spaces inside, so those go wherever they are.
std::string verdichtet(std::string_view text, std::string_view auchWeg) {
    // Each character is decoded. White space and ASCII characters named in auchWeg are dropped,
    // and every other character is appended through haengeGrossAn.
    std::string rest;
    rest.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = naechstesZeichen(text, pos);
        if (istWeissraum(c)) continue;
        // Only ASCII characters can be removed through auchWeg, because it is searched byte by
        // byte.
        if (c < 0x80 && auchWeg.find(static_cast<char>(c)) != std::string_view::npos) continue;
        haengeGrossAn(rest, c);
    }
    return rest;
}

// ---------------------------------------------------------------------------
// IBAN

struct IbanLaenge {
    std::string_view land;
    std::size_t laenge;
};

// Fixed IBAN lengths per country. The table is searched linearly, so its order does not matter.
// Countries not listed only get the general 15 to 34 range in iban.
constexpr IbanLaenge ibanLaengen[] = {
    {"AD", 24}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24}, {"DE", 22},
    {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23},
    {"GL", 18}, {"GR", 27}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21},
    {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MT", 31}, {"NL", 18}, {"NO", 15}, {"PL", 28},
    {"PT", 25}, {"RO", 24}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"VA", 22},
};
// Fails the build whenever the entry count changes without this assertion being updated along with
// it.
static_assert(std::size(ibanLaengen) == 39);

// ISO 13616: the country code and check digits move to the end; the
// remainder is taken character by character so that no length can overflow.
bool ibanPruefsummeStimmt(std::string_view iban) {
    // A digit adds one decimal place and a letter two (A = 10 … Z = 35). r is reduced mod 97 after
    // every step, so it stays below 97 and r * 100 + 35 stays far inside unsigned.
    unsigned r = 0;
    auto schritt = [&r](char c) {
        if (istAsciiZiffer(c)) {
            r = (r * 10 + static_cast<unsigned>(c - '0')) % 97;
        } else {
            r = (r * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
        }
    };
    // Expects at least four characters, all upper-case letters or digits; iban checks both before
    // calling.
    for (char c : iban.substr(4)) schritt(c);
    for (char c : iban.substr(0, 4)) schritt(c);
    // A valid IBAN leaves a remainder of 1.
    return r == 1;
}

// ---------------------------------------------------------------------------
// VAT identifier

// After the country code: "a" a letter, "d" a digit, "p" a letter or "+" or
// "*", "x" a letter or digit; any other character stands for itself.
struct UstMuster {
    // muster is matched against the text after the two-letter country code, using the letter
    // classes that passt applies.
    std::string_view land;
    std::string_view muster;
};

// n may be at most 12, the length of the digit text; ziffern(9) is nine 'd's.
constexpr std::string_view ziffern(std::size_t n) { return std::string_view("dddddddddddd").substr(0, n); }

// A country may have several entries, and a VAT ID passes when any entry of its country matches.
// E.g. NL needs nine digits, a literal B, then two digits.
constexpr UstMuster ustMuster[] = {
    {"AT", "Udddddddd"},
    {"BE", "0ddddddddd"}, {"BE", "1ddddddddd"},
    {"BG", ziffern(9)}, {"BG", ziffern(10)},
    {"CH", "Eddddddddd"}, {"CH", "EdddddddddMWST"}, {"CH", "EdddddddddTVA"}, {"CH", "EdddddddddIVA"},
    {"CH", "EdddddddddTPV"},
    {"CY", "dddddddda"},
    {"CZ", ziffern(8)}, {"CZ", ziffern(9)}, {"CZ", ziffern(10)},
    {"DE", ziffern(9)}, {"EE", ziffern(9)}, {"EL", ziffern(9)}, {"PT", ziffern(9)},
    {"DK", ziffern(8)}, {"FI", ziffern(8)}, {"HU", ziffern(8)}, {"LU", ziffern(8)}, {"MT", ziffern(8)},
    {"SI", ziffern(8)},
    {"ES", "xdddddddx"},
    {"FR", "xxddddddddd"},
    {"GB", ziffern(9)}, {"GB", ziffern(12)}, {"GB", "GDddd"}, {"GB", "HAddd"},
    {"XI", ziffern(9)}, {"XI", ziffern(12)}, {"XI", "GDddd"}, {"XI", "HAddd"},
    {"HR", ziffern(11)}, {"IT", ziffern(11)}, {"LV", ziffern(11)},
    {"IE", "ddddddda"}, {"IE", "dddddddaa"}, {"IE", "dpddddda"},
    {"LT", ziffern(9)}, {"LT", ziffern(12)},
    {"NL", "dddddddddBdd"},
    {"NO", "dddddddddMVA"},
    {"PL", ziffern(10)}, {"SK", ziffern(10)},
    {"RO", ziffern(2)}, {"RO", ziffern(3)}, {"RO", ziffern(4)}, {"RO", ziffern(5)}, {"RO", ziffern(6)},
    {"RO", ziffern(7)}, {"RO", ziffern(8)}, {"RO", ziffern(9)}, {"RO", ziffern(10)},
    {"SE", ziffern(12)},
};

bool passt(std::string_view rest, std::string_view muster) {
    // The length must match exactly, so each allowed length needs its own entry, as the RO entries
    // for 2 to 10 digits show.
    if (rest.size() != muster.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        bool ok;
        switch (muster[i]) {
            case 'a': ok = istAsciiGross(c); break;
            case 'd': ok = istAsciiZiffer(c); break;
            case 'p': ok = istAsciiGross(c) || c == '+' || c == '*'; break;
            case 'x': ok = istAsciiGross(c) || istAsciiZiffer(c); break;
            default: ok = c == muster[i]; break;
        }
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Country and currency

// ISO 3166-1 alpha-2 with the codes EN 16931 adds: "1A" (Kosovo), "AN"
// (the former Netherlands Antilles) and "XI" (Northern Ireland).
constexpr std::array<std::string_view, 252> landCodes = {
    "1A", "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AQ", "AR", "AS", "AT", "AU", "AW",
    "AX", "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ",
    "BR", "BS", "BT", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL",
    "CM", "CN", "CO", "CR", "CU", "CV", "CW", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ",
    "EC", "EE", "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "GA", "GB", "GD",
    "GE", "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY",
    "HK", "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IM", "IN", "IO", "IQ", "IR", "IS", "IT",
    "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA",
    "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG",
    "MH", "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY",
    "MZ", "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE",
    "PF", "PG", "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS",
    "RU", "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO",
    "SR", "SS", "ST", "SV", "SX", "SY", "SZ", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM",
    "TN", "TO", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE",
    "VG", "VI", "VN", "VU", "WF", "WS", "XI", "YE", "YT", "ZA", "ZM", "ZW",
};
static_assert(std::is_sorted(landCodes.begin(), landCodes.end()) &&
              std::adjacent_find(landCodes.begin(), landCodes.end()) == landCodes.end());

constexpr std::array<std::string_view, 179> waehrungCodes = {
    "AED", "AFN", "ALL", "AMD", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT", "BHD", "BIF", "BMD", "BND",
    "BOB", "BOV", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD", "CDF", "CHE", "CHF", "CHW", "CLF", "CLP", "CNH",
    "CNY", "COP", "COU", "CRC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB", "EUR", "FJD",
    "FKP", "GBP", "GEL", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD", "HNL", "HTG", "HUF", "IDR", "ILS", "INR",
    "IQD", "IRR", "ISK", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRW", "KWD", "KYD", "KZT", "LAK",
    "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK", "MNT", "MOP", "MRU", "MUR", "MVR", "MWK",
    "MXN", "MXV", "MYR", "MZN", "NAD", "NGN", "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR",
    "PLN", "PYG", "QAR", "RON", "RSD", "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SLE", "SOS",
    "SRD", "SSP", "STD", "STN", "SVC", "SYP", "SZL", "THB", "TJS", "TMT", "TND", "TOP", "TRY", "TTD", "TWD", "TZS",
    "UAH", "UGX", "USD", "USN", "UYI", "UYU", "UYW", "UZS", "VED", "VES", "VND", "VUV", "WST", "XAF", "XAG", "XAU",
    "XBA", "XBB", "XBC", "XBD", "XCD", "XCG", "XDR", "XOF", "XPD", "XPF", "XPT", "XSU", "XTS", "XUA", "XXX", "YER",
    "ZAR", "ZMW", "ZWG",
};
static_assert(std::is_sorted(waehrungCodes.begin(), waehrungCodes.end()) &&
              std::adjacent_find(waehrungCodes.begin(), waehrungCodes.end()) == waehrungCodes.end());

template <std::size_t N>
bool enthaelt(const std::array<std::string_view, N>& liste, std::string_view code) {
    return std::binary_search(liste.begin(), liste.end(), code);
}

bool istEiner(std::string_view text, std::initializer_list<std::string_view> woerter) {
    return std::find(woerter.begin(), woerter.end(), text) != woerter.end();
}


}  // namespace

// Returns nullopt both for a blank text and for a valid IBAN. Otherwise it returns the reason of
// the first failing test, in the order characters, prefix, length, checksum.
std::optional<std::string> iban(std::string_view text) {
    const std::string s = verdichtet(text, {});
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (!istAsciiGross(c) && !istAsciiZiffer(c)) return "unerlaubte Zeichen (erlaubt: Buchstaben und Ziffern)";
    }
    // Requires two letters and then two digits, so a text shorter than 4 stops here before the
    // checksum takes substr(4).
    if (s.size() < 4 || !istAsciiGross(s[0]) || !istAsciiGross(s[1]) || !istAsciiZiffer(s[2]) ||
        !istAsciiZiffer(s[3])) {
        return "muss mit Ländercode und zwei Prüfziffern beginnen (z. B. DE12…)";
    }
    const std::string_view landKz = std::string_view(s).substr(0, 2);
    const auto* eintrag = std::find_if(std::begin(ibanLaengen), std::end(ibanLaengen),
                                       [&](const IbanLaenge& l) { return l.land == landKz; });
    if (eintrag != std::end(ibanLaengen)) {
        // A known country needs its exact length. E.g. DE with 21 characters gives 'für DE müssen
        // es 22 Zeichen sein, es sind 21'.
        if (s.size() != eintrag->laenge) {
            return "für " + std::string(landKz) + " müssen es " + dezimal(eintrag->laenge) + " Zeichen sein, es sind " +
                   dezimal(s.size());
        }
    } else if (s.size() < 15 || s.size() > 34) {
        return "muss 15 bis 34 Zeichen haben, es sind " + dezimal(s.size());
    }
    if (!ibanPruefsummeStimmt(s)) return "Prüfziffer falsch (Tippfehler?)";
    return std::nullopt;
}

std::optional<std::string> ustId(std::string_view text) {
    // Hyphens and dots are removed along with white space, so 'DE 123.456.789' is read as
    // DE123456789.
    const std::string s = verdichtet(text, "-.");
    if (s.empty()) return std::nullopt;
    // The first two are ASCII when they pass, so bytes count as characters here.
    if (s.size() < 3 || !istAsciiGross(s[0]) || !istAsciiGross(s[1])) return "muss mit dem Ländercode beginnen (z. B. DE…)";
    const std::string_view landKz = std::string_view(s).substr(0, 2);
    const std::string_view rest = std::string_view(s).substr(2);
    // bekannt records that the country has any pattern at all; passend records that at least one
    // pattern matched. All entries of the country are tried.
    bool bekannt = false, passend = false;
    for (const auto& m : ustMuster) {
        if (m.land != landKz) continue;
        bekannt = true;
        passend = passend || passt(rest, m.muster);
    }
    if (!bekannt) {
        // GR has no pattern here, while EL is listed, so GR gets its own hint.
        if (landKz == "GR") return "für Griechenland lautet der Ländercode EL, nicht GR";
        return "Ländercode „" + std::string(landKz) + "“ unbekannt";
    }
    if (!passend) return "passt nicht zum Aufbau für " + std::string(landKz);
    // Only German IDs get a check-digit test. Passing the DE pattern already ensures the nine
    // digits that pruefzifferDE requires.
    if (landKz == "DE" && !pruefzifferDE(rest)) return "Prüfziffer falsch (Tippfehler?)";
    return std::nullopt;
}

std::optional<std::string> land(std::string_view text) {
    const std::string_view t = ohneWeissraum(text);
    if (t.empty()) return std::nullopt;
    // The text goes through landAusText and then landCode, and the resulting code must be in
    // landCodes.
    const std::string a = velk::landAusText(t);
    const std::string code = velk::landCode(a);
    // landCode falls back to "DE" for every name it does not know.
    const bool deutsch = istEiner(a, {"D", "DE", "DEU", "GERMANY", "DEUTSCHLAND"});
    // A result of DE is accepted only when the intermediate text is one of the German spellings;
    // this tells a real DE apart from the fallback. An unknown name that maps to DE is therefore
    // reported.
    if (!enthaelt(landCodes, code) || (code == "DE" && !deutsch)) {
        return "„" + utf8Ersetzt(t) + "“ ist kein bekanntes Land (ISO-Code angeben, z. B. DE, AT, FR)";
    }
    return std::nullopt;
}

std::optional<std::string> waehrung(std::string_view text) {
    const std::string_view t = ohneWeissraum(text);
    if (t.empty()) return std::nullopt;
    const std::string code = velk::waehrungCode(t);
    // waehrungCode falls back to "EUR" for every text it does not know.
    const bool euro = istEiner(inGrossbuchstaben(t), {"EUR", "EURO", "€"});
    // Likewise, EUR is accepted only when the upper-cased input is EUR, EURO or €; any other text
    // that falls back to EUR is reported.
    if (!enthaelt(waehrungCodes, code) || (code == "EUR" && !euro)) {
        return "„" + utf8Ersetzt(t) + "“ ist keine bekannte Währung (ISO-Code angeben, z. B. EUR, CHF, USD)";
    }
    return std::nullopt;
}

// art 1 tests an IBAN; any other value tests a VAT ID. Returns "1" when the value passes,
// otherwise the reason with a field prefix, e.g. 'IBAN: Prüfziffer falsch (Tippfehler?)'.
std::string pruefeText(int art, std::string_view text) {
    const auto grund = art == 1 ? iban(text) : ustId(text);
    if (!grund) return "1";
    return (art == 1 ? "IBAN: " : "USt-IdNr.: ") + *grund;
}

bool pruefzifferDE(std::string_view neunZiffern) {
    // Anything other than exactly nine ASCII digits fails outright.
    if (neunZiffern.size() != 9 || !std::all_of(neunZiffern.begin(), neunZiffern.end(), istAsciiZiffer)) return false;
    // The first eight digits run through a chain starting at p = 10, and after each digit p lies
    // in 1 to 10. E.g. for 000000003, p goes 9, 7, 3, 6, 1, 2, 4, 8. The check digit is then (11 -
    // 8) % 10 = 3, matching the ninth digit.
    int p = 10;
    for (char c : neunZiffern.substr(0, 8)) {
        int s = (c - '0' + p) % 10;
        if (s == 0) s = 10;
        p = (2 * s) % 11;
    }
    // 11 - p lies in 1 to 10, and 10 is written as 0.
    const int pruefziffer = (11 - p) % 10;
    return pruefziffer == neunZiffern[8] - '0';
}

}  // namespace velk::MVPruefung

// ===========================================================================
