// The JSON reader and writer on an invoice-shaped document of about 10 MB,
// side by side with nlohmann::json parsing the same text and writing an
// equivalent tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "json.h"

namespace {

// Deterministic, so every run measures the same document.
class Zufall {
public:
    // Advances the state by one 64-bit linear congruential step, which wraps modulo 2^64, then
    // takes the top 31 bits (shift by 33) modulo grenze, so the result lies in 0 to grenze−1;
    // grenze must not be zero.
    std::uint32_t naechste(std::uint32_t grenze) {
        zustand_ = zustand_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(zustand_ >> 33) % grenze;
    }

private:
    // A fixed seed, so each new Zufall yields the same sequence and rechnungsJson builds the same
    // bytes on every run.
    std::uint64_t zustand_ = 42;
};

// Six entries, picked with naechste(6); the doubled backslashes leave JSON escape sequences
// (escaped quotes, a \n) in the text for the reader to unescape, and the hex escapes put raw
// non-ASCII bytes into the strings.
const char* const BEZEICHNUNGEN[] = {
    "Schraube M8 \xC3\x97 40 \xE2\x80\x93 verzinkt \\\"DIN 933\\\"",
    "Beratung vor Ort (Stunden)",
    "Stra\xC3\x9F" "enreinigung Gro\xC3\x9F" "raum K\xC3\xB6ln",
    "Wartungsvertrag 2024/Q1\\nLaufzeit 3 Monate",
    "Fracht & Verpackung",
    "L\xC3\xB6sungsmittel 5 l, Gefahrgut UN 1993",
};
const char* const EINHEITEN[] = {"Stk.", "h", "km", "l", "Pauschale", "m\xC2\xB2"};

// Whole part 0 to 99999; if nachkomma is positive, a fraction is drawn from 0 to 9999, left-padded
// to four digits and cut to nachkomma digits, so a draw of 42 with nachkomma 2 pads to "0042" and
// gives ".00". With nachkomma 0 no fraction is drawn, which shifts every later draw.
std::string betrag(Zufall& z, int nachkomma) {
    std::string s = std::to_string(z.naechste(100000));
    if (nachkomma > 0) {
        std::string bruch = std::to_string(z.naechste(10000));
        bruch.insert(0, 4 - bruch.size(), '0');
        s += "." + bruch.substr(0, static_cast<std::size_t>(nachkomma));
    }
    return s;
}

// The three numbers are drawn in a fixed order: street 0–199, postcode 10000–99998, VAT digits
// 100000000–999999998. The name is pasted unescaped, so it must not contain quotes or backslashes.
std::string partei(const char* name, Zufall& z) {
    return std::string("{\"name\":\"") + name + "\",\"strasse\":\"Hauptstra\xC3\x9F" "e " +
           std::to_string(z.naechste(200)) + "\",\"plz\":\"" + std::to_string(10000 + z.naechste(89999)) +
           "\",\"ort\":\"M\xC3\xBCnchen\",\"land\":\"DE\",\"ustId\":\"DE" + std::to_string(100000000 + z.naechste(899999999)) +
           "\",\"email\":\"buchhaltung@example.de\",\"iban\":\"DE02 1203 0000 0000 2020 51\"}";
}

std::string position(int nr, Zufall& z) {
    std::string p = "{\"nr\":" + std::to_string(nr);
    p += ",\"bezeichnung\":\"" + std::string(BEZEICHNUNGEN[z.naechste(6)]) + "\"";
    p += ",\"artikelnummer\":\"A-" + std::to_string(z.naechste(1000000)) + "\"";
    p += ",\"menge\":" + betrag(z, static_cast<int>(z.naechste(3)));
    p += ",\"einheit\":\"" + std::string(EINHEITEN[z.naechste(6)]) + "\"";
    p += ",\"einzelpreis\":" + betrag(z, 4);
    p += ",\"steuersatz\":" + std::string(z.naechste(3) == 0 ? "7" : "19.0");
    p += ",\"kategorie\":\"S\",\"rabatt\":" + std::string(z.naechste(4) == 0 ? "-1.5e-2" : "0");
    p += ",\"leistungsdatum\":\"2024-03-" + std::to_string(10 + z.naechste(19)) + "\"";
    p += ",\"preiseBrutto\":" + std::string(z.naechste(2) ? "true" : "false");
    p += ",\"notiz\":" + std::string(z.naechste(3) == 0 ? "null" : "\"Lieferung\\tTeil 1\\/2 \\u00e4\\u00f6\\u00fc\"");
    p += ",\"merkmale\":[{\"name\":\"Farbe\",\"wert\":\"blau\"},{\"name\":\"Gr\xC3\xB6\xC3\x9F" "e\",\"wert\":\"XL\"}]}";
    return p;
}

// About 10 MB of invoice JSON as the creating functions receive it.
const std::string& rechnungsJson() {
    static const std::string text = [] {
        Zufall z;
        std::string t = "{\"format\":\"ZUGFeRD-JSON\",\"version\":1,\"rechnung\":{\"nummer\":\"RE-2024-0815\","
                        "\"datum\":\"2024-03-15\",\"art\":\"rechnung\",\"waehrung\":\"EUR\",\"zahlungszielTage\":30,"
                        "\"hinweise\":[\"Vielen Dank f\xC3\xBCr Ihren Auftrag.\",{\"code\":\"AAI\",\"text\":\"Bitte "
                        "Rechnungsnummer angeben\"}]},\"verkaeufer\":";
        t += partei("Muster GmbH & Co. KG", z);
        t += ",\"kaeufer\":" + partei("K\xC3\xA4ufer AG", z);
        t += ",\"positionen\":[";
        // Positions are appended until the text reaches 10,000,000 bytes, so it ends just past
        // that by the last position plus the closing "]}"; the comma goes before every position
        // after the first.
        for (int nr = 1; t.size() < 10'000'000; ++nr) {
            if (nr > 1) t += ',';
            t += position(nr, z);
        }
        t += "]}";
        return t;
    }();
    return text;
}

// ---------------------------------------------------------------------------
// Reading

void BM_liesJson(benchmark::State& state) {
    const std::string& text = rechnungsJson();
    for (auto _ : state) {
        auto wert = velk::liesJson(text);
        if (!wert) state.SkipWithError("liesJson lehnte das Dokument ab");
        benchmark::DoNotOptimize(wert);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_liesJson)->Unit(benchmark::kMillisecond);

void BM_nlohmann_parse(benchmark::State& state) {
    const std::string& text = rechnungsJson();
    for (auto _ : state) {
        auto wert = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(wert);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Writing: the same tree for both, shaped like the summary JSON of an
// incoming invoice (whole numbers, texts, flags; no fractions, no null).

velk::JsonAusgabe alsAusgabe(const velk::JsonWert& w) {
    // Null becomes an empty text and each number is scaled by 100 and truncated toward zero, so
    // 19.0 gives 1900 and -1.5e-2 gives -1; arrays and objects recurse in the order they are read,
    // leaving no null and no fraction in the result.
    switch (w.art()) {
        case velk::JsonWert::Art::null: return std::string();
        case velk::JsonWert::Art::wahrheit: return w.wahrheit();
        case velk::JsonWert::Art::zahl: return static_cast<std::int64_t>(w.zahl() * 100);
        case velk::JsonWert::Art::text: return w.text();
        case velk::JsonWert::Art::feld: {
            auto f = velk::JsonAusgabe::neuesFeld();
            for (const auto& e : w.feld()) f.element(alsAusgabe(e));
            return f;
        }
        case velk::JsonWert::Art::objekt: {
            auto o = velk::JsonAusgabe::neuesObjekt();
            for (const auto& m : w.objekt()) o.mitglied(m.schluessel, alsAusgabe(m.wert));
            return o;
        }
    }
    return false;
}

// Members are assigned by key, so a repeated key keeps only its last value, and nlohmann::json's
// default object type sorts keys, so its text may order members differently from schreibeJson's.
nlohmann::json alsNlohmann(const velk::JsonAusgabe& w) {
    switch (w.art()) {
        case velk::JsonAusgabe::Art::wahrheit: return w.wahrheit();
        case velk::JsonAusgabe::Art::zahl: return w.zahl();
        case velk::JsonAusgabe::Art::text: return w.text();
        case velk::JsonAusgabe::Art::feld: {
            auto f = nlohmann::json::array();
            for (const auto& e : w.feld()) f.push_back(alsNlohmann(e));
            return f;
        }
        case velk::JsonAusgabe::Art::objekt: {
            auto o = nlohmann::json::object();
            for (const auto& m : w.objekt()) o[m.schluessel] = alsNlohmann(m.wert);
            return o;
        }
    }
    return nullptr;
}

const velk::JsonAusgabe& ausgabeBaum() {
    // Built once on first call, outside the timed loops, so both writing benchmarks serialise this
    // one tree.
    static const velk::JsonAusgabe baum = alsAusgabe(*velk::liesJson(rechnungsJson()));
    return baum;
}

void BM_schreibeJson(benchmark::State& state) {
    const auto& baum = ausgabeBaum();
    std::size_t groesse = 0;
    for (auto _ : state) {
        std::string aus;
        velk::schreibeJson(baum, aus);
        // Every iteration writes the same tree, so the last size stands for all when computing
        // throughput.
        groesse = aus.size();
        benchmark::DoNotOptimize(aus);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(groesse));
}
BENCHMARK(BM_schreibeJson)->Unit(benchmark::kMillisecond);

void BM_nlohmann_dump(benchmark::State& state) {
    const nlohmann::json baum = alsNlohmann(ausgabeBaum());
    std::size_t groesse = 0;
    for (auto _ : state) {
        std::string aus = baum.dump();
        groesse = aus.size();
        benchmark::DoNotOptimize(aus);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(groesse));
}
BENCHMARK(BM_nlohmann_dump)->Unit(benchmark::kMillisecond);

}  // namespace
