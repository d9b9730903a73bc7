// The record of an incoming invoice: recognition of an invoice XML before any
// parse, the choice of reader by the root element, the small operations both
// readers share, and the totals check on what they read.
#include "leser.h"

#include <cmath>

#include "texte.h"
#include "unicode.h"
#include "zahlen.h"

namespace velk {

namespace {

// Trims with ohneWeissraum and makes a blank result absent: "  " gives none, " A1 " gives "A1".
std::optional<std::string> getrimmt(std::string_view text) {
    const std::string_view t = ohneWeissraum(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> feldIn(const MVEFelder& felder, std::string_view key) {
    const auto it = felder.find(key);
    if (it == felder.end()) return std::nullopt;
    return getrimmt(it->second);
}

// A missing key gives none. Otherwise the trimmed value must pass endlicheZahl, so "abc", "NaN" or
// an overflowing text also give none.
std::optional<double> zahlIn(const MVEFelder& felder, std::string_view key) {
    const auto it = felder.find(key);
    if (it == felder.end()) return std::nullopt;
    return endlicheZahl(ohneWeissraum(it->second));  // a blank text is no number either
}

// Stores a trimmed text unless it is empty; a later store replaces an earlier one.
void speichere(MVEFelder& felder, std::string_view key, std::string_view t) {
    // An empty text leaves the map untouched. A blank later store therefore never wipes an earlier
    // value, and no key ever holds an empty text.
    if (t.empty()) return;
    const auto it = felder.find(key);
    if (it != felder.end())
        it->second.assign(t);
    else
        felder.emplace(std::string(key), std::string(t));
}

// Counts decimal digits, letter numbers and other numbers of any script, not only ASCII 0 to 9, so
// datumISO also accepts dates written in other digits.
bool istZahlzeichen(char32_t c) {
    const Kategorie k = allgemeineKategorie(c);
    return k == Kategorie::Nd || k == Kategorie::Nl || k == Kategorie::No;
}

// The 6-bit value of a base64 character; -1 for the pad and for anything
// outside the alphabet.
int base64Wert(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The number of bytes wurzelName scans. A root tag that starts later, or whose name runs past this
// many bytes, is not found.
constexpr std::size_t erkennungsFenster = 1048576;

}  // namespace

// ---- accessors ----------------------------------------------------------------

std::optional<double> endlicheZahl(std::string_view text) {
    // Trims with ohneLeerraum, rejects an empty rest, parses with zahlAusText and then drops a
    // failed parse, an infinity or a NaN. For example, " 12.50 " gives 12.5.
    const std::string_view t = ohneLeerraum(text);
    if (t.empty()) return std::nullopt;
    const auto x = zahlAusText(t);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

std::optional<std::string> MVERechnung::feld(std::string_view key) const { return feldIn(felder, key); }
std::optional<double> MVERechnung::zahl(std::string_view key) const { return zahlIn(felder, key); }
std::optional<std::string> MVEPosition::feld(std::string_view key) const { return feldIn(felder, key); }
std::optional<double> MVEPosition::zahl(std::string_view key) const { return zahlIn(felder, key); }

// ---- shared small operations ----------------------------------------------------

void setzeFeld(MVEFelder& felder, std::string_view key, const std::optional<std::string>& wert) {
    if (wert) speichere(felder, key, ohneWeissraum(*wert));
}

std::optional<std::string> textVon(const MVXmlKnoten* k) {
    if (!k) return std::nullopt;
    return getrimmt(knotenText(*k));
}

std::optional<std::string> text(const MVXmlKnoten& start, std::string_view pfad) {
    return textVon(finde(start, pfad));
}

std::optional<double> zahl(const MVXmlKnoten& start, std::string_view pfad) {
    const auto t = text(start, pfad);
    if (!t) return std::nullopt;
    return endlicheZahl(*t);
}

void setze(MVEFelder& felder, std::string_view key, const MVXmlKnoten& start, std::string_view pfad) {
    // Reads the element text directly. A missing element or a blank text leaves any earlier value
    // under the key.
    if (const MVXmlKnoten* k = finde(start, pfad)) speichere(felder, key, ohneWeissraum(knotenText(*k)));
}

// Turns a compact date of exactly eight number characters into the dashed form, splitting after
// the fourth and sixth character: "12345678" becomes "1234-56-78". Any other non-blank text comes
// back trimmed but otherwise as written; none and blank give none.
std::optional<std::string> datumISO(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view t = ohneWeissraum(*text);
    if (t.empty()) return std::nullopt;
    // Positions of the characters, so that the result splits at characters,
    // not bytes (a date may be written in other digits than ASCII).
    std::size_t grenzen[9];
    std::size_t anzahl = 0, pos = 0;
    bool ziffern = true;
    // Walks one character at a time and notes each character's starting byte. It stops early on a
    // ninth character or on any character that is not a number, so at most eight starts are kept.
    while (pos < t.size()) {
        if (anzahl == 8) {
            ziffern = false;
            break;
        }
        grenzen[anzahl++] = pos;
        if (!istZahlzeichen(naechstesZeichen(t, pos))) {
            ziffern = false;
            break;
        }
    }
    // Seven number characters, a ninth one or any separator, as in "1234-56-78", end here and keep
    // the trimmed text unchanged.
    if (!ziffern || anzahl != 8) return std::string(t);
    grenzen[8] = t.size();
    std::string r;
    r.reserve(t.size() + 2);
    r.append(t.substr(0, grenzen[4]));
    r.push_back('-');
    r.append(t.substr(grenzen[4], grenzen[6] - grenzen[4]));
    r.push_back('-');
    r.append(t.substr(grenzen[6]));
    return r;
}

// Keeps only alphabet characters and '=', so line breaks, blanks and stray bytes are ignored, then
// decodes groups of four. An input with nothing left decodes to no bytes rather than none.
std::optional<Bytes> base64Dekodieren(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
        if (base64Wert(static_cast<unsigned char>(c)) >= 0 || c == '=') kept.push_back(c);
    Bytes out;
    out.reserve(kept.size() / 4 * 3);
    std::size_t i = 0;
    // n counts the data characters before the first pad of a group: "ab==" gives n 2 and one byte,
    // "abc=" gives n 3 and two bytes, and a full group gives three bytes. A group with at most one
    // data character, or with a data character after a pad, fails the whole input.
    for (; i + 4 <= kept.size(); i += 4) {
        std::size_t n = 0;
        while (n < 4 && kept[i + n] != '=') ++n;
        if (n <= 1) return std::nullopt;
        for (std::size_t j = n; j < 4; ++j)
            if (kept[i + j] != '=') return std::nullopt;
        std::uint32_t bits = 0;
        for (std::size_t j = 0; j < n; ++j) bits |= std::uint32_t(base64Wert(kept[i + j])) << (18 - 6 * j);
        out.push_back(std::uint8_t(bits >> 16));
        if (n >= 3) out.push_back(std::uint8_t(bits >> 8));
        if (n == 4) {
            out.push_back(std::uint8_t(bits));
            continue;
        }
        return out;  // a padded group ends the data; what follows is ignored
    }
    // One to three leftover characters without a padded group fail the input; "abcde" leaves one
    // character after the first group.
    if (i != kept.size()) return std::nullopt;
    return out;
}

// Encodes each three bytes as four characters. A final rest of one byte gives two characters and
// "==", a rest of two bytes gives three characters and "=". The reserve is the padded length, so 5
// bytes reserve 8 characters.
std::string base64Kodieren(BytesView daten) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    r.reserve((daten.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= daten.size(); i += 3) {
        const std::uint32_t b = (std::uint32_t(daten[i]) << 16) | (std::uint32_t(daten[i + 1]) << 8) | daten[i + 2];
        r.push_back(alphabet[(b >> 18) & 63]);
        r.push_back(alphabet[(b >> 12) & 63]);
        r.push_back(alphabet[(b >> 6) & 63]);
        r.push_back(alphabet[b & 63]);
    }
    const std::size_t rest = daten.size() - i;
    if (rest > 0) {
        std::uint32_t b = std::uint32_t(daten[i]) << 16;
        if (rest == 2) b |= std::uint32_t(daten[i + 1]) << 8;
        r.push_back(alphabet[(b >> 18) & 63]);
        r.push_back(alphabet[(b >> 12) & 63]);
        r.push_back(rest == 2 ? alphabet[(b >> 6) & 63] : '=');
        r.push_back('=');
    }
    return r;
}

// Splits a note written as "#ABC#text" into the three upper-case letters and the trimmed rest. The
// size check needs a byte after the second '#', so "#ABC#" alone stays plain text, while a match
// with a blank rest gets an empty text. Unmatched notes come back untrimmed.
NotizMitCode notizMitCode(std::string_view text) {
    const auto gross = [](char c) { return c >= 'A' && c <= 'Z'; };
    // The first five characters must be ASCII to match, so bytes and
    // characters agree on them; a sixth character exists iff a sixth byte does.
    if (text.size() > 5 && text[0] == '#' && text[4] == '#' && gross(text[1]) && gross(text[2]) && gross(text[3]))
        return {std::string(text.substr(1, 3)), std::string(ohneWeissraum(text.substr(5)))};
    return {std::nullopt, std::string(text)};
}

MVEZuAbschlag zuAbschlagAusTexten(bool zuschlag, const std::optional<std::string>& betrag,
                                  const std::optional<std::string>& basis, const std::optional<std::string>& prozent,
                                  const std::optional<std::string>& kategorie, const std::optional<std::string>& satz,
                                  const std::optional<std::string>& grund,
                                  const std::optional<std::string>& grundCode) {
    // Numbers go through endlicheZahl and texts through getrimmt, so a blank or unreadable figure
    // is simply absent and building the record never fails.
    const auto zahl = [](const std::optional<std::string>& t) -> std::optional<double> {
        if (!t) return std::nullopt;
        return endlicheZahl(*t);
    };
    const auto text = [](const std::optional<std::string>& t) -> std::optional<std::string> {
        if (!t) return std::nullopt;
        return getrimmt(*t);
    };
    MVEZuAbschlag z;
    z.zuschlag = zuschlag;
    z.betrag = zahl(betrag);
    z.basis = zahl(basis);
    z.prozent = zahl(prozent);
    z.kategorie = text(kategorie);
    z.satz = zahl(satz);
    z.grund = text(grund);
    z.grundCode = text(grundCode);
    return z;
}

// Null elements and blank codes are skipped. The code keeps its surrounding blanks as written, and
// listID and listVersionID become scheme and version when present.
std::vector<MVEKlassifikation> klassifikationen(const std::vector<const MVXmlKnoten*>& elemente) {
    std::vector<MVEKlassifikation> liste;
    for (const MVXmlKnoten* e : elemente) {
        if (!e) continue;
        const std::string_view code = knotenText(*e);
        if (ohneWeissraum(code).empty()) continue;
        liste.push_back({std::string(code), attribut(e, "listID"), attribut(e, "listVersionID")});
    }
    // A single classification without a version says no more than BT-158 and
    // its scheme already do.
    if (liste.size() == 1 && !liste.front().version) liste.clear();
    return liste;
}

// ---- recognition and dispatch ---------------------------------------------------

std::optional<std::string> wurzelName(BytesView daten) {
    // Skips a UTF-8 byte-order mark, then scans from '<' to '<' within the window. It passes over
    // comments, processing instructions (the XML declaration among them) and other '<!'
    // constructs, stopping at the first tag that opens an element.
    const std::string_view s = alsText(daten);
    std::size_t pos = (s.size() > 2 && s.substr(0, 3) == "\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t ende = std::min(s.size(), erkennungsFenster);
    const std::string_view fenster = s.substr(0, ende);
    while (pos < ende) {
        const std::size_t lt = fenster.find('<', pos);
        if (lt == std::string_view::npos) return std::nullopt;
        if (lt + 1 >= ende) return std::nullopt;
        std::size_t schluss;
        if (fenster.substr(lt, 4) == "<!--") {
            const std::size_t e = fenster.find("-->", lt + 4);
            schluss = e == std::string_view::npos ? e : e + 2;
        } else if (fenster[lt + 1] == '?') {
            const std::size_t e = fenster.find("?>", lt + 2);
            schluss = e == std::string_view::npos ? e : e + 1;
        } else if (fenster[lt + 1] == '!') {
            schluss = fenster.find('>', lt + 2);
        } else {
            // The name runs to the first blank, '/' or '>', so "<rsm:CrossIndustryInvoice
            // xmlns..." gives "rsm:CrossIndustryInvoice" with its prefix. A tag with no name, as
            // in "< x", gives none.
            std::size_t n = lt + 1;
            while (n < ende) {
                const char c = fenster[n];
                if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>') break;
                ++n;
            }
            if (n == lt + 1) return std::nullopt;
            return utf8Ersetzt(fenster.substr(lt + 1, n - lt - 1));
        }
        // An unterminated construct, or one that ends on the window's last byte, leaves no room
        // for an element and ends the search with none.
        if (schluss == std::string_view::npos || schluss + 1 >= ende) return std::nullopt;
        pos = schluss + 1;
    }
    return std::nullopt;
}

bool istERechnungXml(BytesView daten) {
    const auto name = wurzelName(daten);
    if (!name) return false;
    // Drops everything up to the last colon, so "ubl:Invoice" and "Invoice" both match; only these
    // three local names count.
    const std::size_t doppelpunkt = name->rfind(':');
    const std::string_view lokal =
        doppelpunkt == std::string::npos ? std::string_view(*name) : std::string_view(*name).substr(doppelpunkt + 1);
    return lokal == "CrossIndustryInvoice" || lokal == "Invoice" || lokal == "CreditNote";
}

std::variant<MVERechnung, MVERechnungFehler> liesRechnung(BytesView daten) {
    if (daten.size() > maxRechnungsGroesse) return MVERechnungFehler{MVERechnungFehler::zuGross, {}};
    const auto wurzel = liesXml(daten);
    if (!wurzel) return MVERechnungFehler{MVERechnungFehler::keinXML, {}};
    const std::string_view name = knotenName(*wurzel);
    if (name == "Invoice" || name == "CreditNote") return liesUBL(*wurzel);
    if (name == "CrossIndustryInvoice") return liesCII(*wurzel);
    return MVERechnungFehler{MVERechnungFehler::unbekanntesFormat, std::string(name)};
}

// ---- totals check ----------------------------------------------------------------

bool istVollwertig(const MVERechnung& r) {
    // A missing BT-24 reads as "" and counts as full. A profile id that contains minimum, basicwl
    // or basic-wl in any letter case does not count as full.
    const std::string profil = inKleinbuchstaben(r.feld("BT-24").value_or(""));
    for (const char* teil : {"minimum", "basicwl", "basic-wl"})
        if (profil.find(teil) != std::string::npos) return false;
    return true;
}

void merkeAbweichung(std::vector<MVERechenAbweichung>& liste, std::string_view regel, double soll,
                     std::optional<double> ist) {
    if (!ist) return;
    // The readers hand over finite figures only, but their sum can still
    // overflow (two allowances of 1e308). Such a total cannot be computed, so
    // the rule does not apply, like one with an unreadable figure; a NaN or
    // an infinity never reaches a deviation and the cents written from it.
    if (!std::isfinite(soll) || !std::isfinite(*ist)) return;
    // Both sides are rounded to cents, and the 0.0101 tolerance lets a one-cent difference pass.
    // For example, soll 100.004 and ist 100.01 compare as 100.00 and 100.01, which adds no entry;
    // an ist of 100.02 would be recorded.
    if (std::fabs(runde(soll, 2) - runde(*ist, 2)) > 0.0101) liste.push_back({std::string(regel), soll, *ist});
}

std::vector<MVERechenAbweichung> pruefeLeseSummen(const MVERechnung& r) {
    std::vector<MVERechenAbweichung> liste;

    // BR-CO-10: the line net amounts BT-131 must add up to BT-106. A single line without a
    // readable BT-131 drops the rule, and so does an invoice without lines.
    if (!r.positionen.empty()) {
        double summe = 0;
        bool alle = true;
        for (const auto& p : r.positionen) {
            const auto netto = p.zahl("BT-131");
            if (!netto) {
                alle = false;
                break;
            }
            summe += *netto;
        }
        if (alle) merkeAbweichung(liste, "BR-CO-10", summe, r.zahl("BT-106"));
    }

    // BR-CO-13: BT-109 must equal BT-106 less the document-level allowances plus the charges.
    // These are summed from the records themselves, not from BT-107 and BT-108, and records
    // without an amount are left out: 100 - 10 + 5 = 95.
    if (const auto zeilen = r.zahl("BT-106")) {
        double abschlaege = 0, zuschlaege = 0;
        for (const auto& z : r.zuAbschlaege) {
            if (!z.betrag) continue;
            (z.zuschlag ? zuschlaege : abschlaege) += *z.betrag;
        }
        merkeAbweichung(liste, "BR-CO-13", zuschlaege + (*zeilen - abschlaege), r.zahl("BT-109"));
    }

    // BR-CO-15: BT-112 must be BT-109 plus BT-110, with a missing tax total counting as 0.
    if (const auto ohneSteuer = r.zahl("BT-109"))
        merkeAbweichung(liste, "BR-CO-15", *ohneSteuer + r.zahl("BT-110").value_or(0), r.zahl("BT-112"));

    // BR-CO-16: BT-115 must be BT-112 less BT-113 plus BT-114, with each missing one counting as
    // 0. For example, 119 less 50 plus 0 gives 69.
    if (const auto brutto = r.zahl("BT-112"))
        merkeAbweichung(liste, "BR-CO-16", (*brutto - r.zahl("BT-113").value_or(0)) + r.zahl("BT-114").value_or(0),
                        r.zahl("BT-115"));

    // BR-CO-14: the breakdown tax amounts must add up to BT-110. The rule applies only when every
    // breakdown has an amount and BT-110 is readable.
    if (!r.steuern.empty()) {
        double summe = 0;
        bool alle = true;
        for (const auto& s : r.steuern) {
            if (!s.betrag) {
                alle = false;
                break;
            }
            summe += *s.betrag;
        }
        const auto steuer = r.zahl("BT-110");
        if (alle && steuer) merkeAbweichung(liste, "BR-CO-14", summe, steuer);
    }
    return liste;
}

}  // namespace velk
