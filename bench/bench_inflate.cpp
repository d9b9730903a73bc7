// Inflating large zlib streams: our decoder against zlib's own.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "inflate.h"
#include "plattform.h"

namespace {

constexpr std::size_t GROESSE = 32u << 20;

// Invoice-like XML: much repetition at all distances, short literals between.
velk::Bytes xmlAehnlich() {
    std::mt19937 zufall(1);
    static const char* const namen[] = {"Schraube M4", "Mutter M4", "D\u00FCbel 8 mm", "Beratung", "Montage"};
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice>\n";
    for (unsigned i = 1; s.size() < GROESSE; ++i) {
        s += "  <ram:IncludedSupplyChainTradeLineItem>\n    <ram:LineID>" + std::to_string(i) +
             "</ram:LineID>\n    <ram:Name>" + namen[zufall() % 5] + " " + std::to_string(zufall() % 1000) +
             "</ram:Name>\n    <ram:BilledQuantity unitCode=\"C62\">" + std::to_string(zufall() % 500) +
             "</ram:BilledQuantity>\n    <ram:LineTotalAmount>" + std::to_string(zufall() % 100000) + "." +
             std::to_string(10 + zufall() % 90) + "</ram:LineTotalAmount>\n  </ram:IncludedSupplyChainTradeLineItem>\n";
    }
    s.resize(GROESSE);
    return velk::Bytes(s.begin(), s.end());
}

// PDF-like: page content operators mixed with image-like binary runs and
// noise, as the streams of a scanned or drawn invoice are.
velk::Bytes pdfAehnlich() {
    std::mt19937 zufall(2);
    velk::Bytes b;
    b.reserve(GROESSE + 4096);
    while (b.size() < GROESSE) {
        switch (zufall() % 4) {
            case 0: {
                const std::string op = "BT /F1 9 Tf " + std::to_string(zufall() % 600) + " " +
                                       std::to_string(zufall() % 800) + " Td (Position " +
                                       std::to_string(zufall() % 100) + ") Tj ET\n";
                b.insert(b.end(), op.begin(), op.end());
                break;
            }
            case 1: {
                const std::uint8_t farbe = static_cast<std::uint8_t>(zufall());
                b.insert(b.end(), 1 + zufall() % 600, farbe);
                break;
            }
            case 2: {
                std::uint8_t muster[6];
                for (auto& m : muster) m = static_cast<std::uint8_t>(zufall());
                for (unsigned k = 2 + zufall() % 50; k-- > 0;) b.insert(b.end(), muster, muster + 3 + zufall() % 3);
                break;
            }
            default:
                for (unsigned k = zufall() % 300; k-- > 0;) b.push_back(static_cast<std::uint8_t>(zufall() % 64));
        }
    }
    b.resize(GROESSE);
    return b;
}

struct Daten {
    velk::Bytes original, gepackt;
};

Daten packe(velk::Bytes original) {
    uLongf n = compressBound(static_cast<uLong>(original.size()));
    velk::Bytes z(n);
    if (compress2(z.data(), &n, original.data(), static_cast<uLong>(original.size()), 6) != Z_OK) {
        throw std::runtime_error("compress2");
    }
    z.resize(n);
    return {std::move(original), std::move(z)};
}

const Daten& xml() {
    static const Daten d = packe(xmlAehnlich());
    return d;
}
const Daten& pdf() {
    static const Daten d = packe(pdfAehnlich());
    return d;
}

void velkEntpacke(benchmark::State& state, const Daten& d) {
    if (velk::entpacke(d.gepackt) != d.original) state.SkipWithError("falsches Ergebnis");
    for (auto _ : state) {
        auto aus = velk::entpacke(d.gepackt);
        benchmark::DoNotOptimize(aus);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.original.size()));
    state.counters["Verhaeltnis"] = static_cast<double>(d.original.size()) / static_cast<double>(d.gepackt.size());
}

void zlibUncompress(benchmark::State& state, const Daten& d) {
    for (auto _ : state) {
        // The output size is known to zlib's caller; the buffer is left
        // uninitialised, the cheapest way to use the library, and gets the
        // same huge-page advice as velk's own fresh output, so that both
        // pay the same for fresh memory.
        std::unique_ptr<Bytef[]> aus(new Bytef[d.original.size()]);
        velk::bitteGrosseSeiten(aus.get(), d.original.size());
        uLongf n = static_cast<uLongf>(d.original.size());
        if (uncompress(aus.get(), &n, d.gepackt.data(), static_cast<uLong>(d.gepackt.size())) != Z_OK) {
            state.SkipWithError("uncompress");
        }
        benchmark::DoNotOptimize(aus.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.original.size()));
}

// The same pair into one buffer of the right size, kept across the runs:
// what is measured is decoding alone, without fresh memory.
void velkEntpackeIn(benchmark::State& state, const Daten& d) {
    velk::Bytes aus;
    if (!velk::entpackeIn(d.gepackt, aus) || aus != d.original) state.SkipWithError("falsches Ergebnis");
    for (auto _ : state) {
        velk::entpackeIn(d.gepackt, aus);
        benchmark::DoNotOptimize(aus.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.original.size()));
}

void zlibUncompressIn(benchmark::State& state, const Daten& d) {
    std::unique_ptr<Bytef[]> aus(new Bytef[d.original.size()]);
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(d.original.size());
        if (uncompress(aus.get(), &n, d.gepackt.data(), static_cast<uLong>(d.gepackt.size())) != Z_OK) {
            state.SkipWithError("uncompress");
        }
        benchmark::DoNotOptimize(aus.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.original.size()));
}

void velkFlateRoh(benchmark::State& state, const Daten& d) {
    // The PDF filter path: same stream without its two header bytes.
    const velk::BytesView roh = velk::BytesView(d.gepackt).subspan(2);
    for (auto _ : state) {
        auto aus = velk::entpackeFlate(roh);
        benchmark::DoNotOptimize(aus);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.original.size()));
}

void BM_Inflate_Xml_velk(benchmark::State& s) { velkEntpacke(s, xml()); }
void BM_Inflate_Xml_zlib(benchmark::State& s) { zlibUncompress(s, xml()); }
void BM_Inflate_Pdf_velk(benchmark::State& s) { velkEntpacke(s, pdf()); }
void BM_Inflate_Pdf_velkFlateRoh(benchmark::State& s) { velkFlateRoh(s, pdf()); }
void BM_Inflate_Pdf_zlib(benchmark::State& s) { zlibUncompress(s, pdf()); }
void BM_Inflate_Xml_velk_Puffer(benchmark::State& s) { velkEntpackeIn(s, xml()); }
void BM_Inflate_Xml_zlib_Puffer(benchmark::State& s) { zlibUncompressIn(s, xml()); }
void BM_Inflate_Pdf_velk_Puffer(benchmark::State& s) { velkEntpackeIn(s, pdf()); }
void BM_Inflate_Pdf_zlib_Puffer(benchmark::State& s) { zlibUncompressIn(s, pdf()); }

}  // namespace

BENCHMARK(BM_Inflate_Xml_velk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Xml_zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Pdf_velk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Pdf_velkFlateRoh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Pdf_zlib)->Unit(benchmark::kMillisecond);
// Fresh output above (each decoder's own way to get it), a reused buffer of
// the right size below.
BENCHMARK(BM_Inflate_Xml_velk_Puffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Xml_zlib_Puffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Pdf_velk_Puffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Pdf_zlib_Puffer)->Unit(benchmark::kMillisecond);
