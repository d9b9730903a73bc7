// The PDF reader: lexer, cross-references with their repair, object
// resolution and the embedded-files name tree. Stream filters live in
// pdf_filter.cpp.
#include "pdf_lesen.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "dezimal.h"
#include "texte.h"
#include "unicode.h"

namespace velk {

namespace {

// Together with whitespace these bytes end names, numbers and keywords.
bool istTrenner(std::uint8_t b) {
    switch (b) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}
bool istZiffer(std::uint8_t b) { return b >= '0' && b <= '9'; }
// True at the end of the data too, so a token may run to the last byte.
bool tokenEnde(BytesView d, std::size_t p) { return p >= d.size() || istLeerraum(d[p]) || istTrenner(d[p]); }

// A position past the end, or a pattern longer than what is left, matches nothing instead of
// reading beyond the data.
bool beginntMit(BytesView d, std::size_t p, std::string_view s) {
    return p <= d.size() && s.size() <= d.size() - p && std::memcmp(d.data() + p, s.data(), s.size()) == 0;
}

// First occurrence of `s` at or after `ab`, or npos.
std::size_t finde(BytesView d, std::size_t ab, std::string_view s) {
    // A start beyond the data, or a pattern longer than what remains, gives npos before searching.
    if (ab >= d.size() || s.size() > d.size() - ab) return std::string_view::npos;
    const std::string_view t = alsText(d);
    return t.find(s, ab);
}

PdfObjekt neuesObjekt(PdfObjekt::Art art) {
    PdfObjekt o;
    o.art = art;
    return o;
}

PdfObjekt ganzzahlObjekt(std::int64_t v) {
    PdfObjekt o = neuesObjekt(PdfObjekt::Art::ganzzahl);
    o.ganzzahl = v;
    return o;
}

// Nested pairs stay in the text, so "(a(b)c)" gives a(b)c. The cursor moves past the closing ')'
// only on success; an unterminated string leaves it in place.
std::optional<PdfObjekt> liesLiteral(PdfCursor& c) {
    const BytesView d = c.daten;
    std::size_t p = c.pos + 1;
    std::string s;
    int ebene = 1;
    while (p < d.size()) {
        const std::uint8_t b = d[p++];
        // A backslash before CR, LF or CR LF joins lines and adds nothing; an unknown escape keeps
        // its character, so \( gives (.
        if (b == '\\') {
            if (p >= d.size()) return std::nullopt;
            const std::uint8_t e = d[p++];
            switch (e) {
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case '\n': break;
                case '\r':
                    if (p < d.size() && d[p] == '\n') ++p;
                    break;
                default:
                    // Up to three octal digits make one byte, higher bits dropped: \101 gives A,
                    // and \0053 gives byte 5 followed by 3.
                    if (e >= '0' && e <= '7') {
                        unsigned v = e - '0';
                        for (int k = 0; k < 2 && p < d.size() && d[p] >= '0' && d[p] <= '7'; ++k) v = v * 8 + (d[p++] - '0');
                        s += static_cast<char>(v & 0xFF);
                    } else {
                        s += static_cast<char>(e);
                    }
            }
            continue;
        }
        if (b == '(') {
            ++ebene;
        } else if (b == ')') {
            if (--ebene == 0) {
                c.pos = p;
                PdfObjekt o = neuesObjekt(PdfObjekt::Art::text);
                o.bytes = std::move(s);
                return o;
            }
        }
        s += static_cast<char>(b);
    }
    return std::nullopt;
}

// Reads after the '/' up to whitespace or a delimiter, turning #xx into its byte, so /A#42 gives
// AB; a '#' not followed by a usable pair is kept as it is.
std::optional<PdfObjekt> liesName(PdfCursor& c) {
    const BytesView d = c.daten;
    std::size_t p = c.pos + 1;
    std::string s;
    while (!tokenEnde(d, p)) {
        const std::uint8_t b = d[p];
        if (b == '#' && d.size() - p > 2) {
            // Two bytes read as an unsigned hexadecimal byte; a leading "+" counts as a sign.
            const std::uint8_t h = d[p + 1], l = d[p + 2];
            int wert = -1;
            if (h == '+') {
                if (hexWert(l) >= 0) wert = hexWert(l);
            } else if (hexWert(h) >= 0 && hexWert(l) >= 0) {
                wert = hexWert(h) * 16 + hexWert(l);
            }
            if (wert >= 0) {
                s += static_cast<char>(wert);
                p += 3;
                continue;
            }
        }
        s += static_cast<char>(b);
        ++p;
    }
    c.pos = p;
    PdfObjekt o = neuesObjekt(PdfObjekt::Art::name);
    o.bytes = std::move(s);
    return o;
}

// A real in plain decimal notation; 0 for anything else.
double reellAus(std::string_view t) {
    bool negativ = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negativ = t[0] == '-';
        t.remove_prefix(1);
    }
    const std::size_t punkt = t.find('.');
    if (punkt == std::string_view::npos || t.find('.', punkt + 1) != std::string_view::npos) return 0;
    const std::string_view ganz = t.substr(0, punkt), bruch = t.substr(punkt + 1);
    if (ganz.empty() && bruch.empty()) return 0;
    for (char ch : t)
        if (ch != '.' && (ch < '0' || ch > '9')) return 0;
    const std::string normal = std::string(ganz.empty() ? "0" : ganz) + "." + std::string(bruch.empty() ? "0" : bruch);
    const Dezimalwert d = dezimalWert(normal);
    if (d.art != Dezimalwert::Art::zahl) return 0;
    return negativ ? -d.wert : d.wert;
}

// The caller has seen a digit, sign or point; the token runs over the following digits and points
// only, so "3-4" ends after 3. A token with a point becomes a real, otherwise an integer, 0 when
// ganzzahlAusText yields none.
std::optional<PdfObjekt> liesZahl(PdfCursor& c) {
    const BytesView d = c.daten;
    std::size_t p = c.pos + 1;
    while (p < d.size() && (istZiffer(d[p]) || d[p] == '.')) ++p;
    const std::string_view token = alsText(d.subspan(c.pos, p - c.pos));
    c.pos = p;
    if (token.find('.') != std::string_view::npos) {
        PdfObjekt o = neuesObjekt(PdfObjekt::Art::zahl);
        o.zahl = reellAus(token);
        return o;
    }
    const std::int64_t erste = ganzzahlAusText(token).value_or(0);
    // "n g R" is a reference; anything else leaves the cursor after the first integer.
    PdfCursor vor = c;
    ueberspringeLeerraum(vor);
    if (const auto zweite = liesGanzzahl(vor)) {
        ueberspringeLeerraum(vor);
        // R must stand as a token of its own: "12 0 R" becomes reference 12/0 with the cursor
        // after R, while "12 0 obj" leaves the cursor right after 12.
        if (vor.pos < d.size() && d[vor.pos] == 'R' && tokenEnde(d, vor.pos + 1) && erste >= 0 && *zweite >= 0) {
            PdfObjekt o = neuesObjekt(PdfObjekt::Art::verweis);
            o.verweis.nummer = static_cast<std::uint32_t>(erste);
            o.verweis.generation = static_cast<std::uint16_t>(*zweite);
            c.pos = vor.pos + 1;
            return o;
        }
    }
    return ganzzahlObjekt(erste);
}

}  // namespace

