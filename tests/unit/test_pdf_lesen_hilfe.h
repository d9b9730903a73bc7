// Helpers of the PDF reader's tests: a canonical text of an object, the list
// of embedded files as plain values, and small encoders for the filters.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deflate_schreiber.h"
#include "pdf_lesen.h"

namespace pdftest {

inline std::string zeige(const velk::PdfObjekt& o) {
    using A = velk::PdfObjekt::Art;
    switch (o.art) {
        case A::null: return "null";
        case A::boolesch: return o.wahr ? "true" : "false";
        case A::ganzzahl: return std::to_string(o.ganzzahl);
        case A::zahl: {
            char b[40];
            std::snprintf(b, sizeof b, "r%g", o.zahl);
            return b;
        }
        case A::name: return "/" + o.bytes;
        case A::text: return "(" + o.bytes + ")";
        case A::feld: {
            std::string s = "[";
            for (const auto& e : *o.feld) s += (s.size() > 1 ? " " : "") + zeige(e);
            return s + "]";
        }
        case A::woerterbuch: {
            std::string s = "<<";
            for (const auto& [k, v] : o.woerterbuch->eintraege) s += " /" + k + " " + zeige(v);
            return s + " >>";
        }
        case A::verweis: return std::to_string(o.verweis.nummer) + " " + std::to_string(o.verweis.generation) + " R";
        case A::strom: return "stream(" + std::string(velk::alsText(o.stromDaten)) + ")";
    }
    return "?";
}

using Liste = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Names and decoded contents, in list order; none when the PDF does not open.
inline std::optional<Liste> dateien(velk::BytesView pdf) {
    auto l = velk::eingebetteteDateien(pdf);
    if (!l) return std::nullopt;
    Liste r;
    for (const auto& e : *l) {
        const auto d = e.daten();
        r.emplace_back(e.name, d ? std::optional<std::string>(std::string(d->begin(), d->end())) : std::nullopt);
    }
    return r;
}
inline std::optional<Liste> dateien(const std::string& pdf) { return dateien(velk::alsBytes(pdf)); }

// A zlib stream of `kopf`, `n` times `fuell` and `ende` in one fixed-code
// block: the filler goes as copies of 258 bytes at distance 1, 13 bits each,
// so a stream of a few hundred kilobytes stands for hundreds of megabytes.
inline std::string gepackt(const std::string& kopf, char fuell, std::size_t n, const std::string& ende) {
    deflate_test::BitSchreiber w;
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    auto literale = [&](const std::string& t) {
        for (unsigned char c : t) deflate_test::festesSymbol(w, c);
    };
    literale(kopf);
    if (n > 0) {
        deflate_test::festesSymbol(w, static_cast<unsigned char>(fuell));
        --n;
    }
    for (; n >= 258; n -= 258) {
        deflate_test::festesSymbol(w, 285);  // length 258
        w.code(0, 5);                        // distance 1
    }
    literale(std::string(n, fuell));
    literale(ende);
    deflate_test::festesSymbol(w, 256);
    const auto z = deflate_test::mitZlibKopf(w.daten);
    return std::string(z.begin(), z.end());
}

// LZW as PDF writers produce it: a clear code first, codes widened per
// EarlyChange, and either a clear code when the table is full or, without
// one, a table that simply stops growing.
inline std::string lzw(const std::string& daten, int frueh = 1, bool loeschen = true) {
    std::map<std::string, int> tabelle;
    int naechster = 258;
    auto neu = [&] {
        tabelle.clear();
        for (int i = 0; i < 256; ++i) tabelle[std::string(1, static_cast<char>(i))] = i;
        naechster = 258;
    };
    std::string aus;
    unsigned long long puffer = 0;
    int bits = 0;
    auto breite = [&] {
        const int stand = naechster - 1 + frueh;
        return stand < 512 ? 9 : stand < 1024 ? 10 : stand < 2048 ? 11 : 12;
    };
    auto schreibe = [&](int code, int b) {
        puffer = (puffer << b) | static_cast<unsigned>(code);
        bits += b;
        while (bits >= 8) {
            aus += static_cast<char>((puffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
    neu();
    schreibe(256, 9);
    std::string w;
    for (char c : daten) {
        const std::string wc = w + c;
        if (tabelle.count(wc)) {
            w = wc;
            continue;
        }
        schreibe(tabelle[w], breite());
        if (naechster < 4096) tabelle[wc] = naechster++;
        if (loeschen && naechster == 4096) {
            schreibe(256, breite());
            neu();
        }
        w = std::string(1, c);
    }
    if (!w.empty()) {
        schreibe(tabelle[w], breite());
        if (naechster < 4096) ++naechster;  // the decoder adds one more entry on this code
    }
    schreibe(257, breite());
    if (bits > 0) aus += static_cast<char>((puffer << (8 - bits)) & 0xFF);
    return aus;
}

// PNG row filtering of rows of `zeile` bytes with `bpp` bytes per pixel, one
// filter type per row taken in turn from `typen`.
inline std::string pngFilter(const std::string& roh, std::size_t zeile, std::size_t bpp, const std::vector<int>& typen) {
    std::string aus;
    for (std::size_t z = 0; z * zeile < roh.size(); ++z) {
        const int typ = typen[z % typen.size()];
        aus += static_cast<char>(typ);
        for (std::size_t i = 0; i < zeile; ++i) {
            auto at = [&](std::size_t zz, std::size_t ii) -> int {
                return static_cast<unsigned char>(roh[zz * zeile + ii]);
            };
            const int x = at(z, i);
            const int a = i >= bpp ? at(z, i - bpp) : 0;
            const int b = z > 0 ? at(z - 1, i) : 0;
            const int c = z > 0 && i >= bpp ? at(z - 1, i - bpp) : 0;
            int v = 0;
            if (typ == 1) v = a;
            if (typ == 2) v = b;
            if (typ == 3) v = (a + b) / 2;
            if (typ == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            }
            aus += static_cast<char>((x - v) & 0xFF);
        }
    }
    return aus;
}

}  // namespace pdftest
