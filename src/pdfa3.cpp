/*
 * Turns a PDF that ends in a classic cross-reference table into a PDF/A-3 file carrying one
 * embedded attachment, working in place on the caller's buffer. The conversion first reads
 * startxref, the xref table and trailer, and every older section reached through /Prev. It then
 * checks that each object in use starts before the old table, cuts the file there and adds a
 * binary comment line if one is missing. Next it blanks forbidden entries with spaces and appends
 * six new objects, followed by a single-section table and trailer. A small lexer reads the trailer
 * and catalog dictionaries, and helpers build PDF and XMP dates, a SipHash-based document
 * identifier and an ICC version 2 sRGB profile. The only state shared between calls is the
 * thread-local identifier key. Object offsets in the map must be moved whenever bytes are
 * inserted; space blanking keeps them valid.
 */
#include "pdfa3.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "cii.h"
#include "plattform.h"
#include "pruefung.h"
#include "texte.h"
#include "unicode.h"
#if defined(VELK_MACOS)
#include "mac_pfade.h"
#endif

namespace velk {
namespace MVPdfA3 {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Detail text used whenever the bytes at startxref are not the keyword "xref", or a trailer has
// /XRefStm: both are layouts this code does not read.
constexpr std::string_view querverweisStream = "Querverweis-Stream";

// Offsets are written with ten digits; the output must stay below that.
constexpr std::uint64_t groessteEingabe = 9'000'000'000ULL;
// More sections than this in one /Prev chain is no real file.
constexpr std::size_t hoechsteAbschnitte = 100'000;

// Shorthands for the four input failures; only nichtUnterstuetzt carries a detail, which
// pdfFehlerText shows in parentheses.
Fehler keinPdf() { return Fehler{Fehler::keinPDF, {}}; }
Fehler nichtLesbar() { return Fehler{Fehler::querverweisNichtLesbar, {}}; }
Fehler katalogFehlt() { return Fehler{Fehler::katalogNichtGefunden, {}}; }
Fehler nichtUnterstuetzt(std::string_view was) { return Fehler{Fehler::nichtUnterstuetzt, std::string(was)}; }

// The six PDF white-space bytes: NUL, tab, LF, form feed, CR and space.
bool istPdfWeiss(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// PDF delimiters; '%' is among them so that a comment ends a name or number token.
bool istTrenner(unsigned char c) {
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}
bool istZiffer(unsigned char c) { return c >= '0' && c <= '9'; }
// Reads a byte as unsigned so that comparisons such as >= 0x80 work whatever the sign of char.
unsigned char at(std::string_view t, std::size_t i) { return static_cast<unsigned char>(t[i]); }

// The first occurrence of nadel that starts at or after ab and before bis.
std::size_t findeVor(std::string_view t, std::string_view nadel, std::size_t ab, std::size_t bis) {
    // An empty range or a start past the text gives npos rather than a substring error.
    if (ab >= t.size() || bis <= ab) return npos;
    // The view reaches nadel.size() - 1 bytes past bis, so a match may start before bis and end
    // after it. With a text of 100 bytes, nadel "obj", ab 10 and bis 20, the view is [10, 22): a
    // match at 19 is found, one at 20 is not.
    const std::size_t sichtEnde = std::min(t.size(), bis + nadel.size() - 1);
    const std::size_t p = t.substr(ab, sichtEnde - ab).find(nadel);
    return p == npos ? npos : ab + p;
}

// LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool istZeilenumbruch(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lines split at every Unicode line break, trimmed of horizontal blanks,
// empty ones dropped.
std::vector<std::string_view> zeilen(std::string_view text) {
    std::vector<std::string_view> z;
    std::size_t anfang = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t vor = pos;
        // Tables are ASCII nearly always; only other bytes need decoding.
        const auto b = static_cast<unsigned char>(text[pos]);
        // naechstesZeichen advances pos past a multi-byte sequence itself; the ASCII case steps by
        // one here.
        const char32_t c = b < 0x80 ? (++pos, char32_t{b}) : naechstesZeichen(text, pos);
        // CR LF counts as two breaks with an empty piece between them, and that piece is dropped
        // below, so CR LF, CR and LF all end exactly one line.
        if (istZeilenumbruch(c)) {
            const auto zeile = ohneLeerraum(text.substr(anfang, vor - anfang));
            if (!zeile.empty()) z.push_back(zeile);
            anfang = pos;
        }
    }
    // The last line needs no break after it.
    const auto zeile = ohneLeerraum(text.substr(anfang));
    if (!zeile.empty()) z.push_back(zeile);
    return z;
}

// Pieces between runs of U+0020: the first ones in `s`, how many there are
// in all as the result, counted only up to the size of `s`. A table line
// needs no more, and a table has one line per object.
template <std::size_t N>
std::size_t stuecke(std::string_view zeile, std::array<std::string_view, N>& s) {
    std::size_t n = 0;
    std::size_t i = 0;
    // The loop stops once N pieces are stored, so "0000000017 00000 n extra" with N = 3 yields 3
    // and the fourth piece is never looked at; "0 6" yields 2.
    while (i < zeile.size() && n < N) {
        while (i < zeile.size() && zeile[i] == ' ') ++i;
        const std::size_t anfang = i;
        while (i < zeile.size() && zeile[i] != ' ') ++i;
        if (i > anfang) s[n++] = zeile.substr(anfang, i - anfang);
    }
    return n;
}

// --- A minimal PDF lexer for trailer and catalog dictionaries --------------

std::size_t ueberspringeLeer(std::string_view t, std::size_t p) {
    // A comment runs up to CR or LF without consuming it; the next round then skips that byte as
    // white space.
    while (p < t.size()) {
        if (istPdfWeiss(at(t, p))) {
            ++p;
        } else if (t[p] == '%') {
            while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
        } else {
            break;
        }
    }
    return p;
}

// Position after the literal string that opens at p, or npos.
std::size_t endeLiteral(std::string_view t, std::size_t p) {
    // Depth counts nested parentheses; for "(a(b)c)" it rises to 2, falls to 1 at the first ')'
    // and returns after the second.
    std::size_t tiefe = 0;
    for (std::size_t i = p; i < t.size(); ++i) {
        const char c = t[i];
        // A backslash skips the next byte, so "\)" and "\(" neither close nor open a level.
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++tiefe;
        } else if (c == ')') {
            // A ')' before any '(' is ignored instead of underflowing the depth.
            if (tiefe > 0 && --tiefe == 0) return i + 1;
        }
    }
    return npos;
}

// Position after the token that starts at p (p is not white space), or npos
// when a string is not closed. "<<" and ">>" count as tokens.
std::size_t tokenEnde(std::string_view t, std::size_t p) {
    const char c = t[p];
    if (c == '(') return endeLiteral(t, p);
    if (c == '<') {
        // "<<" is two bytes; otherwise a hex string such as "<3A>" ends just after its '>'.
        if (p + 1 < t.size() && t[p + 1] == '<') return p + 2;
        const std::size_t e = t.find('>', p + 1);
        return e == npos ? npos : e + 1;
    }
    // A lone '>' cannot start a valid token, so it reports npos like an unclosed string.
    if (c == '>') return (p + 1 < t.size() && t[p + 1] == '>') ? p + 2 : npos;
    if (c == '[' || c == ']' || c == '{' || c == '}') return p + 1;
    // Names, numbers and keywords: e starts at p + 1, so a name's leading '/' is consumed and the
    // run stops at white space or the next delimiter.
    std::size_t e = p + 1;
    while (e < t.size() && !istPdfWeiss(at(t, e)) && !istTrenner(at(t, e))) ++e;
    return e;
}

bool beginntMit(std::string_view t, std::size_t p, std::string_view was) {
    // The p <= size check keeps substr from throwing when p is just past the text.
    return p <= t.size() && t.substr(p).substr(0, was.size()) == was;
}

// Position after the value that starts at p: a balanced run of "<<"/">>" and
// "[" / "]" or a single token. npos when it is not closed.
std::size_t wertEnde(std::string_view t, std::size_t p) {
    // Example: for "[1 [2] 3] /K", depth goes 1, 2, 1, 0 and the result is the position just after
    // the outer ']'; for a plain "12" the loop runs once and returns after the token.
    std::size_t tiefe = 0;
    do {
        p = ueberspringeLeer(t, p);
        if (p >= t.size()) return npos;
        if (beginntMit(t, p, "<<") || t[p] == '[') {
            ++tiefe;
            p += t[p] == '[' ? 1 : 2;
        } else if (beginntMit(t, p, ">>") || t[p] == ']') {
            // A closer with nothing open means the value is malformed, not an empty value.
            if (tiefe == 0) return npos;
            --tiefe;
            p += t[p] == ']' ? 1 : 2;
        } else {
            const std::size_t e = tokenEnde(t, p);
            if (e == npos) return npos;
            // An unclosed dictionary must not reach into the next object.
            const std::string_view tok = t.substr(p, e - p);
            // These keywords can only appear when a "<<" or "[" was never closed before the
            // object's end.
            if (tok == "obj" || tok == "endobj" || tok == "stream" || tok == "endstream") return npos;
            p = e;
        }
    } while (tiefe > 0);
    return p;
}

bool istGanzzahlToken(std::string_view tok) {
    // Digits only, so "-1" or "+3" is not an integer token here.
    if (tok.empty()) return false;
    return std::all_of(tok.begin(), tok.end(), [](char c) { return istZiffer(static_cast<unsigned char>(c)); });
}

// Both views point into the text that was parsed and are valid only while it lives.
struct Paar {
    std::string_view schluessel;
    std::string_view wert;
};

// The top-level entries of the dictionary that opens at p ("<<"); a value
// "N G R" is kept whole. None when the dictionary is not well formed.
std::optional<std::vector<Paar>> liesWoerterbuch(std::string_view t, std::size_t p) {
    // Keys are kept in source order, and only the top level is split; nested dictionaries and
    // arrays stay whole inside a value.
    if (!beginntMit(t, p, "<<")) return std::nullopt;
    std::vector<Paar> eintraege;
    p += 2;
    while (true) {
        p = ueberspringeLeer(t, p);
        if (p >= t.size()) return std::nullopt;
        // "<< >>" gives an empty list, which is distinct from the nullopt of a malformed
        // dictionary.
        if (beginntMit(t, p, ">>")) return eintraege;
        // Every key must be a name; anything else at key position rejects the whole dictionary.
        if (t[p] != '/') return std::nullopt;
        const std::size_t schluesselEnde = tokenEnde(t, p);
        const std::string_view schluessel = t.substr(p, schluesselEnde - p);
        p = ueberspringeLeer(t, schluesselEnde);
        // A key with no value before ">>" is malformed.
        if (p >= t.size() || beginntMit(t, p, ">>")) return std::nullopt;
        const std::size_t anfang = p;
        std::size_t ende = wertEnde(t, p);
        if (ende == npos) return std::nullopt;
        // For "/Root 1 0 R" the first value is "1"; the next token "0" is digits and is followed
        // by an 'R' that is a token of its own, so the value grows to "1 0 R". In "/Size 5 /Root"
        // the byte after 5 is '/', so the value stays "5".
        if (istGanzzahlToken(t.substr(anfang, ende - anfang))) {
            const std::size_t g = ueberspringeLeer(t, ende);
            if (g < t.size() && istZiffer(at(t, g))) {
                const std::size_t gEnde = tokenEnde(t, g);
                const std::size_t r = ueberspringeLeer(t, gEnde);
                if (istGanzzahlToken(t.substr(g, gEnde - g)) && r < t.size() && t[r] == 'R' && tokenEnde(t, r) == r + 1)
                    ende = r + 1;
            }
        }
        eintraege.push_back({schluessel, t.substr(anfang, ende - anfang)});
        p = ende;
    }
}

// When a key appears twice, the first entry wins.
std::optional<std::string_view> wertVon(const std::vector<Paar>& d, std::string_view schluessel) {
    for (const auto& e : d)
        if (e.schluessel == schluessel) return e.wert;
    return std::nullopt;
}

// The dictionary after an optional "trailer" keyword, white space and
// comments; else the first "<<" of the text.
std::optional<std::vector<Paar>> erstesWoerterbuch(std::string_view text) {
    // Leading white space and comments are skipped before "trailer" is looked for.
    std::size_t p = ueberspringeLeer(text, 0);
    if (beginntMit(text, p, "trailer")) p = ueberspringeLeer(text, p + 7);
    // Fallback: the first "<<" anywhere in the text, which for a trailer section is the trailer
    // dictionary.
    if (!beginntMit(text, p, "<<")) p = text.find("<<");
    if (p == npos) return std::nullopt;
    return liesWoerterbuch(text, p);
}

// The tokens of a value such as "1 0 R".
std::vector<std::string_view> tokens(std::string_view wert) {
    // Stops quietly at an unclosed string and returns the tokens found so far.
    std::vector<std::string_view> z;
    std::size_t p = 0;
    while (true) {
        p = ueberspringeLeer(wert, p);
        if (p >= wert.size()) return z;
        const std::size_t e = tokenEnde(wert, p);
        if (e == npos) return z;
        z.push_back(wert.substr(p, e - p));
        p = e;
    }
}

// ende is where parsing of the object's body can start.
struct Objektkopf {
    std::int64_t nummer = 0;
    std::int64_t generation = 0;
    std::size_t ende = 0;  // after "obj"
};

// "N G obj" starting exactly at p, wholly before bis.
std::optional<Objektkopf> liesObjektkopf(std::string_view t, std::size_t p, std::size_t bis) {
    // Every read below stops at bis, so a header that crosses the cut is not accepted.
    bis = std::min(bis, t.size());
    auto zahl = [&](std::int64_t& wert) {
        const std::size_t anfang = p;
        while (p < bis && istZiffer(at(t, p)) && p - anfang < 12) ++p;
        // A run of more than 12 digits is rejected rather than read, as is an empty run.
        if (p == anfang || (p < bis && istZiffer(at(t, p)))) return false;
        wert = *ganzzahlAusText(t.substr(anfang, p - anfang));
        return true;
    };
    auto weiss = [&] {
        const std::size_t anfang = p;
        while (p < bis && istPdfWeiss(at(t, p))) ++p;
        return p > anfang;
    };
    Objektkopf k;
    if (!zahl(k.nummer) || !weiss() || !zahl(k.generation) || !weiss()) return std::nullopt;
    // "obj" must end no later than bis.
    if (!beginntMit(t, p, "obj") || p + 3 > bis) return std::nullopt;
    p += 3;
    // "12 0 obj<<" is accepted, because '<' is a delimiter, while "12 0 object" is not.
    if (p < t.size() && !istPdfWeiss(at(t, p)) && !istTrenner(at(t, p))) return std::nullopt;
    k.ende = p;
    return k;
}

// Where the header line ends (after CR, LF or CR LF), or npos without one.
std::size_t kopfzeilenEnde(std::string_view t) {
    // For "%PDF-1.7\r\n%..." the result is 10; a lone CR also ends the line.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\n') return i + 1;
        if (t[i] == '\r') return (i + 1 < t.size() && t[i + 1] == '\n') ? i + 2 : i + 1;
    }
    return npos;
}

