// The invoice XML out of a large hybrid PDF with very many objects: our reader
// beside qpdf --show-attachment on the same file. The reader walks the whole
// cross-reference table, so its cost must grow with the file and nothing faster;
// the damaged form goes through the repair scan of every byte.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cii.h"
#include "pdf_lesen.h"
#include "pdfa3.h"
#include "grosses_pdf.h"
#include "plattform.h"

namespace {

using velk_bench::FestePlattform;
using velk_bench::grossesPdf;

const std::string& rechnungsXml() {
    static const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung>\n  <Nummer>RE-2026-0001</Nummer>\n"
        "  <Betrag waehrung=\"EUR\">1190.00</Betrag>\n</Rechnung>\n";
    return xml;
}

// The hybrid our writer makes of it; built once per size, kept as a file for qpdf.
// Each form is held once: the view cases read the shared buffer too.
struct Eingabe {
    std::shared_ptr<const velk::Bytes> geteilt, beschaedigtGeteilt;
    std::string pfad;
    const velk::Bytes& hybrid() const { return *geteilt; }
};
const Eingabe& eingabe(std::int64_t mib) {
    static std::map<std::int64_t, Eingabe> schon;
    auto it = schon.find(mib);
    if (it != schon.end()) return it->second;
    FestePlattform plattform;
    const auto anhang = velk::xmlAnhang(velk::alsBytes(rechnungsXml()), "factur-x.xml");
    const auto meta = velk::rechnungsMetadaten("Rechnung RE-2026-0001", "TEST", plattform);
    auto r = velk::MVPdfA3::erzeugePdfA3(grossesPdf(static_cast<std::size_t>(mib) << 20), anhang, meta, plattform);
    Eingabe e;
    velk::Bytes hybrid;
    if (auto* b = std::get_if<velk::Bytes>(&r)) hybrid = std::move(*b);
    // startxref pointing nowhere: the reader must scan the whole file.
    velk::Bytes beschaedigt = hybrid;
    const std::string_view t = velk::alsText(beschaedigt);
    const std::size_t sx = t.rfind("startxref\n");
    if (sx != std::string_view::npos) beschaedigt[sx + 10] = '9';
    e.pfad = (std::filesystem::temp_directory_path() / ("velk-bench-hybrid-" + std::to_string(mib) + ".pdf")).string();
    std::ofstream(e.pfad, std::ios::binary).write(reinterpret_cast<const char*>(hybrid.data()),
                                                  static_cast<std::streamsize>(hybrid.size()));
    e.geteilt = std::make_shared<const velk::Bytes>(std::move(hybrid));
    e.beschaedigtGeteilt = std::make_shared<const velk::Bytes>(std::move(beschaedigt));
    return schon.emplace(mib, std::move(e)).first->second;
}

template <class Quelle>
void lies(benchmark::State& state, const velk::Bytes& pdf, const Quelle& quelle) {
    for (auto _ : state) {
        const auto liste = velk::eingebetteteDateien(quelle);
        std::optional<velk::Bytes> xml;
        if (liste)
            for (const auto& d : *liste)
                if (d.name == "factur-x.xml") xml = d.daten();
        if (!xml || velk::alsText(*xml) != rechnungsXml()) {
            state.SkipWithError("XML nicht gefunden");
            return;
        }
        benchmark::DoNotOptimize(xml);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pdf.size()));
}

// From a view the reader copies the file, so its files may outlive the caller's buffer.
void BM_PdfLesen_Hybrid(benchmark::State& state) {
    const auto& e = eingabe(state.range(0));
    lies(state, e.hybrid(), velk::BytesView(e.hybrid()));
}
// Handed over, the buffer is not copied: what the reading itself costs.
void BM_PdfLesen_HybridUebergeben(benchmark::State& state) {
    const auto& e = eingabe(state.range(0));
    lies(state, e.hybrid(), e.geteilt);
}
void BM_PdfLesen_Reparatur(benchmark::State& state) {
    const auto& e = eingabe(state.range(0));
    lies(state, *e.beschaedigtGeteilt, e.beschaedigtGeteilt);
}

// qpdf on the same file, started as a process: its start-up and reading the
// file from the page cache are part of what it costs.
void BM_PdfLesen_Qpdf(benchmark::State& state) {
    const Eingabe& e = eingabe(state.range(0));
    for (auto _ : state) {
        std::string aus;
        FILE* f = popen(("qpdf --show-attachment=factur-x.xml '" + e.pfad + "' 2>/dev/null").c_str(), "r");
        if (!f) {
            state.SkipWithError("qpdf nicht startbar");
            return;
        }
        char puffer[4096];
        std::size_t n;
        while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) aus.append(puffer, n);
        pclose(f);
        if (aus != rechnungsXml()) {
            state.SkipWithError("qpdf: XML nicht gefunden");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(e.hybrid().size()));
}

}  // namespace

// Ten times the bytes at the same MB/s shows the work grows linearly.
BENCHMARK(BM_PdfLesen_Hybrid)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLesen_HybridUebergeben)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLesen_Reparatur)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLesen_Qpdf)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
