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
#include "plattform.h"

namespace {

class FestePlattform final : public velk::Plattform {
public:
    std::optional<velk::DateiInfo> dateiInfo(const std::string&) override { return std::nullopt; }
    bool liesDatei(const std::string&, velk::Bytes&, velk::SystemFehler&) override { return false; }
    bool schreibeDatei(const std::string&, velk::BytesView, velk::SystemFehler&) override { return false; }
    bool verschiebe(const std::string&, const std::string&, velk::SystemFehler&) override { return false; }
    bool loesche(const std::string&) override { return false; }
    bool listeOrdner(const std::string&, std::vector<std::string>&) override { return false; }
    std::uint32_t prozessId() override { return 4711; }
    velk::Uhrzeit jetzt() override { return {1'767'225'600, 3600}; }
    bool zufall(std::span<std::uint8_t> ziel) override {
        std::uint8_t wert = 0x5A;
        for (auto& b : ziel) b = wert++;
        return true;
    }
};

void zehnStellen(std::string& s, std::size_t n) {
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, n);
    const auto laenge = static_cast<std::size_t>(r.ptr - puffer);
    if (laenge < 10) s.append(10 - laenge, '0');
    s.append(puffer, r.ptr);
}

// A long catalogue as a typesetting program writes it: small dictionaries and
// image streams, about 560 bytes per object, so objects grow with the size.
velk::Bytes grossesPdf(std::size_t ziel) {
    std::mt19937 zufall(5);
    std::string fuellung(1 << 16, '\0');
    for (auto& c : fuellung) c = static_cast<char>(zufall());
    std::string s = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    s.reserve(ziel + ziel / 20 + (1 << 16));
    std::vector<std::size_t> offsets{0};
    auto objekt = [&](std::string_view body) {
        offsets.push_back(s.size());
        s += std::to_string(offsets.size() - 1);
        s += " 0 obj\n";
        s += body;
        s += "\nendobj\n";
    };
    auto stream = [](std::string_view dictionary, std::string_view daten) {
        return "<< " + std::string(dictionary) + " /Length " + std::to_string(daten.size()) + " >>\nstream\n" +
               std::string(daten) + "\nendstream";
    };
    objekt("<< /Type /Catalog /Pages 2 0 R >>");
    objekt("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objekt("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
    objekt(stream("", "BT /F1 12 Tf 72 770 Td (Rechnung) Tj ET"));
    while (s.size() < ziel) {
        const std::size_t n = offsets.size();
        objekt("<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /A << /S /URI /URI (https://example.invalid/" +
               std::to_string(n) + ") >> >>");
        objekt("<< /Type /ExtGState /CA 1 /ca 1 /LW " + std::to_string(1 + zufall() % 4) + " >>");
        std::string breiten = "[";
        for (unsigned k = 12 + zufall() % 12; k-- > 0;) breiten += std::to_string(250 + zufall() % 500) + " ";
        objekt(breiten + "]");
        const std::size_t laenge = 1000 + zufall() % 1400;
        const std::size_t anfang = zufall() % (fuellung.size() - laenge);
        objekt(stream("/Type /XObject /Subtype /Image /Width 32 /Height 32", std::string_view(fuellung).substr(anfang, laenge)));
    }
    const std::size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        zehnStellen(s, offsets[i]);
        s += " 00000 n\r\n";
    }
    s += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
    return velk::Bytes(s.begin(), s.end());
}

const std::string& rechnungsXml() {
    static const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung>\n  <Nummer>RE-2026-0001</Nummer>\n"
        "  <Betrag waehrung=\"EUR\">1190.00</Betrag>\n</Rechnung>\n";
    return xml;
}

// The hybrid our writer makes of it; built once per size, kept as a file for qpdf.
struct Eingabe {
    velk::Bytes hybrid, beschaedigt;
    std::shared_ptr<const velk::Bytes> geteilt, beschaedigtGeteilt;
    std::string pfad;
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
    if (auto* b = std::get_if<velk::Bytes>(&r)) e.hybrid = std::move(*b);
    // startxref pointing nowhere: the reader must scan the whole file.
    e.beschaedigt = e.hybrid;
    const std::string_view t = velk::alsText(e.beschaedigt);
    const std::size_t sx = t.rfind("startxref\n");
    if (sx != std::string_view::npos) e.beschaedigt[sx + 10] = '9';
    e.geteilt = std::make_shared<const velk::Bytes>(e.hybrid);
    e.beschaedigtGeteilt = std::make_shared<const velk::Bytes>(e.beschaedigt);
    e.pfad = (std::filesystem::temp_directory_path() / ("velk-bench-hybrid-" + std::to_string(mib) + ".pdf")).string();
    std::ofstream(e.pfad, std::ios::binary).write(reinterpret_cast<const char*>(e.hybrid.data()),
                                                  static_cast<std::streamsize>(e.hybrid.size()));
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
    lies(state, e.hybrid, velk::BytesView(e.hybrid));
}
// Handed over, the buffer is not copied: what the reading itself costs.
void BM_PdfLesen_HybridUebergeben(benchmark::State& state) {
    const auto& e = eingabe(state.range(0));
    lies(state, e.hybrid, e.geteilt);
}
void BM_PdfLesen_Reparatur(benchmark::State& state) {
    const auto& e = eingabe(state.range(0));
    lies(state, e.beschaedigt, e.beschaedigtGeteilt);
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(e.hybrid.size()));
}

}  // namespace

// Ten times the bytes at the same MB/s shows the work grows linearly.
BENCHMARK(BM_PdfLesen_Hybrid)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLesen_HybridUebergeben)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLesen_Reparatur)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLesen_Qpdf)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