// Searches from the back, so of duplicate keys the last one written wins; the pointer is into w
// and lasts while w is unchanged.
const PdfObjekt* nachschlagen(const PdfWoerterbuch& w, std::string_view schluessel) {
    for (auto i = w.eintraege.rbegin(); i != w.eintraege.rend(); ++i)
        if (i->first == schluessel) return &i->second;
    return nullptr;
}

// One slot per element; anything not a direct integer reads as 0.
std::vector<std::int64_t> ganzzahlenAusFeld(const PdfFeld& feld) {
    std::vector<std::int64_t> r;
    r.reserve(feld.size());
    for (const auto& o : feld) r.push_back(o.art == PdfObjekt::Art::ganzzahl ? o.ganzzahl : 0);
    return r;
}

// A % comment is skipped up to its CR or LF, and the loop then goes on past any whitespace that
// follows.
void ueberspringeLeerraum(PdfCursor& c) {
    const BytesView d = c.daten;
    while (c.pos < d.size()) {
        if (istLeerraum(d[c.pos])) {
            ++c.pos;
        } else if (d[c.pos] == '%') {
            while (c.pos < d.size() && d[c.pos] != '\n' && d[c.pos] != '\r') ++c.pos;
        } else {
            break;
        }
    }
}

// The cursor moves only when ganzzahlAusText accepts the sign and digits, so a failed read leaves
// it where it was.
std::optional<std::int64_t> liesGanzzahl(PdfCursor& c) {
    const BytesView d = c.daten;
    std::size_t p = c.pos;
    if (p < d.size() && (d[p] == '+' || d[p] == '-')) ++p;
    while (p < d.size() && istZiffer(d[p])) ++p;
    const auto v = ganzzahlAusText(alsText(d.subspan(c.pos, p - c.pos)));
    if (v) c.pos = p;
    return v;
}

// Nesting deeper than 64 levels fails instead of recursing further. Dictionaries keep entries in
// order, duplicates included, and need a name for each key. Any part that fails fails the whole
// object, with the cursor possibly moved.
std::optional<PdfObjekt> liesObjekt(PdfCursor& c, int tiefe) {
    if (tiefe > 64) return std::nullopt;
    ueberspringeLeerraum(c);
    const BytesView d = c.daten;
    if (c.pos >= d.size()) return std::nullopt;
    const std::uint8_t b = d[c.pos];
    if (b == '(') return liesLiteral(c);
    if (b == '<' && c.pos + 1 < d.size() && d[c.pos + 1] == '<') {
        c.pos += 2;
        auto w = std::make_shared<PdfWoerterbuch>();
        for (;;) {
            ueberspringeLeerraum(c);
            if (c.pos >= d.size()) return std::nullopt;
            if (beginntMit(d, c.pos, ">>")) {
                c.pos += 2;
                break;
            }
            auto schluessel = liesObjekt(c, tiefe + 1);
            if (!schluessel || schluessel->art != PdfObjekt::Art::name) return std::nullopt;
            auto wert = liesObjekt(c, tiefe + 1);
            if (!wert) return std::nullopt;
            w->eintraege.emplace_back(std::move(schluessel->bytes), std::move(*wert));
        }
        PdfObjekt o = neuesObjekt(PdfObjekt::Art::woerterbuch);
        o.woerterbuch = std::move(w);
        return o;
    }
    if (b == '<') {
        // A hex string runs to the first '>' and is decoded like an ASCIIHex stream, so whitespace
        // inside is allowed and any bad digit fails it.
        const std::size_t ende = finde(d, c.pos + 1, ">");
        if (ende == std::string_view::npos) return std::nullopt;
        auto inhalt = dekodiereASCIIHex(d.subspan(c.pos + 1, ende - c.pos - 1));
        if (!inhalt) return std::nullopt;
        c.pos = ende + 1;
        PdfObjekt o = neuesObjekt(PdfObjekt::Art::text);
        o.bytes.assign(inhalt->begin(), inhalt->end());
        return o;
    }
    if (b == '[') {
        ++c.pos;
        auto f = std::make_shared<PdfFeld>();
        for (;;) {
            ueberspringeLeerraum(c);
            if (c.pos >= d.size()) return std::nullopt;
            if (d[c.pos] == ']') {
                ++c.pos;
                break;
            }
            auto element = liesObjekt(c, tiefe + 1);
            if (!element) return std::nullopt;
            f->push_back(std::move(*element));
        }
        PdfObjekt o = neuesObjekt(PdfObjekt::Art::feld);
        o.feld = std::move(f);
        return o;
    }
    if (b == '/') return liesName(c);
    if (istZiffer(b) || b == '+' || b == '-' || b == '.') return liesZahl(c);
    std::size_t p = c.pos;
    while (!tokenEnde(d, p)) ++p;
    const std::string_view wort = alsText(d.subspan(c.pos, p - c.pos));
    if (wort == "null") {
        c.pos = p;
        return PdfObjekt{};
    }
    if (wort == "true" || wort == "false") {
        c.pos = p;
        PdfObjekt o = neuesObjekt(PdfObjekt::Art::boolesch);
        o.wahr = wort == "true";
        return o;
    }
    return std::nullopt;
}

