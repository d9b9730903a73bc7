// The large PDF both PDF benchmarks start from, and the fixed platform that
// makes every run of the writer do the same work.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "plattform.h"

namespace velk_bench {


// The clock and the random key of the document identifier are the only
// inputs besides the arguments; fixed, every run does the same work.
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

// Offsets in the table must have exactly ten digits, zeros in front.
inline void zehnStellen(std::string& s, std::size_t n) {
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, n);
    const auto laenge = static_cast<std::size_t>(r.ptr - puffer);
    if (laenge < 10) s.append(10 - laenge, '0');
    s.append(puffer, r.ptr);
}

// A PDF of at least `ziel` bytes as a typesetting program writes a long
// catalogue: one page, then groups of three small dictionaries and one
// stream of binary data, about 560 bytes per object on average, so that
// the object count grows in step with the size.
inline velk::Bytes grossesPdf(std::size_t ziel) {
    std::mt19937 zufall(5);
    // Slices of one random block: generating 100 MB byte by byte would
    // dominate the start-up for no gain in realism.
    std::string fuellung(1 << 16, '\0');
    for (auto& c : fuellung) c = static_cast<char>(zufall());

    std::string s;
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

    // Producers put a binary comment here; without it the writer would
    // insert one and shift every offset, which is not the usual case.
    s = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    objekt("<< /Type /Catalog /Pages 2 0 R >>");
    objekt("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objekt("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    objekt(stream("", "BT /F1 12 Tf 72 770 Td (Rechnung) Tj ET"));
    objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");

    while (s.size() < ziel) {
        const std::size_t n = offsets.size();
        const auto x = std::to_string(zufall() % 500);
        const auto y = std::to_string(zufall() % 800);
        objekt("<< /Type /Annot /Subtype /Link /Rect [" + x + " " + y + " " + x + " " + y +
               "] /Border [0 0 0] /A << /S /URI /URI (https://example.invalid/" + std::to_string(n) + ") >> >>");
        objekt("<< /Type /ExtGState /CA 1 /ca 1 /LW " + std::to_string(1 + zufall() % 4) + " /LC 0 /LJ 0 >>");
        std::string breiten = "[";
        for (unsigned k = 12 + zufall() % 12; k-- > 0;) breiten += std::to_string(250 + zufall() % 500) + " ";
        breiten += "]";
        objekt(breiten);
        const std::size_t laenge = 1000 + zufall() % 1400;
        const std::size_t anfang = zufall() % (fuellung.size() - laenge);
        objekt(stream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                      std::string_view(fuellung).substr(anfang, laenge)));
    }

    const std::size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        zehnStellen(s, offsets[i]);
        s += " 00000 n\r\n";
    }
    s += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return velk::Bytes(s.begin(), s.end());
}

}  // namespace velk_bench
