// Turning a large PDF with very many objects into a hybrid invoice PDF/A-3:
// the reader walks every cross-reference entry and object header, so the
// cost must grow with the input and nothing faster.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cii.h"
#include "pdfa3.h"
#include "grosses_pdf.h"
#include "plattform.h"

namespace {

using velk_bench::FestePlattform;
using velk_bench::grossesPdf;

// Built once per size: the generator is not what is measured.
const velk::Bytes& eingabe(std::int64_t mib) {
    static std::map<std::int64_t, velk::Bytes> schon;
    auto it = schon.find(mib);
    if (it == schon.end()) it = schon.emplace(mib, grossesPdf(static_cast<std::size_t>(mib) << 20)).first;
    return it->second;
}

void BM_PdfA3_vieleObjekte(benchmark::State& state) {
    const velk::Bytes& pdf = eingabe(state.range(0));
    FestePlattform plattform;
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung>\n  <Nummer>RE-2026-0001</Nummer>\n"
        "  <Betrag waehrung=\"EUR\">1190.00</Betrag>\n</Rechnung>\n";
    const velk::MVPdfA3::Anhang anhang = velk::xmlAnhang(velk::alsBytes(xml), "rechnung.xml");
    const velk::Metadaten meta = velk::rechnungsMetadaten("Rechnung RE-2026-0001", "TEST", plattform);

    // A refused input would be rejected early and look impossibly fast.
    {
        const auto probe = velk::MVPdfA3::erzeugePdfA3(pdf, anhang, meta, plattform);
        if (const auto* f = std::get_if<velk::MVPdfA3::Fehler>(&probe)) {
            state.SkipWithError(("PDF abgelehnt: " + velk::MVPdfA3::pdfFehlerText(*f)).c_str());
            return;
        }
        if (std::get_if<velk::Bytes>(&probe) == nullptr || std::get<velk::Bytes>(probe).size() <= pdf.size()) {
            state.SkipWithError("PDF nicht verl\u00E4ngert");
            return;
        }
    }

    for (auto _ : state) {
        auto aus = velk::MVPdfA3::erzeugePdfA3(pdf, anhang, meta, plattform);
        benchmark::DoNotOptimize(aus);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pdf.size()));
}

// The way the plug-in calls the writer: the file already sits in a buffer
// with room behind it, which is moved in and comes back as the hybrid. The
// refill of that buffer stands for the host handing over the container and is
// not timed.
void BM_PdfA3_vieleObjekte_Puffer(benchmark::State& state) {
    const velk::Bytes& pdf = eingabe(state.range(0));
    FestePlattform plattform;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung/>\n";
    const velk::MVPdfA3::Anhang anhang = velk::xmlAnhang(velk::alsBytes(xml), "rechnung.xml");
    const velk::Metadaten meta = velk::rechnungsMetadaten("Rechnung RE-2026-0001", "TEST", plattform);
    velk::Bytes puffer;
    velk::reserviereGross(puffer, pdf.size() + velk::MVPdfA3::platzHinterPdf(pdf.size()));
    for (auto _ : state) {
        state.PauseTiming();
        puffer.assign(pdf.begin(), pdf.end());
        state.ResumeTiming();
        auto aus = velk::MVPdfA3::erzeugePdfA3(std::move(puffer), anhang, meta, plattform);
        auto* fertig = std::get_if<velk::Bytes>(&aus);
        if (!fertig || fertig->size() <= pdf.size()) {
            state.SkipWithError("PDF abgelehnt oder nicht verl\u00E4ngert");
            return;
        }
        puffer = std::move(*fertig);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pdf.size()));
}

}  // namespace

// Ten times the bytes at the same MB/s shows the work grows linearly; 50 MB
// beside 100 MB compares two inputs that are both larger than the caches.
BENCHMARK(BM_PdfA3_vieleObjekte)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfA3_vieleObjekte_Puffer)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