// ---- Indirect objects and the cross-reference data -------------------------------

namespace {

// The indirect object at `pos`; `ende` receives how far the reader went.
std::optional<std::pair<std::uint32_t, PdfObjekt>> liesIndirekt(BytesView d, std::size_t pos,
                                                                std::optional<std::vector<std::size_t>>* enden,
                                                                std::size_t& ende) {
    // The generation is read but not compared with anything. ende is updated as reading goes on,
    // so a failure still reports how far the reader got and the caller can charge those bytes.
    PdfCursor c{d, pos};
    ende = pos;
    ueberspringeLeerraum(c);
    const auto nummer = liesGanzzahl(c);
    if (!nummer) return std::nullopt;
    ueberspringeLeerraum(c);
    if (!liesGanzzahl(c)) return std::nullopt;
    ueberspringeLeerraum(c);
    if (!beginntMit(d, c.pos, "obj")) return std::nullopt;
    c.pos += 3;
    auto objekt = liesObjekt(c, 0);
    ende = c.pos;
    if (!objekt) return std::nullopt;
    ueberspringeLeerraum(c);
    ende = c.pos;
    // A dictionary followed by stream makes a stream object whose data begins after the keyword
    // and one CR LF, LF or lone CR.
    if (objekt->art == PdfObjekt::Art::woerterbuch && beginntMit(d, c.pos, "stream")) {
        std::size_t start = c.pos + 6;
        if (start < d.size() && d[start] == '\r') ++start;
        if (start < d.size() && d[start] == '\n') ++start;
        std::optional<std::size_t> laenge;
        const PdfObjekt* l = nachschlagen(*objekt->woerterbuch, "Length");
        // Length counts only as a direct non-negative integer that fits in the file and is
        // followed, after whitespace, by endstream; a Length given as a reference falls to the
        // search below.
        if (l && l->art == PdfObjekt::Art::ganzzahl && l->ganzzahl >= 0 &&
            static_cast<std::uint64_t>(l->ganzzahl) <= d.size() - start) {
            PdfCursor nach{d, start + static_cast<std::size_t>(l->ganzzahl)};
            ueberspringeLeerraum(nach);
            if (beginntMit(d, nach.pos, "endstream")) {
                laenge = static_cast<std::size_t>(l->ganzzahl);
                ende = nach.pos + 9;
            }
        }
        if (!laenge) {
            std::size_t e;
            // With a cache, the file is scanned for endstream once; the positions come out
            // ascending, so each later lookup is a binary search for the first one at or after the
            // data start.
            if (enden) {
                if (!*enden) {
                    auto& st = enden->emplace();
                    for (std::size_t q = finde(d, 0, "endstream"); q != std::string_view::npos; q = finde(d, q + 9, "endstream"))
                        st.push_back(q);
                }
                const auto i = std::lower_bound((*enden)->begin(), (*enden)->end(), start);
                e = i == (*enden)->end() ? std::string_view::npos : *i;
            } else {
                e = finde(d, start, "endstream");
            }
            // With no endstream after the data, the reader is taken to have read to the end of the
            // file, and that is what gets charged.
            if (e == std::string_view::npos) {
                ende = d.size();
                return std::nullopt;
            }
            ende = e + 9;
            std::size_t schluss = e;
            // The line end before endstream is not data: a block ending in CR LF loses both bytes,
            // one ending in LF or CR loses one.
            if (schluss > start && d[schluss - 1] == '\n') --schluss;
            if (schluss > start && d[schluss - 1] == '\r') --schluss;
            laenge = schluss - start;
        }
        PdfObjekt s = neuesObjekt(PdfObjekt::Art::strom);
        s.woerterbuch = objekt->woerterbuch;
        // The stream data is a view into d and shares the dictionary, so it lasts only as long as
        // the file's bytes.
        s.stromDaten = d.subspan(start, *laenge);
        return std::pair{static_cast<std::uint32_t>(*nummer), std::move(s)};
    }
    return std::pair{static_cast<std::uint32_t>(*nummer), std::move(*objekt)};
}

// Takes `n` bytes of parsing from the document's budget; false once it is spent.
bool nimmParse(PdfDokument& d, std::size_t n) {
    // An overdraw empties the budget, so every later call fails as well.
    if (n > d.parseRest) {
        d.parseRest = 0;
        return false;
    }
    d.parseRest -= n;
    return true;
}

// The bytes read are charged before the result is checked, so a failed parse costs as much as a
// good one.
std::optional<PdfObjekt> liesIndirektGezaehlt(PdfDokument& d, std::size_t pos) {
    if (d.parseRest == 0 || pos >= d.datei.size()) return std::nullopt;
    std::size_t ende = pos;
    auto r = liesIndirekt(d.datei, pos, &d.stromEnden, ende);
    if (!nimmParse(d, ende - pos)) return std::nullopt;
    if (!r) return std::nullopt;
    return std::move(r->second);
}

void eintragen(std::map<std::uint32_t, QuerverweisEintrag>& karte, std::uint32_t nummer, const QuerverweisEintrag& e) {
    if (nummer > OBJEKTNUMMER_HOECHSTENS) return;  // one short stream must not build a huge map
    karte.emplace(nummer, e);                        // only where the number is new: the newest section wins
}

// Breite 0 gives 0; bytes 01 F4 with breite 2 give 500.
std::uint64_t feldWert(BytesView zeile, std::size_t ab, int breite) {
    std::uint64_t v = 0;
    for (int i = 0; i < breite; ++i) v = (v << 8) | zeile[ab + i];
    return v;
}

}  // namespace