// Where the dictionary of an object may hold what is blanked: the first
// 4096 bytes, never past its stream data or its end.
std::size_t fensterEnde(std::string_view t, std::size_t o) {
    // The window is cut at the first "endobj", then at the first "stream" before it, so stream
    // data and the next object are never scanned.
    std::size_t ende = std::min(t.size(), o + 4096);
    // "endobj" first: most objects end long before 4096 bytes, and the
    // search for "stream" then stops there too.
    for (std::string_view grenze : {std::string_view("endobj"), std::string_view("stream")}) {
        const std::size_t p = findeVor(t, grenze, o, ende);
        if (p != npos) ende = p;
    }
    return ende;
}

template <class Patch>
void jedesFenster(Bytes& pdf, const Querverweise& querverweise, Patch patch) {
    const std::string_view t = alsText(pdf);
    for (const auto& [nummer, e] : querverweise) {
        if (!e.benutzt || e.offset >= t.size()) continue;
        const std::size_t o = static_cast<std::size_t>(e.offset);
        patch(o, fensterEnde(t, o));
    }
}

// Overwriting with spaces keeps the length, so every offset in the cross-reference map stays
// correct.
void blanke(Bytes& pdf, std::size_t von, std::size_t bis) {
    std::fill(pdf.begin() + static_cast<std::ptrdiff_t>(von), pdf.begin() + static_cast<std::ptrdiff_t>(bis), ' ');
}

void haengeAn(Bytes& aus, std::string_view s) { aus.insert(aus.end(), s.begin(), s.end()); }
void haengeAn(Bytes& aus, BytesView b) { aus.insert(aus.end(), b.begin(), b.end()); }

