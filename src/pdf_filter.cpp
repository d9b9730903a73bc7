// The stream filters of the PDF reader. Every decoder draws its output from
// the document's decode budget before it grows, so no chain of filters in a
// hostile file can make the reader allocate more than the budget.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "inflate.h"
#include "pdf_lesen.h"

namespace velk {

namespace {

// A direct integer parameter, or the default.
std::int64_t parameter(const PdfWoerterbuch* p, std::string_view k, std::int64_t vorgabe) {
    // Only a value stored directly as an integer counts: a reference, a real or any other kind
    // falls back to vorgabe, as does a null dictionary, so absent parameters behave like an empty
    // dictionary.
    if (!p) return vorgabe;
    const PdfObjekt* o = nachschlagen(*p, k);
    return o && o->art == PdfObjekt::Art::ganzzahl ? o->ganzzahl : vorgabe;
}

enum class Filter { flate, lzw, a85, ahx, rl, unbekannt };

// Accepts both the full and the abbreviated name of each filter; any other name gives unbekannt,
// which makes dekodiereKette give up and filterLesbarAufTiefe answer false.
Filter filterAus(std::string_view n) {
    if (n == "FlateDecode" || n == "Fl") return Filter::flate;
    if (n == "LZWDecode" || n == "LZW") return Filter::lzw;
    if (n == "ASCII85Decode" || n == "A85") return Filter::a85;
    if (n == "ASCIIHexDecode" || n == "AHx") return Filter::ahx;
    if (n == "RunLengthDecode" || n == "RL") return Filter::rl;
    return Filter::unbekannt;
}

// Longer chains than this are no real producer's and only cost time.
constexpr std::size_t FILTER_HOECHSTENS = 32;

// Filter names in chain order, with their parameter dictionaries aligned by index; parameter may
// be shorter than namen and may hold null entries, so readers check both.
struct Kette {
    std::vector<std::string> namen;
    std::vector<std::shared_ptr<const PdfWoerterbuch>> parameter;
};

// A missing or null Filter gives an empty chain. A Filter of any other kind than name or array, or
// an array longer than FILTER_HOECHSTENS, gives no chain at all. Array elements that do not
// resolve to names are dropped.
std::optional<Kette> ketteVon(PdfDokument& d, const PdfWoerterbuch& w, int tiefe) {
    Kette k;
    if (const PdfObjekt* roh = nachschlagen(w, "Filter")) {
        const PdfObjekt f = aufloesen(d, *roh, tiefe);
        if (f.art == PdfObjekt::Art::name) {
            k.namen.push_back(f.bytes);
        } else if (f.art == PdfObjekt::Art::feld) {
            if (f.feld->size() > FILTER_HOECHSTENS) return std::nullopt;
            for (const PdfObjekt& e : *f.feld) {
                const PdfObjekt n = aufloesen(d, e, tiefe);
                if (n.art == PdfObjekt::Art::name) k.namen.push_back(n.bytes);
            }
        } else if (f.art != PdfObjekt::Art::null) {
            return std::nullopt;
        }
    }
    const PdfObjekt* pRoh = nachschlagen(w, "DecodeParms");
    if (!pRoh) pRoh = nachschlagen(w, "DP");
    if (pRoh) {
        const PdfObjekt p = aufloesen(d, *pRoh, tiefe);
        // A single dictionary becomes entry 0 and so applies only to the first filter: for [/A85
        // /Fl] with one dictionary, the Flate step gets no parameters.
        if (p.art == PdfObjekt::Art::woerterbuch) {
            k.parameter.push_back(p.woerterbuch);
        } else if (p.art == PdfObjekt::Art::feld) {
            // Only as many entries as there can be filters matter.
            const std::size_t n = std::min(p.feld->size(), k.namen.size());
            for (std::size_t i = 0; i < n; ++i) {
                const PdfObjekt e = aufloesen(d, (*p.feld)[i], tiefe);
                // Entries that are not dictionaries keep their slot as nullptr, so later entries
                // stay aligned with their filters.
                k.parameter.push_back(e.art == PdfObjekt::Art::woerterbuch ? e.woerterbuch : nullptr);
            }
        }
    }
    return k;
}

}  // namespace

// Pairs hex digits into bytes, skipping whitespace and stopping at the first '>'; any other byte
// fails the whole string. An odd last digit is a high nibble: "4A6>" gives 0x4A 0x60.
std::optional<Bytes> dekodiereASCIIHex(BytesView daten) {
    Bytes r;
    r.reserve(daten.size() / 2 + 1);
    int hoch = -1;
    for (std::uint8_t b : daten) {
        if (b == '>') break;
        if (istLeerraum(b)) continue;
        const int v = hexWert(b);
        if (v < 0) return std::nullopt;
        if (hoch < 0) {
            hoch = v;
        } else {
            r.push_back(static_cast<std::uint8_t>(hoch * 16 + v));
            hoch = -1;
        }
    }
    if (hoch >= 0) r.push_back(static_cast<std::uint8_t>(hoch * 16));
    return r;
}

// Turns each group of five characters from '!' to 'u' into four big-endian bytes, after an
// optional "<~". The first '~' ends the data, and 'z' means four zero bytes but only between
// groups.
std::optional<Bytes> dekodiereASCII85(BytesView daten) {
    std::size_t p = 0;
    if (daten.size() >= 2 && daten[0] == '<' && daten[1] == '~') p = 2;
    Bytes r;
    std::uint32_t wert = 0;
    int n = 0;
    for (; p < daten.size(); ++p) {
        const std::uint8_t b = daten[p];
        if (istLeerraum(b)) continue;
        if (b == '~') break;
        if (b == 'z') {
            if (n != 0) return std::nullopt;
            r.insert(r.end(), 4, 0);
            continue;
        }
        if (b < '!' || b > 'u') return std::nullopt;
        wert = wert * 85u + static_cast<std::uint32_t>(b - '!');
        if (++n == 5) {
            for (int s = 24; s >= 0; s -= 8) r.push_back(static_cast<std::uint8_t>(wert >> s));
            wert = 0;
            n = 0;
        }
    }
    // A short last group is padded with digits of value 84 and gives one byte fewer than its
    // characters: two give one byte, four give three, a lone one none.
    if (n > 0) {
        const int rest = n;
        for (; n < 5; ++n) wert = wert * 85u + 84u;
        for (int i = 0; i < rest - 1; ++i) r.push_back(static_cast<std::uint8_t>(wert >> (24 - 8 * i)));
    }
    return r;
}

// A length byte l below 128 copies the next l + 1 bytes, one above 128 repeats the next byte 257 −
// l times (254 gives three copies), and 128 ends the data. Each run is drawn from the budget
// before it is appended; a run cut short by the input fails.
std::optional<Bytes> dekodiereRunLength(BytesView daten, Dekodierbudget& budget) {
    Bytes r;
    std::size_t p = 0;
    while (p < daten.size()) {
        const std::uint8_t l = daten[p++];
        if (l == 128) break;
        if (l < 128) {
            const std::size_t n = std::size_t{l} + 1;
            if (daten.size() - p < n || !budget.nimm(n)) return std::nullopt;
            r.insert(r.end(), daten.begin() + static_cast<std::ptrdiff_t>(p), daten.begin() + static_cast<std::ptrdiff_t>(p + n));
            p += n;
        } else {
            const std::size_t n = 257u - l;
            if (p >= daten.size() || !budget.nimm(n)) return std::nullopt;
            r.insert(r.end(), n, daten[p++]);
        }
    }
    return r;
}

// Codes are read most significant bit first; 256 clears the table and 257 ends the data. Each
// entry stores only its prefix's code and last byte, so strings are rebuilt on output, and every
// output length is drawn from the budget before it is written.
std::optional<Bytes> dekodiereLZW(BytesView daten, const PdfWoerterbuch* parameter_, Dekodierbudget& budget) {
    // Only its effect on the widths matters, which ends well within this range;
    // clamped so that adding the table size cannot overflow.
    const std::int64_t frueh = std::clamp<std::int64_t>(parameter(parameter_, "EarlyChange", 1), -8192, 8192);
    // vorgaenger links to the entry one byte shorter; erstes is kept so a new entry can take this
    // string's first byte without walking the chain, and laenge sizes the output in one step.
    struct Eintrag {
        std::int32_t vorgaenger;  // -1 for the single bytes
        std::uint8_t letztes, erstes;
        std::uint32_t laenge;
    };
    constexpr std::size_t TABELLE_HOECHSTENS = 4096;  // 12-bit codes address no more
    std::vector<Eintrag> tabelle;
    tabelle.reserve(TABELLE_HOECHSTENS);
    // Restores the 256 single-byte entries plus two empty slots for codes 256 and 257, so the
    // first new entry gets code 258.
    auto zuruecksetzen = [&] {
        tabelle.clear();
        for (int i = 0; i < 256; ++i) tabelle.push_back({-1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1});
        tabelle.push_back({-1, 0, 0, 0});
        tabelle.push_back({-1, 0, 0, 0});
    };
    zuruecksetzen();
    Bytes r;
    std::int32_t vorher = -1;
    int breite = 9;
    std::uint64_t puffer = 0;
    int bits = 0;
    std::size_t p = 0;
    // Resizes the output first, then fills it from the back while following vorgaenger links;
    // laenge bounds the walk, and no recursion is used.
    auto ausgeben = [&](std::int32_t code) {
        const Eintrag& e = tabelle[static_cast<std::size_t>(code)];
        const std::size_t alt = r.size();
        r.resize(alt + e.laenge);
        std::int32_t k = code;
        for (std::size_t i = e.laenge; i-- > 0;) {
            r[alt + i] = tabelle[static_cast<std::size_t>(k)].letztes;
            k = tabelle[static_cast<std::size_t>(k)].vorgaenger;
        }
    };
    for (;;) {
        while (bits < breite && p < daten.size()) {
            puffer = (puffer << 8) | daten[p++];
            bits += 8;
        }
        if (bits < breite) break;
        // Takes the top breite bits of those still unread: with 14 bits buffered and breite 9, the
        // code is buffer bits 13 to 5 and 5 bits remain.
        const std::int32_t code = static_cast<std::int32_t>((puffer >> (bits - breite)) & ((1u << breite) - 1));
        bits -= breite;
        if (code == 256) {
            zuruecksetzen();
            breite = 9;
            vorher = -1;
            continue;
        }
        if (code == 257) break;
        std::int32_t aktuell;
        if (static_cast<std::size_t>(code) < tabelle.size()) {
            if (!budget.nimm(tabelle[static_cast<std::size_t>(code)].laenge)) return std::nullopt;
            ausgeben(code);
            aktuell = code;
            if (vorher >= 0 && tabelle.size() < TABELLE_HOECHSTENS) {
                const Eintrag& v = tabelle[static_cast<std::size_t>(vorher)];
                tabelle.push_back({vorher, tabelle[static_cast<std::size_t>(code)].erstes, v.erstes, v.laenge + 1});
            }
        } else {
            if (vorher < 0) return std::nullopt;
            const Eintrag v = tabelle[static_cast<std::size_t>(vorher)];
            if (!budget.nimm(std::size_t{v.laenge} + 1)) return std::nullopt;
            ausgeben(vorher);
            r.push_back(v.erstes);
            // The table cannot be full here: a full table leaves no 12-bit code above it.
            tabelle.push_back({vorher, v.erstes, v.erstes, v.laenge + 1});
            aktuell = static_cast<std::int32_t>(tabelle.size() - 1);
        }
        vorher = aktuell;
        // With the default EarlyChange 1, a table of 511 entries already gives 512 and so 10-bit
        // codes, one code earlier than with EarlyChange 0.
        const std::int64_t stand = static_cast<std::int64_t>(tabelle.size()) + frueh;
        breite = stand < 512 ? 9 : stand < 1024 ? 10 : stand < 2048 ? 11 : 12;
    }
    return r;
}

// Predictor 2 takes the TIFF path and any value from 3 upwards the PNG path, where each row's own
// type byte picks the filter. Colors, BitsPerComponent and Columns beyond their caps fail; values
// below 1 are raised to 1.
std::optional<Bytes> wendePraediktorAn(Bytes daten, const PdfWoerterbuch* p, Dekodierbudget& budget) {
    const std::int64_t praediktor = parameter(p, "Predictor", 1);
    if (!p || praediktor < 2) return daten;
    std::int64_t farben = parameter(p, "Colors", 1), bpk = parameter(p, "BitsPerComponent", 8),
                 spalten = parameter(p, "Columns", 1);
    if (farben > 64 || bpk > 32 || spalten > 16777216) return std::nullopt;
    farben = std::max<std::int64_t>(farben, 1);
    bpk = std::max<std::int64_t>(bpk, 1);
    spalten = std::max<std::int64_t>(spalten, 1);
    // Bytes per pixel and per row, rounded up: Colors 3, BitsPerComponent 8 and Columns 100 give
    // bpp 3 and zeile 300.
    const std::size_t bpp = static_cast<std::size_t>((farben * bpk + 7) / 8);
    const std::size_t zeile = static_cast<std::size_t>((farben * bpk * spalten + 7) / 8);
    if (praediktor == 2) {
        if (bpk != 8) return daten;
        for (std::size_t start = 0; start < daten.size(); start += zeile) {
            const std::size_t ende = start + std::min(zeile, daten.size() - start);
            for (std::size_t i = start + bpp; i < ende; ++i) daten[i] = static_cast<std::uint8_t>(daten[i] + daten[i - bpp]);
        }
        return daten;
    }
    // Each PNG row carries one type byte: with zeile 300, 602 input bytes are two rows and 603 are
    // three, the third decoded from its type byte alone.
    const std::size_t stueck = zeile + 1;
    const std::size_t zeilen = daten.size() / stueck + (daten.size() % stueck != 0);
    // Short rows are padded to full length: the output is known before it is made.
    if (zeilen != 0 && zeile > std::numeric_limits<std::size_t>::max() / zeilen) return std::nullopt;
    // The whole output is charged before it is allocated, so a refusal allocates nothing.
    if (!budget.nimm(zeilen * zeile)) return std::nullopt;
    Bytes r(zeilen * zeile);
    for (std::size_t z = 0; z < zeilen; ++z) {
        const std::size_t von = z * stueck;
        const std::size_t n = std::min(stueck, daten.size() - von) - 1;
        const std::uint8_t typ = daten[von];
        if (typ > 4) return std::nullopt;
        std::uint8_t* aus = r.data() + z * zeile;
        const std::uint8_t* oben = z > 0 ? aus - zeile : nullptr;
        for (std::size_t i = 0; i < zeile; ++i) {
            // Raw bytes missing from a short last row read as zero; the first row has no row
            // above, so b and c read as zero.
            const unsigned roh = i < n ? daten[von + 1 + i] : 0;
            const unsigned a = i >= bpp ? aus[i - bpp] : 0;
            const unsigned b = oben ? oben[i] : 0;
            const unsigned c = oben && i >= bpp ? oben[i - bpp] : 0;
            unsigned v = 0;
            switch (typ) {
                case 0: v = 0; break;
                case 1: v = a; break;
                case 2: v = b; break;
                case 3: v = (a + b) / 2; break;
                default: {
                    const int pa = std::abs(static_cast<int>(b) - static_cast<int>(c));
                    const int pb = std::abs(static_cast<int>(a) - static_cast<int>(c));
                    const int pc = std::abs(static_cast<int>(a) + static_cast<int>(b) - 2 * static_cast<int>(c));
                    // Paeth picks whichever of a, b, c is closest to a + b − c, preferring a, then
                    // b: a 10, b 20, c 10 predicts 20 and picks b.
                    v = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                }
            }
            aus[i] = static_cast<std::uint8_t>(roh + v);
        }
    }
    return r;
}

namespace {

bool mitPraediktor(const PdfWoerterbuch* p) { return p && parameter(p, "Predictor", 1) >= 2; }

// The most a decoder may give before a predictor whose output is held to
// `grenze`: a PNG row loses one type byte from at least two, a TIFF row
// nothing, so more than twice the output is too much in any case.
std::size_t vorPraediktor(std::size_t grenze) {
    // Grenze 1000 lets the decoder give 2001 bytes; a limit of half DEKODIERT_HOECHSTENS or more
    // becomes DEKODIERT_HOECHSTENS, which also keeps 2 * grenze from overflowing.
    return grenze >= DEKODIERT_HOECHSTENS / 2 ? DEKODIERT_HOECHSTENS : 2 * grenze + 1;
}

// A failed chain returns no bytes, flagged when some step stopped for its size rather than broken
// data; an unreadable chain or unknown filter returns a default result. leerIstLeer makes empty
// Flate input decode to empty output.
DateiInhalt dekodiereKette(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, int tiefe, std::size_t hoechstens,
                           bool leerIstLeer) {
    const auto kette = ketteVon(d, w, tiefe);
    if (!kette) return {};
    // Each filter reads the previous one's output where it lies; the raw
    // bytes are copied only when there is no filter at all.
    if (kette->namen.empty()) {
        if (roh.size() > hoechstens) return {std::nullopt, true};
        return {Bytes(roh.begin(), roh.end())};
    }
    Dekodierbudget& dokument = d.dekodierBudget;
    bool zuGross = false;
    // Every step decodes on a budget of its own, drawn from the document's and
    // held to `grenze`, so that a step stopped for its size is told apart from
    // broken data.
    auto schritt = [&](std::size_t grenze, auto&& dekodierer) -> std::optional<Bytes> {
        // Only what the decoder actually used is charged to the document, even when it failed.
        Dekodierbudget budget{std::min(dokument.rest, grenze)};
        const std::size_t anfang = budget.rest;
        std::optional<Bytes> r = dekodierer(budget);
        dokument.nimm(anfang - budget.rest);
        if (budget.ueberzogen) zuGross = true;
        return r;
    };
    // Decoders that cannot amplify much take their budget afterwards.
    auto danach = [](std::optional<Bytes> r, Dekodierbudget& budget) -> std::optional<Bytes> {
        if (r && !budget.nimm(r->size())) return std::nullopt;
        return r;
    };
    BytesView ein = roh;
    Bytes daten;
    for (std::size_t i = 0; i < kette->namen.size(); ++i) {
        const PdfWoerterbuch* parameter = i < kette->parameter.size() ? kette->parameter[i].get() : nullptr;
        // The last filter's output is the stream's: only it is held to the caller's limit.
        const std::size_t grenze = i + 1 == kette->namen.size() ? hoechstens : DEKODIERT_HOECHSTENS;
        // Before a predictor the decoder may give about twice the limit, since PNG rows shrink
        // when the predictor is undone; the predictor step is then held to grenze on its own
        // budget.
        const std::size_t dekodiererGrenze = mitPraediktor(parameter) ? vorPraediktor(grenze) : grenze;
        auto praediktor = [&](std::optional<Bytes> r) -> std::optional<Bytes> {
            if (!r) return r;
            return schritt(grenze, [&](Dekodierbudget& b) { return wendePraediktorAn(std::move(*r), parameter, b); });
        };
        std::optional<Bytes> r;
        switch (filterAus(kette->namen[i])) {
            case Filter::flate:
                // The decoder stops soon after its budget, not only at its own cap.
                r = praediktor(schritt(dekodiererGrenze, [&](Dekodierbudget& b) -> std::optional<Bytes> {
                    if (ein.empty() && leerIstLeer) return Bytes();
                    return danach(entpackeFlate(ein, b.rest), b);
                }));
                break;
            case Filter::lzw:
                r = praediktor(schritt(dekodiererGrenze, [&](Dekodierbudget& b) { return dekodiereLZW(ein, parameter, b); }));
                break;
            case Filter::a85:
                // At most four output bytes per input byte, so taking the budget afterwards is safe.
                r = schritt(grenze, [&](Dekodierbudget& b) { return danach(dekodiereASCII85(ein), b); });
                break;
            case Filter::ahx:
                r = schritt(grenze, [&](Dekodierbudget& b) { return danach(dekodiereASCIIHex(ein), b); });
                break;
            case Filter::rl:
                r = schritt(grenze, [&](Dekodierbudget& b) { return dekodiereRunLength(ein, b); });
                break;
            case Filter::unbekannt:
                return {};
        }
        if (!r) return {std::nullopt, zuGross};
        daten = std::move(*r);
        // The move assignment released the buffer ein was viewing, so ein is pointed at daten's
        // new contents at once.
        ein = daten;
    }
    return {std::move(daten)};
}

}  // namespace

// No output limit and no empty-Flate shortcut; only the document's decode budget bounds the
// result, and the too-large flag is dropped.
std::optional<Bytes> dekodiereStromAufTiefe(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, int tiefe) {
    return dekodiereKette(d, w, roh, tiefe, std::numeric_limits<std::size_t>::max(), false).daten;
}

DateiInhalt dekodiereDateiStrom(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, std::size_t hoechstens) {
    return dekodiereKette(d, w, roh, 0, hoechstens, true);
}

// One level deeper for the references met while reading the filter chain; holeObjekt uses it for
// object streams.
std::optional<Bytes> dekodiereStrom(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, int tiefe) {
    return dekodiereStromAufTiefe(d, w, roh, tiefe + 1);
}

// Decodes nothing: true when the chain can be read and every name is known, which includes a
// stream with no Filter at all.
bool filterLesbarAufTiefe(PdfDokument& d, const PdfWoerterbuch& w, int tiefe) {
    const auto kette = ketteVon(d, w, tiefe);
    if (!kette) return false;
    for (const auto& n : kette->namen)
        if (filterAus(n) == Filter::unbekannt) return false;
    return true;
}

}  // namespace velk