std::optional<std::pair<std::uint32_t, PdfObjekt>> liesIndirektesObjekt(BytesView datei, std::size_t pos) {
    std::size_t ende;
    return liesIndirekt(datei, pos, nullptr, ende);
}


// Type must be XRef and W three widths of 0 to 8 bytes, not all zero. Rows are taken in order
// across the Index pairs of first number and count, [0 Size] by default, and the stream's
// dictionary is returned as its section's trailer.
std::optional<PdfWoerterbuch> liesQuerverweisStrom(PdfDokument& d, std::size_t pos) {
    const auto s = liesIndirektGezaehlt(d, pos);
    if (!s || s->art != PdfObjekt::Art::strom) return std::nullopt;
    const PdfWoerterbuch& w = *s->woerterbuch;
    const PdfObjekt* typ = nachschlagen(w, "Type");
    if (!typ || !typ->istName("XRef")) return std::nullopt;
    const auto daten = dekodiereStromAufTiefe(d, w, s->stromDaten, 0);
    if (!daten) return std::nullopt;
    const PdfObjekt* wFeld = nachschlagen(w, "W");
    if (!wFeld || wFeld->art != PdfObjekt::Art::feld || wFeld->feld->size() != 3) return std::nullopt;
    const auto breiten = ganzzahlenAusFeld(*wFeld->feld);
    std::size_t zeilenBreite = 0;
    for (auto b : breiten) {
        if (b < 0 || b > 8) return std::nullopt;
        zeilenBreite += static_cast<std::size_t>(b);
    }
    if (zeilenBreite == 0) return std::nullopt;
    std::int64_t groesse = 0;
    if (const PdfObjekt* g = nachschlagen(w, "Size"); g && g->art == PdfObjekt::Art::ganzzahl) groesse = g->ganzzahl;
    std::vector<std::int64_t> index;
    if (const PdfObjekt* i = nachschlagen(w, "Index"); i && i->art == PdfObjekt::Art::feld) {
        index = ganzzahlenAusFeld(*i->feld);
    } else {
        index = {0, groesse};
    }
    const int w0 = static_cast<int>(breiten[0]), w1 = static_cast<int>(breiten[1]), w2 = static_cast<int>(breiten[2]);
    std::size_t pos2 = 0;
    // Only whole rows count; the bytes of a partial last row are ignored.
    const std::size_t zeilen = daten->size() / zeilenBreite;
    std::size_t gelesen = 0;
    for (std::size_t k = 0; k + 1 < index.size(); k += 2) {
        const std::int64_t erste = index[k], anzahl = index[k + 1];
        for (std::int64_t j = 0; j < anzahl; ++j) {
            if (gelesen >= zeilen) return w;  // a short block ends the reading
            const BytesView zeile = BytesView(*daten).subspan(pos2, zeilenBreite);
            pos2 += zeilenBreite;
            ++gelesen;
            const std::uint32_t nummer = static_cast<std::uint32_t>(static_cast<std::uint64_t>(erste) + static_cast<std::uint64_t>(j));
            // A type field of width 0 means type 1; with W [1 2 1] the row 01 00 64 00 is an entry
            // at offset 100.
            const std::uint64_t typWert = w0 == 0 ? 1 : feldWert(zeile, 0, w0);
            const std::uint64_t f2 = feldWert(zeile, w0, w1), f3 = feldWert(zeile, w0 + w1, w2);
            QuerverweisEintrag e;
            // Any type other than 1 or 2, free entries included, is stored as a default entry,
            // which still claims the number against older sections.
            if (typWert == 1) {
                e.art = QuerverweisEintrag::Art::versatz;
                e.versatz = f2;
            } else if (typWert == 2) {
                e.art = QuerverweisEintrag::Art::imStrom;
                e.strom = static_cast<std::uint32_t>(f2);
                e.versatz = f3;
            }
            eintragen(d.querverweise, nummer, e);
        }
    }
    return w;
}

namespace {

// A classic table at the cursor (after "xref"); its trailer into `trailer`.
bool liesTabelle(PdfDokument& d, PdfCursor& c, PdfWoerterbuch& trailer) {
    const BytesView b = c.daten;
    for (;;) {
        ueberspringeLeerraum(c);
        if (beginntMit(b, c.pos, "trailer")) {
            c.pos += 7;
            const std::size_t vor = c.pos;
            if (d.parseRest == 0) return false;
            auto t = liesObjekt(c, 0);
            nimmParse(d, c.pos - vor);
            if (!t || t->art != PdfObjekt::Art::woerterbuch) return false;
            trailer = *t->woerterbuch;
            return true;
        }
        const auto erste = liesGanzzahl(c);
        if (!erste) return false;
        ueberspringeLeerraum(c);
        const auto anzahl = liesGanzzahl(c);
        if (!anzahl) return false;
        for (std::int64_t i = 0; i < *anzahl; ++i) {
            ueberspringeLeerraum(c);
            const auto versatz = liesGanzzahl(c);
            if (!versatz) return false;
            ueberspringeLeerraum(c);
            if (!liesGanzzahl(c)) return false;
            ueberspringeLeerraum(c);
            if (c.pos >= b.size()) return false;
            const std::uint8_t art = b[c.pos++];
            const std::uint32_t nummer =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(*erste) + static_cast<std::uint64_t>(i));
            if (art == 'n') {
                QuerverweisEintrag e;
                e.art = QuerverweisEintrag::Art::versatz;
                e.versatz = static_cast<std::uint64_t>(*versatz);
                eintragen(d.querverweise, nummer, e);
            } else if (art == 'f') {
                eintragen(d.querverweise, nummer, QuerverweisEintrag{});
            }
        }
    }
}