// 24 bytes hold any int64 in decimal, sign included.
std::string zahlText(std::int64_t n) {
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, n);
    return std::string(puffer, r.ptr);
}

// A number with at least `breite` digits, zeros in front.
std::string ziffern(std::uint64_t n, int breite) {
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, n);
    std::string s(puffer, r.ptr);
    if (static_cast<int>(s.size()) < breite) s.insert(0, static_cast<std::size_t>(breite) - s.size(), '0');
    return s;
}

// A PDF name's bytes: everything but the regular printable characters is
// written as #XX, so a MIME type or relationship can never end the name.
std::string pdfName(std::string_view s) {
    // "text/xml" becomes "/text#2Fxml" because '/' is a delimiter; a space becomes "#20".
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string z = "/";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F && c != '#' && !istTrenner(c)) {
            z += ch;
        } else {
            z += '#';
            z += hex[c >> 4];
            z += hex[c & 15];
        }
    }
    return z;
}

// hatPrev is set whenever /Prev is present, even when its value cannot be read and vorher stays
// empty; the caller then rejects the file instead of stopping the chain early.
struct TrailerWerte {
    std::optional<std::int64_t> groesse;
    std::optional<std::int64_t> wurzel;
    std::optional<std::int64_t> wurzelGeneration;
    std::optional<std::int64_t> vorher;
    bool hatPrev = false;
    bool verschluesselt = false;
    bool querverweisStrom = false;
};

// /Size counts only as a single token and /Root only as "N G R"; any other shape leaves the field
// empty.
std::optional<TrailerWerte> leseTrailer(std::string_view text) {
    const auto d = erstesWoerterbuch(text);
    if (!d) return std::nullopt;
    TrailerWerte w;
    if (auto v = wertVon(*d, "/Size")) {
        const auto tok = tokens(*v);
        if (tok.size() == 1) w.groesse = ganzzahlAusText(tok[0]);
    }
    if (auto v = wertVon(*d, "/Root")) {
        const auto tok = tokens(*v);
        if (tok.size() == 3 && tok[2] == "R") {
            w.wurzel = ganzzahlAusText(tok[0]);
            w.wurzelGeneration = ganzzahlAusText(tok[1]);
        }
    }
    if (auto v = wertVon(*d, "/Prev")) {
        w.hatPrev = true;
        const auto tok = tokens(*v);
        if (tok.size() == 1) w.vorher = ganzzahlAusText(tok[0]);
    }
    w.verschluesselt = wertVon(*d, "/Encrypt").has_value();
    w.querverweisStrom = wertVon(*d, "/XRefStm").has_value();
    return w;
}

// Linearized files name their linearization dictionary in the first object.
bool istLinearisiert(std::string_view t) { return t.substr(0, 1024).find("/Linearized") != npos; }

// --- Dates ------------------------------------------------------------------

struct Zeitpunkt {
    // jahr is signed and goes through the same clamp, but after the clamp it lies in 0 to 9999.
    std::int64_t jahr;
    unsigned monat, tag, stunde, minute, sekunde;
};

// Year 0 to 9999, so every field keeps its width.
constexpr std::int64_t fruehesteSekunde = -62167219200;  // 0000-01-01T00:00:00
constexpr std::int64_t spaetesteSekunde = 253402300799;  // 9999-12-31T23:59:59
// 99:59 is the largest offset whose hours still fit two digits.
constexpr std::int64_t groessterVersatz = 99 * 3600 + 59 * 60;

// Splits seconds since 1970-01-01 UTC into a calendar date and time of day.
Zeitpunkt zerlege(std::int64_t sekunden) {
    sekunden = std::clamp(sekunden, fruehesteSekunde, spaetesteSekunde);
    // Floor division: -1 second gives tage 0 and rest -1, corrected below to day -1 and 86399
    // seconds, which is 23:59:59.
    std::int64_t tage = sekunden / 86400;
    std::int64_t rest = sekunden % 86400;
    if (rest < 0) {
        rest += 86400;
        --tage;
    }
    // Days since 1970-01-01 to the proleptic Gregorian date, in eras of 400 years.
    const std::int64_t z = tage + 719468;
    // Counting the year from March puts the leap day last. For day -1: z 719467, era 4, doe
    // 135079, yoe 369, doy 305, mp 9, d 31, m 12, y 1969, giving 1969-12-31.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 to 9 are March to December and 10 to 11 are January and February.
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year after the March that starts the count.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, static_cast<unsigned>(m), static_cast<unsigned>(d), static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest % 3600 / 60), static_cast<unsigned>(rest % 60)};
}

// The clamped offset is kept so the zone text matches the time that was computed.
struct Ortszeit {
    Zeitpunkt zeit;
    std::int64_t versatz;
};

// Both inputs are clamped, so date plus offset can neither overflow nor leave the range that
// zerlege clamps to.
Ortszeit ortszeit(std::int64_t datum, std::int64_t zonenVersatz) {
    const std::int64_t v = std::clamp(zonenVersatz, -groessterVersatz, groessterVersatz);
    const std::int64_t d = std::clamp(datum, fruehesteSekunde - groessterVersatz, spaetesteSekunde + groessterVersatz);
    return {zerlege(d + v), v};
}

// --- Document identifier ---------------------------------------------------

struct IdSchluessel {
    // gezogen tells whether k0 and k1 have been set for this thread yet.
    bool gezogen = false;
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};
// Each thread draws its own key on its first identifier and keeps it until
// dokumentIdSchluesselVergessen clears it.
thread_local IdSchluessel idSchluessel;

// Little-endian: p[0] is the lowest byte.
std::uint64_t leseLe64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void schreibeLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Every caller passes a b from 1 to 63, so neither shift is by 64.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Keyed hash with C compression rounds per 8-byte block and D final rounds; v0 to v3 start from
// the two keys mixed with fixed constants.
template <int C, int D>
std::uint64_t sipHash(std::uint64_t k0, std::uint64_t k1, BytesView m) {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
    auto runde = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    auto block = [&](std::uint64_t b) {
        v3 ^= b;
        for (int i = 0; i < C; ++i) runde();
        v0 ^= b;
    };
    // ganze rounds the length down to whole 8-byte blocks.
    const std::size_t ganze = m.size() / 8 * 8;
    for (std::size_t i = 0; i < ganze; i += 8) block(leseLe64(m.data() + i));
    // The final block holds the length modulo 256 in its top byte and the leftover bytes in its
    // low bytes. For a 24-byte message there are three full blocks, and the final block is 24 <<
    // 56.
    std::uint64_t letzter = static_cast<std::uint64_t>(m.size() & 0xFF) << 56;
    for (std::size_t i = ganze; i < m.size(); ++i) letzter |= static_cast<std::uint64_t>(m[i]) << (8 * (i - ganze));
    block(letzter);
    // Marks the start of finalisation.
    v2 ^= 0xFF;
    for (int i = 0; i < D; ++i) runde();
    return v0 ^ v1 ^ v2 ^ v3;
}

// --- Colour profile ----------------------------------------------------------

void be16(Bytes& b, std::uint32_t v) {
    // Big-endian, as the ICC profile format requires.
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void be32(Bytes& b, std::uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
// Takes at most four bytes; every signature passed here has exactly four characters.
void signatur(Bytes& b, std::string_view s) { haengeAn(b, s.substr(0, 4)); }
void nullen(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }

// Signed 16.16 fixed point stored as two's complement: 1.0 gives 0x00010000, and 0.9504559… times
// 65536 rounds to 62289.
std::uint32_t s15Fixed16(double x) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(x * 65536.0))); }

constexpr std::string_view profilBeschreibung = "sRGB IEC61966-2.1 (Velkora)";
constexpr std::string_view profilRechte =
    "Copyright (c) 2026, Velkora. This sRGB display profile was made by velk. All rights reserved.";
static_assert(profilBeschreibung.size() == 27);
static_assert(profilRechte.size() == 93);

}  // namespace

// User-facing German texts; nichtUnterstuetzt adds the failure's detail.
std::string pdfFehlerText(const Fehler& f) {
    switch (f.art) {
        case Fehler::keinPDF: return "Die Datei ist kein PDF.";
        case Fehler::querverweisNichtLesbar: return "Der Aufbau des PDF ist nicht lesbar.";
        case Fehler::katalogNichtGefunden: return "Der Katalog des PDF fehlt.";
        case Fehler::nichtUnterstuetzt: return "Dieser PDF-Aufbau wird nicht unterstützt (" + f.text + ").";
        case Fehler::keinFarbprofil: return meldungstext(Meldung::farbprofilFehlt);
    }
    return {};
}