// Follows Prev from the newest section, at most 101 sections and no offset twice. Since eintragen
// keeps the first entry for a number, newer sections win. Succeeds only with some entry read and a
// Root in the merged trailer.
bool liesKette(PdfDokument& d, std::int64_t start) {
    std::set<std::int64_t> gelesen;
    std::unordered_set<std::string> schluessel;
    std::int64_t versatz = start;
    for (int n = 0; n < 101; ++n) {
        if (gelesen.count(versatz) || versatz < 0 || static_cast<std::uint64_t>(versatz) >= d.datei.size()) break;
        gelesen.insert(versatz);
        PdfCursor c{d.datei, static_cast<std::size_t>(versatz)};
        ueberspringeLeerraum(c);
        PdfWoerterbuch trailer;
        if (beginntMit(d.datei, c.pos, "xref")) {
            c.pos += 4;
            if (!liesTabelle(d, c, trailer)) return false;
        } else {
            auto w = liesQuerverweisStrom(d, c.pos);
            if (!w) return false;
            trailer = std::move(*w);
        }
        if (trailer.eintraege.empty()) break;
        // The stream named by XRefStm is read after its section's own table, so it only adds
        // numbers that neither the table nor newer sections define; its failure is ignored.
        if (const PdfObjekt* x = nachschlagen(trailer, "XRefStm"); x && x->art == PdfObjekt::Art::ganzzahl && x->ganzzahl >= 0 &&
                                                                  static_cast<std::uint64_t>(x->ganzzahl) < d.datei.size()) {
            (void)liesQuerverweisStrom(d, static_cast<std::size_t>(x->ganzzahl));
        }
        // Trailer keys merge the same way: the newest section's value stays, and older sections
        // only add keys it lacks.
        for (auto& [k, v] : trailer.eintraege)
            if (schluessel.insert(k).second) d.trailer.eintraege.emplace_back(k, v);
        const PdfObjekt* prev = nachschlagen(trailer, "Prev");
        if (!prev || prev->art != PdfObjekt::Art::ganzzahl) break;
        versatz = prev->ganzzahl;
    }
    return !d.querverweise.empty() && nachschlagen(d.trailer, "Root") != nullptr;
}

// Rebuilds the cross-references by scanning the file for "n g obj" and ignores any table.
// Everything derived from the old map is cleared first; then a trailer with Root is sought, and
// without one a Catalog object becomes Root.
void repariere(PdfDokument& d) {
    d.querverweise.clear();
    d.trailer.eintraege.clear();
    d.objektCache.clear();
    d.stromCache.clear();
    d.versatzCache.clear();
    d.repariert = true;
    const BytesView b = d.datei;
    // Each "obj" is checked backwards for whitespace, generation digits, whitespace, number digits
    // and then whitespace, a delimiter or the file start. In "\n12 0 obj" number 12 is recorded at
    // the offset of the 1; endobj fails at once, since 'd' precedes it.
    for (std::size_t p = finde(b, 0, "obj"); p != std::string_view::npos; p = finde(b, p + 3, "obj")) {
        std::size_t q = p;
        while (q > 0 && istLeerraum(b[q - 1])) --q;
        const std::size_t genEnde = q;
        while (q > 0 && istZiffer(b[q - 1])) --q;
        if (q == genEnde || q == 0) continue;
        const std::size_t leerEnde = q;
        while (q > 0 && istLeerraum(b[q - 1])) --q;
        if (q == leerEnde) continue;
        const std::size_t nrEnde = q;
        while (q > 0 && istZiffer(b[q - 1])) --q;
        if (q == nrEnde) continue;
        if (q > 0 && !istLeerraum(b[q - 1]) && !istTrenner(b[q - 1])) continue;
        // Only digits, counted in place: this runs at every "obj" of a damaged file.
        std::uint64_t nummer = 0;
        // The loop stops once the number passes OBJEKTNUMMER_HOECHSTENS, so a long digit run
        // cannot overflow it.
        for (std::size_t i = q; i < nrEnde && nummer <= OBJEKTNUMMER_HOECHSTENS; ++i) nummer = nummer * 10 + (b[i] - '0');
        if (nummer > OBJEKTNUMMER_HOECHSTENS) continue;
        QuerverweisEintrag e;
        e.art = QuerverweisEintrag::Art::versatz;
        e.versatz = q;
        // Unlike eintragen, assignment lets a later definition replace an earlier one, so the last
        // object in the file with a number wins.
        d.querverweise[static_cast<std::uint32_t>(nummer)] = e;
    }
    // Each trailer dictionary with a Root replaces the one before, so the last in the file is
    // used; each parse is charged.
    for (std::size_t p = finde(b, 0, "trailer"); p != std::string_view::npos; p = finde(b, p + 7, "trailer")) {
        if (d.parseRest == 0) break;
        PdfCursor c{b, p + 7};
        auto t = liesObjekt(c, 0);
        nimmParse(d, c.pos - (p + 7));
        if (t && t->art == PdfObjekt::Art::woerterbuch && nachschlagen(*t->woerterbuch, "Root"))
            d.trailer = *t->woerterbuch;
    }
    if (nachschlagen(d.trailer, "Root")) return;
    // The first Catalog dictionary in number order becomes Root. This resolves objects and fills
    // the caches, which oeffnePdf clears afterwards.
    for (const auto& [nummer, eintrag] : d.querverweise) {
        const PdfObjekt o = holeObjekt(d, nummer, 0);
        if (o.art != PdfObjekt::Art::woerterbuch) continue;
        const PdfObjekt* typ = nachschlagen(*o.woerterbuch, "Type");
        if (typ && typ->istName("Catalog")) {
            PdfObjekt v = neuesObjekt(PdfObjekt::Art::verweis);
            v.verweis.nummer = nummer;
            d.trailer.eintraege.emplace_back("Root", std::move(v));
            return;
        }
    }
}

}  // namespace

// The document views datei without copying it, so those bytes must outlive it. The chain from the
// last startxref in the final 4096 bytes is read, and if that fails the file is repaired by
// scanning; without a Root the file is refused.
std::optional<PdfDokument> oeffnePdf(BytesView datei) {
    PdfDokument d;
    d.datei = datei;
    const std::size_t n = d.datei.size();
    // A few passes over the file; object streams add a few passes over what they decode to.
    d.parseRest = n > std::numeric_limits<std::size_t>::max() / 8 ? std::numeric_limits<std::size_t>::max() / 2 : 4 * n;
    const BytesView b = d.datei;
    std::optional<std::int64_t> start;
    {
        const std::size_t ab = n > 4096 ? n - 4096 : 0;
        const std::string_view t = alsText(b.subspan(ab));
        const std::size_t p = t.rfind("startxref");
        if (p != std::string_view::npos) {
            PdfCursor c{b, ab + p + 9};
            ueberspringeLeerraum(c);
            start = liesGanzzahl(c);
            if (start && *start < 0) start.reset();
        }
    }
    // A failed chain may have left entries behind; repariere clears them before it scans.
    bool gut = start && liesKette(d, *start);
    if (!gut) repariere(d);
    // Objects resolved while the map was half built may read differently now.
    d.objektCache.clear();
    d.stromCache.clear();
    d.versatzCache.clear();
    if (!nachschlagen(d.trailer, "Root")) return std::nullopt;
    return d;
}

// Looks in objektCache first, then follows the entry to a byte offset or into an object stream. A
// missing or free entry or any failure gives a default object, cached like any result; the cut at
// depth 32 returns before caching.
PdfObjekt holeObjekt(PdfDokument& d, std::uint32_t nummer, int tiefe) {
    if (const auto i = d.objektCache.find(nummer); i != d.objektCache.end()) return i->second;
    if (tiefe > 32) return PdfObjekt{};
    PdfObjekt ergebnis;
    const auto e = d.querverweise.find(nummer);
    if (e != d.querverweise.end()) {
        const QuerverweisEintrag& q = e->second;
        if (q.art == QuerverweisEintrag::Art::versatz) {
            if (q.versatz < d.datei.size()) {
                // Numbers that point at one position share its parse.
                auto v = d.versatzCache.find(q.versatz);
                // The parse is cached even when it fails, so a bad offset is parsed and charged
                // only once.
                if (v == d.versatzCache.end())
                    v = d.versatzCache.emplace(q.versatz, liesIndirektGezaehlt(d, static_cast<std::size_t>(q.versatz))).first;
                if (v->second) ergebnis = *v->second;
            }
        } else if (q.art == QuerverweisEintrag::Art::imStrom) {
            // A null inhalt stored in stromCache records a stream that failed, so it is not
            // decoded again.
            std::shared_ptr<const ObjektStromInhalt> inhalt;
            bool bekannt = false;
            if (const auto s = d.stromCache.find(q.strom); s != d.stromCache.end()) {
                inhalt = s->second;
                bekannt = true;
            }
            if (!bekannt) {
                // Fetched one level deeper, so object streams stored inside object streams end at
                // the depth limit.
                const PdfObjekt strom = holeObjekt(d, q.strom, tiefe + 1);
                if (strom.art == PdfObjekt::Art::strom) {
                    bekannt = true;  // from here on the outcome is fixed, so a failure is remembered too
                    auto neu = std::make_shared<ObjektStromInhalt>();
                    bool gut = false;
                    const PdfWoerterbuch& w = *strom.woerterbuch;
                    const auto daten = dekodiereStrom(d, w, strom.stromDaten, tiefe + 1);
                    const PdfObjekt* nRoh = nachschlagen(w, "N");
                    const PdfObjekt* fRoh = nachschlagen(w, "First");
                    const PdfObjekt nObj = nRoh ? aufloesen(d, *nRoh, tiefe + 1) : PdfObjekt{};
                    const PdfObjekt fObj = fRoh ? aufloesen(d, *fRoh, tiefe + 1) : PdfObjekt{};
                    // Parsing an object stream may cost a few passes over what it decoded to. All
                    // decoded bytes together stay within the decode budget, so this cannot overflow.
                    if (daten) d.parseRest += 4 * daten->size();
                    // N is capped at 999999 and First must be non-negative. The header holds N
                    // pairs of object number and offset from First, and one bad pair discards the
                    // whole stream.
                    if (daten && nObj.art == PdfObjekt::Art::ganzzahl && nObj.ganzzahl >= 0 && nObj.ganzzahl <= 999999 &&
                        fObj.art == PdfObjekt::Art::ganzzahl && fObj.ganzzahl >= 0) {
                        gut = true;
                        PdfCursor c{*daten, 0};
                        std::vector<std::pair<std::int64_t, std::int64_t>> paare;
                        for (std::int64_t k = 0; k < nObj.ganzzahl && gut; ++k) {
                            ueberspringeLeerraum(c);
                            const auto nr = liesGanzzahl(c);
                            ueberspringeLeerraum(c);
                            const auto ab = nr ? liesGanzzahl(c) : std::nullopt;
                            if (!nr || !ab || *nr < 0 || *ab < 0) gut = false;
                            else paare.emplace_back(*nr, *ab);
                        }
                        if (gut) {
                            const std::uint64_t erst = static_cast<std::uint64_t>(fObj.ganzzahl);
                            // Entries that share a position share one parse: the object there is the same.
                            std::map<std::uint64_t, std::optional<PdfObjekt>> gelesen;
                            for (const auto& [nr, ab] : paare) {
                                // An offset past the decoded data skips only that entry.
                                if (erst >= daten->size() || static_cast<std::uint64_t>(ab) >= daten->size() - erst) continue;
                                const std::uint64_t stelle = erst + static_cast<std::uint64_t>(ab);
                                auto g = gelesen.find(stelle);
                                if (g == gelesen.end()) {
                                    if (d.parseRest == 0) break;  // past the parse budget objects read as null
                                    PdfCursor oc{*daten, static_cast<std::size_t>(stelle)};
                                    auto o = liesObjekt(oc, 0);
                                    // A refused charge ends the remaining entries, which then read
                                    // as null.
                                    if (!nimmParse(d, oc.pos - static_cast<std::size_t>(stelle))) break;
                                    g = gelesen.emplace(stelle, std::move(o)).first;
                                }
                                // An object that failed to parse is left out, so later list
                                // indices can differ from header positions.
                                if (!g->second) continue;
                                const auto nr32 = static_cast<std::uint32_t>(nr);
                                // emplace keeps the first position of a number listed more than
                                // once.
                                neu->ersteStelle.emplace(nr32, neu->objekte.size());
                                neu->objekte.emplace_back(nr32, *g->second);
                            }
                        }
                    }
                    if (gut) inhalt = std::move(neu);
                    d.stromCache[q.strom] = inhalt;
                }
            }
            if (inhalt) {
                const auto& liste = inhalt->objekte;
                // The entry's index is used when the object there has the wanted number; otherwise
                // the number's first position in the list is used, which covers indices shifted by
                // skipped entries.
                if (q.versatz < liste.size() && liste[static_cast<std::size_t>(q.versatz)].first == nummer) {
                    ergebnis = liste[static_cast<std::size_t>(q.versatz)].second;
                } else if (const auto s = inhalt->ersteStelle.find(nummer); s != inhalt->ersteStelle.end()) {
                    ergebnis = liste[s->second].second;
                }
            }
        }
    }
    d.objektCache[nummer] = ergebnis;
    return ergebnis;
}