// --- Reading -------------------------------------------------------------------

Oder<std::uint64_t> findeStartxref(BytesView pdf) {
    // Uses the last "startxref" in the file, and a file of 8 bytes or fewer is rejected outright.
    const std::string_view t = alsText(pdf);
    if (t.size() <= 8) return nichtLesbar();
    const std::size_t p = t.rfind("startxref");
    if (p == npos) return nichtLesbar();
    // Only up to 31 bytes after the keyword are read, and invalid UTF-8 is replaced first so
    // naechstesZeichen can walk it. "startxref\n1234\n%%EOF" gives 1234.
    const std::size_t anfang = p + 9;
    const std::size_t ende = std::min(t.size(), p + 40);
    const std::string rest = utf8Ersetzt(t.substr(anfang, ende - anfang));
    std::size_t pos = 0;
    std::size_t tokAnfang = npos;
    std::size_t tokEnde = rest.size();
    while (pos < rest.size()) {
        const std::size_t vor = pos;
        const bool weiss = istWeissraum(naechstesZeichen(rest, pos));
        if (tokAnfang == npos) {
            if (!weiss) tokAnfang = vor;
        } else if (weiss) {
            tokEnde = vor;
            break;
        }
    }
    if (tokAnfang == npos) return nichtLesbar();
    const auto s = ganzzahlAusText(std::string_view(rest).substr(tokAnfang, tokEnde - tokAnfang));
    if (!s || *s < 0) return nichtLesbar();
    return static_cast<std::uint64_t>(*s);
}

Oder<Querverweise> liesQuerverweise(BytesView pdf, std::uint64_t s) {
    // s must point at the word "xref"; anything else, a cross-reference stream included, is
    // reported as unsupported.
    const std::string_view t = alsText(pdf);
    if (s > t.size() || t.size() - s < 4 || t.substr(static_cast<std::size_t>(s), 4) != "xref")
        return nichtUnterstuetzt(querverweisStream);
    const std::size_t anfang = static_cast<std::size_t>(s) + 4;
    // The section ends at the first "trailer" at or after s, or at the end of the file.
    std::size_t ende = t.find("trailer", static_cast<std::size_t>(s));
    if (ende == npos || ende < anfang) ende = t.size();
    // A table of valid UTF-8 (ASCII, as a rule) is read where it stands.
    std::string_view abschnitt = t.substr(anfang, ende - anfang);
    std::string ersetzt;
    if (!istGueltigesUtf8(abschnitt)) {
        ersetzt = utf8Ersetzt(abschnitt);
        abschnitt = ersetzt;
    }
    const auto z = zeilen(abschnitt);

    Querverweise q;
    std::size_t i = 0;
    while (i < z.size()) {
        std::array<std::string_view, 3> kopf;
        // A subsection header has exactly two pieces: first object number and count.
        if (stuecke(z[i++], kopf) != 2) return nichtLesbar();
        const auto erste = ganzzahlAusText(kopf[0]);
        const auto anzahl = ganzzahlAusText(kopf[1]);
        if (!erste || !anzahl || *anzahl < 0 || *erste < 0) return nichtLesbar();
        // The count may not exceed the lines left, so a false count cannot read past the table.
        if (static_cast<std::uint64_t>(*anzahl) > z.size() - i) return nichtLesbar();
        // Numbers beyond the PDF/A limit would make the new table unbounded.
        if (*anzahl > 0 && (*erste > hoechsteObjektNummer || *anzahl - 1 > hoechsteObjektNummer - *erste))
            return nichtLesbar();
        // Written as count - 1 compared with limit - first so the sum first + count - 1 is never
        // computed and cannot overflow.
        for (std::int64_t k = 0; k < *anzahl; ++k) {
            std::array<std::string_view, 3> teile;
            // The third piece decides: "n" is in use and anything else counts as free. Pieces
            // after the third are ignored.
            if (stuecke(z[i++], teile) < 3) return nichtLesbar();
            const auto offset = ganzzahlAusText(teile[0]);
            if (!offset || *offset < 0) return nichtLesbar();
            Eintrag e;
            e.offset = static_cast<std::uint64_t>(*offset);
            e.benutzt = teile[2] == "n";
            if (e.benutzt) {
                const auto gen = ganzzahlAusText(teile[1]);
                // Only entries in use need a valid generation, since free ones are later written
                // with their own fixed text.
                if (!gen || *gen < 0 || *gen > 65535) return nichtLesbar();
                e.generation = static_cast<std::uint32_t>(*gen);
            }
            // Sections mostly count upwards: then the entry goes at the end
            // without a search.
            const std::int64_t nummer = *erste + k;
            if (q.empty() || q.rbegin()->first < nummer)
                q.emplace_hint(q.end(), nummer, e);
            else
                q[nummer] = e;
        }
    }
    return q;
}

Oder<std::string> trailerText(BytesView pdf, std::uint64_t s) {
    // Returns the text from "trailer" at or after s up to the next "startxref", or to the end of
    // the file.
    const std::string_view t = alsText(pdf);
    if (s > t.size()) return nichtLesbar();
    const std::size_t anfang = t.find("trailer", static_cast<std::size_t>(s));
    if (anfang == npos) return nichtLesbar();
    std::size_t ende = t.find("startxref", anfang + 7);
    if (ende == npos) ende = t.size();
    return std::string(t.substr(anfang, ende - anfang));
}

std::optional<std::int64_t> zahlNachSchluessel(std::string_view schluessel, std::string_view text) {
    // Takes the first token of the value, so "12 0 R" gives 12.
    const auto d = erstesWoerterbuch(text);
    if (!d) return std::nullopt;
    const auto wert = wertVon(*d, schluessel);
    if (!wert) return std::nullopt;
    const auto tok = tokens(*wert);
    if (tok.empty()) return std::nullopt;
    return ganzzahlAusText(tok[0]);
}

std::optional<std::string> trailerId(std::string_view trailer) {
    // Rebuilt so that nothing but the two strings and white space survives. "[<AB>\n<CD>]" becomes
    // "[<AB> <CD>]"; any other shape gives nullopt, and the caller then makes a new identifier.
    const auto d = erstesWoerterbuch(trailer);
    if (!d) return std::nullopt;
    const auto wert = wertVon(*d, "/ID");
    if (!wert || wert->empty() || (*wert)[0] != '[') return std::nullopt;
    const std::string_view w = *wert;
    // Two strings and nothing else; line breaks between them become blanks,
    // the strings' own bytes stay as they are.
    std::string z = "[";
    int strings = 0;
    std::size_t p = 1;
    while (true) {
        while (p < w.size() && istPdfWeiss(at(w, p))) {
            z += (w[p] == '\n' || w[p] == '\r') ? ' ' : w[p];
            ++p;
        }
        if (p >= w.size()) return std::nullopt;
        if (w[p] == ']') break;
        if (w[p] != '(' && !(w[p] == '<' && !beginntMit(w, p, "<<"))) return std::nullopt;
        const std::size_t e = tokenEnde(w, p);
        if (e == npos) return std::nullopt;
        z.append(w.substr(p, e - p));
        ++strings;
        p = e;
    }
    // p + 1 must be the end of the value, so nothing may follow the ']'.
    if (strings != 2 || p + 1 != w.size()) return std::nullopt;
    z += ']';
    return z;
}

bool hatBinaerKommentar(BytesView pdf) {
    // True only when the line after the header starts with '%' followed by four bytes of 0x80 or
    // above.
    const std::string_view t = alsText(pdf);
    const std::size_t e = kopfzeilenEnde(t);
    if (e == npos || e + 5 > t.size() || t[e] != '%') return false;
    for (std::size_t i = e + 1; i < e + 5; ++i)
        if (at(t, i) < 0x80) return false;
    return true;
}