// HoleObjekt can itself return a reference, for an object that is just "5 0 R", so resolving
// repeats; from tiefe 0, a ninth lookup that still gives a reference ends in a default object.
PdfObjekt aufloesen(PdfDokument& d, const PdfObjekt& o, int tiefe) {
    if (o.art != PdfObjekt::Art::verweis) return o;
    PdfObjekt r = holeObjekt(d, o.verweis.nummer, tiefe + 1);
    if (r.art != PdfObjekt::Art::verweis) return r;
    if (tiefe >= 8) return PdfObjekt{};
    return aufloesen(d, r, tiefe + 1);
}

// ---- Embedded files ------------------------------------------------------------

namespace {

// The stream of a file specification, without decoding it.
std::optional<PdfObjekt> dateiStromVon(PdfDokument& d, const PdfWoerterbuch& spez) {
    // F is tried before UF, and the first that resolves to a stream is returned; a missing or
    // empty EF gives nothing.
    const PdfObjekt* efRoh = nachschlagen(spez, "EF");
    if (!efRoh) return std::nullopt;
    const PdfObjekt ef = aufloesen(d, *efRoh, 0);
    if (ef.art != PdfObjekt::Art::woerterbuch || ef.woerterbuch->eintraege.empty()) return std::nullopt;
    for (const char* k : {"F", "UF"}) {
        if (const PdfObjekt* s = nachschlagen(*ef.woerterbuch, k)) {
            PdfObjekt strom = aufloesen(d, *s, 0);
            if (strom.art == PdfObjekt::Art::strom) return strom;
        }
    }
    return std::nullopt;
}

}  // namespace

// A specification without a stream gives a default result, not one flagged as too large.
DateiInhalt liesDateiStrom(PdfDokument& d, const PdfWoerterbuch& spezifikation, std::size_t hoechstens) {
    const auto strom = dateiStromVon(d, spezifikation);
    if (!strom) return {};
    return dekodiereDateiStrom(d, *strom->woerterbuch, strom->stromDaten, hoechstens);
}

// No limit of its own: only the document's decode budget bounds the bytes, and the too-large flag
// is dropped.
std::optional<Bytes> liesDateiStrom(PdfDokument& d, const PdfWoerterbuch& spezifikation) {
    return liesDateiStrom(d, spezifikation, std::numeric_limits<std::size_t>::max()).daten;
}

// Reads through the shared document, so it works after the listing call has returned; without a
// document or specification it gives a default result.
DateiInhalt EingebetteteDatei::daten(std::size_t hoechstens) const {
    if (!dokument || !spezifikation) return {};
    return liesDateiStrom(*dokument, *spezifikation, hoechstens);
}

std::optional<Bytes> EingebetteteDatei::daten() const { return daten(std::numeric_limits<std::size_t>::max()).daten; }

// Reads each Names array as key and value pairs and visits each Kids entry as a subtree. Nodes
// below depth 7 are ignored, and the document's knotenRest and paarRest cap nodes and pairs across
// all calls, even when Kids are shared. Each file found is appended with its name and dok.
void durchlaufeNamensbaum(const std::shared_ptr<PdfDokument>& dok, const PdfWoerterbuch& knoten,
                          std::vector<EingebetteteDatei>& liste, int tiefe) {
    PdfDokument& d = *dok;
    // The node is counted before its emptiness is checked, so even empty nodes use up knotenRest.
    if (tiefe > 7 || d.knotenRest <= 0) return;
    --d.knotenRest;
    if (knoten.eintraege.empty()) return;
    if (const PdfObjekt* namenRoh = nachschlagen(knoten, "Names")) {
        const PdfObjekt namen = aufloesen(d, *namenRoh, 0);
        if (namen.art == PdfObjekt::Art::feld) {
            const PdfFeld& f = *namen.feld;
            // An odd last element without a partner is ignored.
            for (std::size_t i = 0; i + 1 < f.size(); i += 2) {
                if (d.paarRest == 0) return;
                --d.paarRest;
                const PdfObjekt schluessel = aufloesen(d, f[i], 0);
                const PdfObjekt wert = aufloesen(d, f[i + 1], 0);
                if (wert.art != PdfObjekt::Art::woerterbuch) continue;
                const PdfWoerterbuch& spez = *wert.woerterbuch;
                const auto strom = dateiStromVon(d, spez);
                // Only specifications whose stream exists and whose filters are all known are
                // listed.
                if (!strom || !filterLesbarAufTiefe(d, *strom->woerterbuch, 0)) continue;
                std::string name;
                bool gefunden = false;
                // The name comes from UF, then F, and only then from the tree key; a key that is
                // not a string gives an empty name.
                for (const char* k : {"UF", "F"}) {
                    if (const PdfObjekt* n = nachschlagen(spez, k)) {
                        const PdfObjekt t = aufloesen(d, *n, 0);
                        if (t.art == PdfObjekt::Art::text) {
                            name = pdfText(t.bytes);
                            gefunden = true;
                            break;
                        }
                    }
                }
                if (!gefunden) name = schluessel.art == PdfObjekt::Art::text ? pdfText(schluessel.bytes) : std::string();
                liste.push_back(EingebetteteDatei{std::move(name), dok, wert.woerterbuch});
            }
        }
    }
    if (const PdfObjekt* kidsRoh = nachschlagen(knoten, "Kids")) {
        const PdfObjekt kids = aufloesen(d, *kidsRoh, 0);
        if (kids.art == PdfObjekt::Art::feld) {
            for (const PdfObjekt& k : *kids.feld) {
                if (d.knotenRest <= 0) return;
                const PdfObjekt kind = aufloesen(d, k, 0);
                if (kind.art == PdfObjekt::Art::woerterbuch) durchlaufeNamensbaum(dok, *kind.woerterbuch, liste, tiefe + 1);
            }
        }
    }
}

std::optional<std::vector<EingebetteteDatei>> eingebetteteDateien(BytesView pdf) {
    // Copies the bytes into a shared buffer, so the returned files stay readable after the
    // caller's bytes are gone.
    return eingebetteteDateien(std::make_shared<const Bytes>(pdf.begin(), pdf.end()));
}

namespace {

// BeSitz is kept with the document so the bytes it views stay alive. An encrypted file, or one
// without a Names EmbeddedFiles tree, gives an empty list; only a file that cannot be opened or a
// Root that is not a dictionary gives no result.
std::optional<std::vector<EingebetteteDatei>> dateienAus(BytesView pdf, std::shared_ptr<const Bytes> besitz) {
    auto geoeffnet = oeffnePdf(pdf);
    if (!geoeffnet) return std::nullopt;
    auto d = std::make_shared<PdfDokument>(std::move(*geoeffnet));
    d->besitz = std::move(besitz);
    std::vector<EingebetteteDatei> liste;
    if (nachschlagen(d->trailer, "Encrypt")) return liste;
    const PdfObjekt* rootRoh = nachschlagen(d->trailer, "Root");
    // RootRoh is not null here, since oeffnePdf refuses a trailer without Root.
    const PdfObjekt root = aufloesen(*d, *rootRoh, 0);
    if (root.art != PdfObjekt::Art::woerterbuch) return std::nullopt;
    const PdfObjekt* namenRoh = nachschlagen(*root.woerterbuch, "Names");
    if (!namenRoh) return liste;
    const PdfObjekt namen = aufloesen(*d, *namenRoh, 0);
    if (namen.art != PdfObjekt::Art::woerterbuch) return liste;
    const PdfObjekt* efRoh = nachschlagen(*namen.woerterbuch, "EmbeddedFiles");
    if (!efRoh) return liste;
    const PdfObjekt ef = aufloesen(*d, *efRoh, 0);
    if (ef.art != PdfObjekt::Art::woerterbuch) return liste;
    durchlaufeNamensbaum(d, *ef.woerterbuch, liste, 0);
    return liste;
}

}  // namespace

// The view is taken before pdf is moved into the document, which then keeps the buffer alive.
std::optional<std::vector<EingebetteteDatei>> eingebetteteDateien(std::shared_ptr<const Bytes> pdf) {
    if (!pdf) return std::nullopt;
    const BytesView v = *pdf;
    return dateienAus(v, std::move(pdf));
}

// The document owns nothing and views pdf directly, so pdf must outlive the returned list and
// every read through it.
std::optional<std::vector<EingebetteteDatei>> eingebetteteDateienOhneKopie(BytesView pdf) { return dateienAus(pdf, nullptr); }

// ---- Text strings ----------------------------------------------------------------

std::string pdfText(std::string_view b) {
    // A big-endian UTF-16 byte order mark selects UTF-16 for the rest; a UTF-8 mark hands the rest
    // to utf8Ersetzt.
    if (b.size() >= 2 && static_cast<std::uint8_t>(b[0]) == 0xFE && static_cast<std::uint8_t>(b[1]) == 0xFF) {
        // An odd last byte is dropped here, not replaced.
        return utf8AusUtf16Bytes(b.substr(2, (b.size() - 2) & ~std::size_t{1}), true);
    }
    if (b.size() >= 3 && static_cast<std::uint8_t>(b[0]) == 0xEF && static_cast<std::uint8_t>(b[1]) == 0xBB &&
        static_cast<std::uint8_t>(b[2]) == 0xBF)
        return utf8Ersetzt(b.substr(3));
    // Without a mark each byte is one character: 0x18 to 0x1F and 0x80 to 0x9F go through TIEF and
    // HOCH, 0xA0 to one fixed code point, any other byte to the code point of its own value, each
    // appended as UTF-8.
    static constexpr char32_t TIEF[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static constexpr char32_t HOCH[32] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD};
    std::string r;
    for (char ch : b) {
        const std::uint8_t x = static_cast<std::uint8_t>(ch);
        char32_t c = x;
        if (x >= 0x18 && x <= 0x1F) c = TIEF[x - 0x18];
        else if (x >= 0x80 && x <= 0x9F) c = HOCH[x - 0x80];
        else if (x == 0xA0) c = 0x20AC;
        haengeUtf8An(r, c);
    }
    return r;
}

}  // namespace velk