namespace {

// Removes every "/Interpolate true" that lies wholly in [von, bis) by overwriting it with spaces.
void blankeInterpolate(Bytes& pdf, std::size_t von, std::size_t bis) {
    constexpr std::string_view muster = "/Interpolate true";
    const std::string_view t = alsText(pdf);
    std::size_t p = von;
    // findeVor lets a match start before bis and end after it; the second check keeps the blanking
    // inside the window.
    while ((p = findeVor(t, muster, p, bis)) != npos && p + muster.size() <= bis) {
        blanke(pdf, p, p + muster.size());
        p += muster.size();
    }
}

void blankeCidSetCharSet(Bytes& pdf, std::size_t von, std::size_t bis) {
    // t ends at bis, so every match and the string or reference after it must close inside the
    // window.
    const std::string_view t = alsText(pdf).substr(0, bis);
    auto weiss = [&](std::size_t p) {
        while (p < t.size() && istPdfWeiss(at(t, p))) ++p;
        return p;
    };
    auto zifferLauf = [&](std::size_t p) {
        const std::size_t a = p;
        while (p < t.size() && istZiffer(at(t, p))) ++p;
        return p > a ? p : npos;
    };
    // Blanks "/CIDSet N G R" from the key through the 'R'; a /CIDSet with any other value is left
    // alone.
    for (std::size_t p = von; (p = findeVor(t, "/CIDSet", p, bis)) != npos; ++p) {
        std::size_t q = zifferLauf(weiss(p + 7));
        if (q == npos) continue;
        q = zifferLauf(weiss(q));
        if (q == npos) continue;
        q = weiss(q);
        if (q < t.size() && t[q] == 'R') blanke(pdf, p, q + 1);
    }
    // Blanks "/CharSet (…)" through the literal's closing parenthesis, nested and escaped
    // parentheses included.
    for (std::size_t p = von; (p = findeVor(t, "/CharSet", p, bis)) != npos; ++p) {
        const std::size_t q = weiss(p + 8);
        if (q >= t.size() || t[q] != '(') continue;
        const std::size_t e = endeLiteral(t, q);
        if (e != npos) blanke(pdf, p, e);
    }
}

}  // namespace

// Blanks /Interpolate in every object's window.
void entferneInterpolate(Bytes& pdf, const Querverweise& querverweise) {
    jedesFenster(pdf, querverweise, [&](std::size_t von, std::size_t bis) { blankeInterpolate(pdf, von, bis); });
}

// Blanks /CIDSet and /CharSet in every object's window.
void entferneCidSetCharSet(Bytes& pdf, const Querverweise& querverweise) {
    jedesFenster(pdf, querverweise, [&](std::size_t von, std::size_t bis) { blankeCidSetCharSet(pdf, von, bis); });
}

// Both in one walk over the objects, so that a large file is read once. The
// bytes come out as from the two walks one after the other: a blank never
// removes the "stream" or "endobj" that ends a window, and whatever a blank
// of one kind lets the other kind match lies inside the same window.
void entferneUnzulaessiges(Bytes& pdf, const Querverweise& querverweise) {
    jedesFenster(pdf, querverweise, [&](std::size_t von, std::size_t bis) {
        blankeInterpolate(pdf, von, bis);
        blankeCidSetCharSet(pdf, von, bis);
    });
}

// Returns what lies between the catalog's "<<" and ">>": "5 0 obj << /Type /Catalog >>" gives "
// /Type /Catalog ". At least "<<>>" must be present.
Oder<std::string> katalogText(BytesView pdf, std::uint64_t offset) {
    const std::string_view t = alsText(pdf);
    if (offset >= t.size()) return katalogFehlt();
    const auto kopf = liesObjektkopf(t, static_cast<std::size_t>(offset), t.size());
    if (!kopf) return katalogFehlt();
    const std::size_t p = ueberspringeLeer(t, kopf->ende);
    if (!beginntMit(t, p, "<<")) return katalogFehlt();
    const std::size_t e = wertEnde(t, p);
    if (e == npos || e < p + 4 || t.substr(e - 2, 2) != ">>") return katalogFehlt();
    return std::string(t.substr(p + 2, e - 2 - (p + 2)));
}

// --- Writing ---------------------------------------------------------------------

void schreibeObjekt(std::int64_t nummer, BytesView body, Bytes& ausgabe, Querverweise& querverweise) {
    // Starts each object on a new line and records its offset, with generation 0, under its
    // number, replacing any earlier entry.
    if (ausgabe.empty() || ausgabe.back() != '\n') ausgabe.push_back('\n');
    querverweise[nummer] = Eintrag{ausgabe.size(), true, 0};
    haengeAn(ausgabe, zahlText(nummer));
    haengeAn(ausgabe, std::string_view(" 0 obj\n"));
    haengeAn(ausgabe, body);
    haengeAn(ausgabe, std::string_view("\nendobj\n"));
}

namespace {

// The same bytes as schreibeObjekt with a streamObjekt body, without first
// building the body in a buffer of its own: the embedded file may be large.
void schreibeStromObjekt(std::int64_t nummer, std::string_view dictionary, BytesView daten, Bytes& ausgabe,
                         Querverweise& querverweise) {
    if (ausgabe.empty() || ausgabe.back() != '\n') ausgabe.push_back('\n');
    querverweise[nummer] = Eintrag{ausgabe.size(), true, 0};
    haengeAn(ausgabe, zahlText(nummer));
    haengeAn(ausgabe, std::string_view(" 0 obj\n<< "));
    haengeAn(ausgabe, dictionary);
    haengeAn(ausgabe, std::string_view(" /Length "));
    haengeAn(ausgabe, zahlText(static_cast<std::int64_t>(daten.size())));
    haengeAn(ausgabe, std::string_view(" >>\nstream\n"));
    haengeAn(ausgabe, daten);
    haengeAn(ausgabe, std::string_view("\nendstream\nendobj\n"));
}

// The texts around the appended objects: fixed words, numbers, dates and the
// attachment's names, each escaped at most to twice its length.
std::size_t anhaengeReserve(const Anhang& anhang) {
    // Example: a 12-byte file name, 10-byte description, 15-byte MIME type and 4-byte relationship
    // give 4096 + 3 * (24 + 20 + 45 + 12) = 4399 bytes.
    return 4096 + 3 * (2 * anhang.dateiname.size() + 2 * anhang.beschreibung.size() + 3 * anhang.mime.size() +
                       3 * anhang.beziehung.size());
}

}  // namespace

// Room for what is appended after a file: a quarter of its size plus 4 MiB, so 14 MiB for a 40 MiB
// file.
std::size_t platzHinterPdf(std::size_t pdfGroesse) { return pdfGroesse / 4 + (std::size_t{4} << 20); }

// /Length is always the exact byte count of daten.
Bytes streamObjekt(std::string_view dictionary, BytesView daten) {
    Bytes b;
    b.reserve(dictionary.size() + daten.size() + 64);
    haengeAn(b, std::string_view("<< "));
    haengeAn(b, dictionary);
    haengeAn(b, std::string_view(" /Length "));
    haengeAn(b, zahlText(static_cast<std::int64_t>(daten.size())));
    haengeAn(b, std::string_view(" >>\nstream\n"));
    haengeAn(b, daten);
    haengeAn(b, std::string_view("\nendstream"));
    return b;
}

// Escapes only backslash and parentheses, and leaves every other byte as it is: "a(b).xml" becomes
// "(a\(b\).xml)".
std::string pdfTextLiteral(std::string_view text) {
    std::string z = "(";
    for (const char c : text) {
        if (c == '\\' || c == '(' || c == ')') z += '\\';
        z += c;
    }
    z += ')';
    return z;
}

// At offset +3600, time 0 gives "(D:19700101010000+01'00')"; offset 0 is written as "+00'00'".
std::string pdfDatum(std::int64_t datum, std::int64_t zonenVersatz) {
    const auto [z, v] = ortszeit(datum, zonenVersatz);
    const std::uint64_t a = static_cast<std::uint64_t>(v < 0 ? -v : v);
    return "(D:" + ziffern(static_cast<std::uint64_t>(z.jahr), 4) + ziffern(z.monat, 2) + ziffern(z.tag, 2) +
           ziffern(z.stunde, 2) + ziffern(z.minute, 2) + ziffern(z.sekunde, 2) + (v < 0 ? "-" : "+") +
           ziffern(a / 3600, 2) + "'" + ziffern(a % 3600 / 60, 2) + "')";
}

// Time 0 at +3600 gives "1970-01-01T01:00:00+01:00"; offset 0 gives a trailing "Z" instead.
std::string xmpDatum(std::int64_t datum, std::int64_t zonenVersatz) {
    const auto [z, v] = ortszeit(datum, zonenVersatz);
    std::string s = ziffern(static_cast<std::uint64_t>(z.jahr), 4) + "-" + ziffern(z.monat, 2) + "-" +
                    ziffern(z.tag, 2) + "T" + ziffern(z.stunde, 2) + ":" + ziffern(z.minute, 2) + ":" +
                    ziffern(z.sekunde, 2);
    if (v == 0) return s + "Z";
    const std::uint64_t a = static_cast<std::uint64_t>(v < 0 ? -v : v);
    return s + (v < 0 ? "-" : "+") + ziffern(a / 3600, 2) + ":" + ziffern(a % 3600 / 60, 2);
}

// Each 8-byte block gets one compression round, and the hash ends with three final rounds.
std::uint64_t sipHash13(std::uint64_t k0, std::uint64_t k1, BytesView daten) { return sipHash<1, 3>(k0, k1, daten); }

// The next identifier on this thread then draws a fresh key.
void dokumentIdSchluesselVergessen() { idSchluessel = IdSchluessel{}; }

// Returns 32 uppercase hex digits from two hashes of the current time, each hash with its own
// counter value.
std::string dokumentIdHex(Plattform& plattform) {
    const Uhrzeit jetzt = plattform.jetzt();
    // A time before 1970 counts as 0.
    const std::uint64_t sekunden = jetzt.sekundenUtc > 0 ? static_cast<std::uint64_t>(jetzt.sekundenUtc) : 0;
    IdSchluessel& k = idSchluessel;
    if (!k.gezogen) {
        std::array<std::uint8_t, 16> zufall{};
        if (plattform.zufall(zufall)) {
            k.k0 = leseLe64(zufall.data());
            k.k1 = leseLe64(zufall.data() + 8);
        } else {
            // Without a random source the identifiers must still differ:
            // the time and this thread's address, counted up per hash.
            k.k0 = sekunden * 0x9E3779B97F4A7C15ULL;
            k.k1 = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&k)) ^ 0xD6E8FEB86659FD93ULL;
        }
        k.gezogen = true;
    }
    // Nanoseconds since 1970 as 128 bits: seconds times 10^9, split so that
    // no partial product overflows.
    constexpr std::uint64_t milliarde = 1'000'000'000ULL;
    // Both partial products fit in 64 bits, as 10^9 is below 2^30. For 2^32 seconds, p0 is 0, p1
    // is 10^9, lo is 10^9 << 32 and hi is 0.
    const std::uint64_t p0 = (sekunden & 0xFFFFFFFFULL) * milliarde;
    const std::uint64_t p1 = (sekunden >> 32) * milliarde;
    const std::uint64_t lo = p0 + (p1 << 32);
    // A carry exists exactly when the sum wrapped below p0.
    const std::uint64_t hi = (p1 >> 32) + (lo < p0 ? 1 : 0);

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string z;
    for (std::uint64_t i = 0; i < 2; ++i) {
        std::array<std::uint8_t, 24> nachricht{};
        schreibeLe64(nachricht.data(), lo);
        schreibeLe64(nachricht.data() + 8, hi);
        schreibeLe64(nachricht.data() + 16, i);
        const std::uint64_t h = sipHash13(k.k0, k.k1, nachricht);
        // Stepping the key after each hash makes two identifiers in the same second differ.
        ++k.k0;
        // 16 hex digits per hash, from the most significant nibble down.
        for (int s = 60; s >= 0; s -= 4) z += hex[(h >> s) & 15];
    }
    return z;
}

// Both halves of /ID are the same newly made value.
std::string neueDokumentId(Plattform& plattform) {
    const std::string h = dokumentIdHex(plattform);
    return "[<" + h + "> <" + h + ">]";
}

// Every user text is XML-escaped before insertion. The creation and modification dates are the
// same value, and the creator also serves as creator tool and producer.
std::string xmpPaket(const Metadaten& meta, const Anhang& anhang) {
    const std::string T = maskiereXml(meta.titel);
    const std::string E = maskiereXml(meta.ersteller);
    const std::string D = xmpDatum(meta.datum, meta.zonenVersatz);
    const std::string Y = maskiereXml(meta.dokumentTyp);
    const std::string N = maskiereXml(anhang.dateiname);
    const std::string V = maskiereXml(meta.version);
    const std::string K = maskiereXml(meta.konformitaet);
    auto eigenschaft = [](std::string_view name, std::string_view beschreibung) {
        return std::string("        <rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + std::string(name) +
               "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
               "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
               std::string(beschreibung) + "</pdfaProperty:description></rdf:li>";
    };
    const std::string zeilen[] = {
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>",
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
        "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">",
        "   <pdfaid:part>3</pdfaid:part>",
        "   <pdfaid:conformance>B</pdfaid:conformance>",
        "  </rdf:Description>",
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">",
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + T + "</rdf:li></rdf:Alt></dc:title>",
        "   <dc:creator><rdf:Seq><rdf:li>" + E + "</rdf:li></rdf:Seq></dc:creator>",
        "  </rdf:Description>",
        "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">",
        "   <xmp:CreatorTool>" + E + "</xmp:CreatorTool>",
        "   <xmp:CreateDate>" + D + "</xmp:CreateDate>",
        "   <xmp:ModifyDate>" + D + "</xmp:ModifyDate>",
        "  </rdf:Description>",
        "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">",
        "   <pdf:Producer>" + E + "</pdf:Producer>",
        "  </rdf:Description>",
        "  <rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">",
        "   <fx:DocumentType>" + Y + "</fx:DocumentType>",
        "   <fx:DocumentFileName>" + N + "</fx:DocumentFileName>",
        "   <fx:Version>" + V + "</fx:Version>",
        "   <fx:ConformanceLevel>" + K + "</fx:ConformanceLevel>",
        "  </rdf:Description>",
        "  <rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
        " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
        " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">",
        "   <pdfaExtension:schemas>",
        "    <rdf:Bag>",
        "     <rdf:li rdf:parseType=\"Resource\">",
        "      <pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>",
        "      <pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>",
        "      <pdfaSchema:prefix>fx</pdfaSchema:prefix>",
        "      <pdfaSchema:property>",
        "       <rdf:Seq>",
        eigenschaft("DocumentFileName", "name of the embedded XML invoice file"),
        eigenschaft("DocumentType", "INVOICE"),
        eigenschaft("Version", "The actual version of the Factur-X XML schema"),
        eigenschaft("ConformanceLevel", "The conformance level of the embedded Factur-X data"),
        "       </rdf:Seq>",
        "      </pdfaSchema:property>",
        "     </rdf:li>",
        "    </rdf:Bag>",
        "   </pdfaExtension:schemas>",
        "  </rdf:Description>",
        " </rdf:RDF>",
        "</x:xmpmeta>",
        "<?xpacket end=\"w\"?>",
    };
    // The line count guards against a line being dropped or merged while editing the list.
    static_assert(std::size(zeilen) == 47);
    std::string paket;
    // Lines are joined with '\n' and no newline follows the last one.
    for (const auto& z : zeilen) {
        if (!paket.empty()) paket += '\n';
        paket += z;
    }
    return paket;
}

// --- Colour profile -----------------------------------------------------------------

Bytes kurveTag() {
    // A 1024-point curve table: 12 bytes of head and 2048 bytes of values, so 2060 bytes in all.
    Bytes b;
    signatur(b, "curv");
    nullen(b, 4);
    be32(b, 1024);
    for (int i = 0; i < 1024; ++i) {
        const double x = i / 1023.0;
        // The sRGB transfer function: i = 0 gives 0, i = 1023 gives 1, and i = 511 gives about
        // 0.214, stored as about 14000.
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        // Rounding half up and clamping to 0 to 65535 keep each value a valid 16-bit entry.
        const double e = std::clamp(std::trunc(y * 65535.0 + 0.5), 0.0, 65535.0);
        be16(b, static_cast<std::uint32_t>(e));
    }
    return b;
}

Bytes beschreibungTag() {
    // Text description tag of 118 bytes: 12 bytes of head, the 28-byte ASCII text with its zero,
    // and 78 zero bytes for the unused Unicode and ScriptCode parts.
    Bytes b;
    signatur(b, "desc");
    nullen(b, 4);
    be32(b, static_cast<std::uint32_t>(profilBeschreibung.size() + 1));
    haengeAn(b, profilBeschreibung);
    b.push_back(0);
    nullen(b, 4);   // Unicode language code
    nullen(b, 4);   // Unicode count
    nullen(b, 2);   // ScriptCode code
    nullen(b, 1);   // ScriptCode count
    nullen(b, 67);  // ScriptCode text
    return b;
}

// An XYZ tag holds one colour as three s15Fixed16 numbers, 20 bytes in all.
Bytes xyzTag(double x, double y, double z) {
    Bytes b;
    signatur(b, "XYZ ");
    nullen(b, 4);
    be32(b, s15Fixed16(x));
    be32(b, s15Fixed16(y));
    be32(b, s15Fixed16(z));
    return b;
}

Bytes cprtTag() {
    Bytes b;
    signatur(b, "text");
    nullen(b, 4);
    haengeAn(b, profilRechte);
    b.push_back(0);
    return b;
}

// Builds the whole profile: a 128-byte header, then the tag count and table, then the tag data.
Bytes srgbProfil() {
    struct Tag {
        std::string_view signatur;
        std::uint32_t offset;
        std::uint32_t groesse;
    };
    const Bytes bloecke[] = {
        beschreibungTag(),
        cprtTag(),
        xyzTag(0.9504559270516716, 1.0, 1.0890577507598784),
        xyzTag(0.4360412516160509, 0.22248454022947742, 0.013920187471375375),
        xyzTag(0.3851129107981555, 0.7169050786084575, 0.09706723869712403),
        xyzTag(0.14304583758579356, 0.06061038116206527, 0.7139125738315008),
        kurveTag(),
    };
    constexpr std::string_view namen[] = {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ"};
    constexpr std::uint32_t tabellenEnde = 128 + 4 + 9 * 12;  // header, count, nine entries

    std::vector<Tag> tags;
    Bytes daten;
    // Appends a block, pads the data to a multiple of four and returns the block's offset counted
    // from the start of the profile.
    auto lege = [&](const Bytes& block) {
        const auto offset = static_cast<std::uint32_t>(tabellenEnde + daten.size());
        haengeAn(daten, block);
        while (daten.size() % 4 != 0) daten.push_back(0);
        return offset;
    };
    // Tag sizes are recorded without padding, while offsets include it.
    for (std::size_t i = 0; i < 6; ++i)
        tags.push_back({namen[i], lege(bloecke[i]), static_cast<std::uint32_t>(bloecke[i].size())});
    // The three TRC entries share one curve block and one offset.
    const std::uint32_t kurve = lege(bloecke[6]);
    for (std::string_view s : {"rTRC", "gTRC", "bTRC"})
        tags.push_back({s, kurve, static_cast<std::uint32_t>(bloecke[6].size())});

    // The desc tag sits at 240 with 118 bytes (padded to 120) and cprt at 360 with 102 (padded to
    // 104). The XYZ tags sit at 464, 484, 504 and 524, and the curve at 544 with 2060 bytes, so
    // gesamt is 2604.
    const auto gesamt = static_cast<std::uint32_t>(tabellenEnde + daten.size());
    Bytes p;
    p.reserve(gesamt);
    be32(p, gesamt);
    be32(p, 0);           // preferred CMM
    be32(p, 0x02100000);  // version 2.1.0
    signatur(p, "mntr");
    signatur(p, "RGB ");
    signatur(p, "XYZ ");
    // Six 16-bit date and time fields.
    for (std::uint32_t v : {2026u, 12u, 1u, 0u, 0u, 0u}) be16(p, v);
    signatur(p, "acsp");
    nullen(p, 4 + 4 + 4 + 4 + 8 + 4);  // platform, flags, manufacturer, model, attributes, intent
    // The header illuminant; 63190 / 65536 encodes exactly to 63190.
    be32(p, s15Fixed16(63190.0 / 65536.0));
    be32(p, s15Fixed16(1.0));
    be32(p, s15Fixed16(54061.0 / 65536.0));
    signatur(p, "velk");
    nullen(p, 44);
    be32(p, static_cast<std::uint32_t>(tags.size()));
    for (const auto& t : tags) {
        signatur(p, t.signatur);
        be32(p, t.offset);
        be32(p, t.groesse);
    }
    haengeAn(p, daten);
    return p;
}

// --- The conversion ---------------------------------------------------------------

Oder<Bytes> erzeugePdfA3(BytesView pdf, const Anhang& anhang, const Metadaten& meta, Plattform& plattform) {
    // Repeats the second overload's checks first, so a bad input is never copied.
    if (pdf.size() < 17 || alsText(pdf).substr(0, 7) != "%PDF-1.") return keinPdf();
    if (pdf.size() > groessteEingabe) return nichtLesbar();
    Bytes puffer;
    // One reservation for the copy and everything the conversion appends, so the second overload
    // need not grow the buffer.
    reserviereGross(puffer, pdf.size() + platzHinterPdf(pdf.size()) + anhang.daten.size());
    puffer.assign(pdf.begin(), pdf.end());
    return erzeugePdfA3(std::move(puffer), anhang, meta, plattform);
}

Oder<Bytes> erzeugePdfA3(Bytes&& pdf, const Anhang& anhang, const Metadaten& meta, Plattform& plattform) {
    Bytes eingabe = std::move(pdf);
    if (eingabe.size() < 17 || alsText(eingabe).substr(0, 7) != "%PDF-1.") return keinPdf();
    if (eingabe.size() > groessteEingabe) return nichtLesbar();
    // Rewrites the header's minor version, so "%PDF-1.4" becomes "%PDF-1.7" in place.
    eingabe[7] = '7';
    const BytesView b = eingabe;
    const std::string_view t = alsText(b);

    const auto startxref = findeStartxref(b);
    if (auto* f = std::get_if<Fehler>(&startxref)) return *f;
    const std::uint64_t s = std::get<std::uint64_t>(startxref);

    auto gelesen = liesQuerverweise(b, s);
    if (auto* f = std::get_if<Fehler>(&gelesen)) return *f;
    Querverweise querverweise = std::move(std::get<Querverweise>(gelesen));

    const auto trailer = trailerText(b, s);
    if (auto* f = std::get_if<Fehler>(&trailer)) return *f;
    const std::string& trailerRoh = std::get<std::string>(trailer);
    const auto werte = leseTrailer(trailerRoh);
    if (!werte || !werte->groesse || !werte->wurzel || *werte->groesse < 0) return nichtLesbar();
    const std::optional<std::string> alteId = trailerId(trailerRoh);

    // Kept strings and streams would stay encrypted, and PDF/A forbids it.
    if (werte->verschluesselt) return nichtUnterstuetzt("verschlüsselt");
    // A hybrid-reference file lists part of its objects only in the stream.
    if (werte->querverweisStrom) return nichtUnterstuetzt(querverweisStream);

    // Incremental updates: the older sections name objects the newest one
    // does not; newest entry wins.
    bool abschnittHinterSchnitt = false;
    // Holds every section offset read so far, so a /Prev chain that loops back is rejected.
    std::set<std::uint64_t> besucht{s};
    bool weiter = werte->hatPrev;
    std::optional<std::int64_t> vorher = werte->vorher;
    while (weiter) {
        if (!vorher || *vorher < 0) return nichtLesbar();
        const auto offset = static_cast<std::uint64_t>(*vorher);
        if (!besucht.insert(offset).second || besucht.size() > hoechsteAbschnitte) return nichtLesbar();
        auto alt = liesQuerverweise(b, offset);
        if (auto* f = std::get_if<Fehler>(&alt)) return *f;
        // emplace keeps any entry already present, so a newer section's entry is never replaced by
        // an older one.
        for (const auto& [n, e] : std::get<Querverweise>(alt)) querverweise.emplace(n, e);
        const auto altTrailer = trailerText(b, offset);
        if (auto* f = std::get_if<Fehler>(&altTrailer)) return *f;
        const auto altWerte = leseTrailer(std::get<std::string>(altTrailer));
        if (!altWerte) return nichtLesbar();
        if (altWerte->verschluesselt) return nichtUnterstuetzt("verschlüsselt");
        if (altWerte->querverweisStrom) return nichtUnterstuetzt(querverweisStream);
        // An older section after the newest one would be dropped by the cut at s.
        if (offset > s) abschnittHinterSchnitt = true;
        weiter = altWerte->hatPrev;
        vorher = altWerte->vorher;
    }

    if (s > t.size()) return nichtLesbar();
    // Object 0 heads the free list; it is always written free.
    querverweise.erase(0);

    // Every object in use must lie in front of the cut and begin where the
    // table says, or the cut would lose part of the document.
    bool abgeschnitten = abschnittHinterSchnitt;
    // Each used object must read "N G obj" exactly at its offset, with its own number and
    // generation, and wholly before s.
    for (const auto& [n, e] : querverweise) {
        if (!e.benutzt) continue;
        const auto kopf = e.offset < s ? liesObjektkopf(t, static_cast<std::size_t>(e.offset), static_cast<std::size_t>(s))
                                       : std::nullopt;
        if (!kopf || kopf->nummer != n || kopf->generation != e.generation) {
            abgeschnitten = true;
            break;
        }
    }
    // A linearized file fails this check by its layout, so it gets its own message.
    if (abgeschnitten) return istLinearisiert(t) ? nichtUnterstuetzt("linearisiert") : nichtLesbar();

    // New objects follow every number in use, within the PDF/A limit.
    const std::int64_t hoechste = querverweise.empty() ? 0 : querverweise.rbegin()->first;
    // Example: /Size 20 with highest number 19 gives S = 20, new objects 20 to 25 and a new /Size
    // of 26.
    const std::int64_t S = std::max(*werte->groesse, hoechste + 1);
    if (S > hoechsteObjektNummer - 5) return nichtLesbar();

    const std::int64_t R = *werte->wurzel;
    const auto katalog = querverweise.find(R);
    // The catalog must be in use with the generation named in /Root; a /Root without a generation
    // never matches.
    if (katalog == querverweise.end() || !katalog->second.benutzt ||
        static_cast<std::int64_t>(katalog->second.generation) != werte->wurzelGeneration.value_or(-1))
        return katalogFehlt();

    const Bytes xmp = bytesAus(xmpPaket(meta, anhang));
#if defined(VELK_MACOS)
    // The system's own profile; when there is none, the input's own failures
    // still come first, so the answer is given after the catalog's check.
    const std::optional<Bytes> systemProfil = mac::alsMac(plattform).srgbProfil();
    static const Bytes keins;
    const Bytes& profil = systemProfil ? *systemProfil : keins;
#else
    const Bytes profil = srgbProfil();
#endif
    // Everything from here on happens in the caller's buffer: cut before the
    // old table, at most one move for the comment line, then appending. One
    // reservation covers all of it, so no second buffer of the file's size
    // ever exists.
    const auto schnitt = static_cast<std::size_t>(s);
    // Each table entry takes 20 bytes, and there are S + 6 of them, object 0 included.
    const std::size_t anhangGross = 8 + profil.size() + xmp.size() + anhang.daten.size() +
                                    static_cast<std::size_t>(S + 6) * 20 + anhaengeReserve(anhang);
    Bytes& aus = eingabe;
    // Drops the old table, trailer and everything after it; the objects kept all start before s.
    aus.resize(schnitt);
    if (aus.capacity() < schnitt + anhangGross) aus.reserve(schnitt + anhangGross);
    if (!hatBinaerKommentar(aus)) {
        // After the header line, so that only what follows it moves.
        std::size_t stelle = kopfzeilenEnde(alsText(aus));
        std::string_view kommentar = "%\xE2\xE3\xCF\xD3\n";
        if (stelle == npos) {
            // Without a header line break, the comment goes after the first eight bytes with its
            // own leading newline.
            stelle = std::min<std::size_t>(8, aus.size());
            kommentar = "\n%\xE2\xE3\xCF\xD3\n";
        }
        aus.insert(aus.begin() + static_cast<std::ptrdiff_t>(stelle), kommentar.begin(), kommentar.end());
        // Every used offset at or after the insertion point moves by the 6 or 7 inserted bytes;
        // free entries are written without offsets.
        for (auto& [n, e] : querverweise)
            if (e.benutzt && e.offset >= stelle) e.offset += kommentar.size();
    }

    // Runs after the shift, so the windows are read from the corrected offsets.
    entferneUnzulaessiges(aus, querverweise);

    // The offset read here has already been moved past the inserted comment.
    const auto katalogInhalt = katalogText(aus, querverweise.at(R).offset);
    if (auto* f = std::get_if<Fehler>(&katalogInhalt)) return *f;
    const std::string& K = std::get<std::string>(katalogInhalt);
    // A plain substring search of the catalog text, nested dictionaries included.
    for (std::string_view schluessel : {"/Names", "/AF", "/Metadata", "/OutputIntents"})
        if (K.find(schluessel) != npos) return nichtUnterstuetzt("Katalog enthält bereits " + std::string(schluessel));
#if defined(VELK_MACOS)
    if (!systemProfil) return Fehler{Fehler::keinFarbprofil, {}};
#endif

    // The old catalog's entries are repeated in the new one; only a very
    // large catalog outgrows the reservation.
    if (aus.capacity() < aus.size() + anhangGross + K.size())
        aus.reserve(aus.size() + anhangGross + K.size());

    // The old /ID is kept when it is well formed.
    const std::string id = alteId ? *alteId : neueDokumentId(plattform);
    const std::string nr[] = {zahlText(S), zahlText(S + 1), zahlText(S + 2), zahlText(S + 3), zahlText(S + 4),
                              zahlText(S + 5)};
    const std::string dateiLiteral = pdfTextLiteral(anhang.dateiname);

    // New objects in order: profile stream, output intent, XMP stream, embedded file, file
    // specification, new catalog.
    schreibeStromObjekt(S, "/N 3 /Alternate /DeviceRGB", profil, aus, querverweise);
    schreibeObjekt(S + 1,
                   alsBytes("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
                            "/Info (sRGB IEC61966-2.1) /DestOutputProfile " +
                            nr[0] + " 0 R >>"),
                   aus, querverweise);
    schreibeStromObjekt(S + 2, "/Type /Metadata /Subtype /XML", xmp, aus, querverweise);
    schreibeStromObjekt(S + 3,
                        "/Type /EmbeddedFile /Subtype " + pdfName(anhang.mime) + " /Params << /Size " +
                            zahlText(static_cast<std::int64_t>(anhang.daten.size())) + " /ModDate " +
                            pdfDatum(meta.datum, meta.zonenVersatz) + " >>",
                        anhang.daten, aus, querverweise);
    schreibeObjekt(S + 4,
                   alsBytes("<< /Type /Filespec /F " + dateiLiteral + " /UF " + dateiLiteral + " /Desc " +
                            pdfTextLiteral(anhang.beschreibung) + " /AFRelationship " + pdfName(anhang.beziehung) +
                            " /EF << /F " + nr[3] + " 0 R /UF " + nr[3] + " 0 R >> >>"),
                   aus, querverweise);
    // The new catalog repeats the old entries and adds the four new keys. The trailer's /Root
    // names this object, and the old catalog stays in the file unreferenced.
    schreibeObjekt(S + 5,
                   alsBytes("<<" + K + " /Metadata " + nr[2] + " 0 R /OutputIntents [" + nr[1] + " 0 R] /AF [" +
                            nr[4] + " 0 R] /Names << /EmbeddedFiles << /Names [" + dateiLiteral + " " + nr[4] +
                            " 0 R] >> >> >>"),
                   aus, querverweise);

    // The new table starts at x, which startxref names below.
    const std::uint64_t x = aus.size();
    // One subsection from 0 to S + 5, with each entry exactly 20 bytes long.
    haengeAn(aus, "xref\n0 " + zahlText(S + 6) + "\n");
    constexpr std::string_view frei = "0000000000 65535 f\r\n";
    haengeAn(aus, frei);
    // The map is ordered and n only grows, so the iterator only moves forward and the walk is
    // linear.
    auto it = querverweise.upper_bound(0);
    for (std::int64_t n = 1; n <= S + 5; ++n) {
        while (it != querverweise.end() && it->first < n) ++it;
        if (it != querverweise.end() && it->first == n && it->second.benutzt) {
            // Ten-digit offsets; groessteEingabe keeps every offset below 10^10. Offset 17 with
            // generation 0 is written as "0000000017 00000 n\r\n".
            haengeAn(aus, ziffern(it->second.offset, 10));
            aus.push_back(' ');
            haengeAn(aus, ziffern(it->second.generation, 5));
            haengeAn(aus, std::string_view(" n\r\n"));
        } else {
            // Missing and free numbers are all written as the same free entry.
            haengeAn(aus, frei);
        }
    }
    haengeAn(aus, "trailer\n<< /Size " + zahlText(S + 6) + " /Root " + nr[5] + " 0 R /ID " + id + " >>\nstartxref\n" +
                      zahlText(static_cast<std::int64_t>(x)) + "\n%%EOF\n");
    return std::move(aus);
}

}  // namespace MVPdfA3
}  // namespace velk
