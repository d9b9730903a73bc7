// The invoice pipeline on a large invoice: 10,000 lines of JSON read, checked,
// written as CII XML and corrected. The cost must grow with the lines and
// nothing faster (tools/messung/messen.sh takes 100,000 lines through the host).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <variant>

#include "zugferd.h"

namespace {

std::string zahl(double x) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%.2f", x);
    return puffer;
}

// Three VAT rates, units and texts that need escaping, as grosse_rechnung.py.
std::string grosseRechnung(int zeilen) {
    const int saetze[] = {19, 7, 0};
    const char* einheiten[] = {"Stück", "Std", "kg"};
    long long netto[3] = {0, 0, 0};  // cents
    std::string positionen;
    for (int i = 0; i < zeilen; ++i) {
        const int k = i % 3;
        const int menge = 1 + i % 7;
        const long long preis = 350 + (i % 97) * 125;
        const long long gesamt = menge * preis;
        netto[k] += gesamt;
        if (i) positionen += ",\n";
        positionen += "  {\"bezeichnung\": \"Artikel " + std::to_string(i) + " – Schrauben & Dübel <M" +
                      std::to_string(i % 12) + ">\", \"menge\": " + std::to_string(menge) + ", \"einheit\": \"" +
                      einheiten[k] + "\", \"einzelpreis\": " + zahl(preis / 100.0) +
                      ", \"gesamt\": " + zahl(gesamt / 100.0) + ", \"steuersatz\": " + std::to_string(saetze[k]) +
                      (saetze[k] == 0 ? ", \"steuerkategorie\": \"Z\"}" : "}");
    }
    long long steuer[3], summeNetto = 0, summeSteuer = 0;
    std::string gruppen;
    for (int k = 0; k < 3; ++k) {
        steuer[k] = (netto[k] * saetze[k] + 50) / 100;
        summeNetto += netto[k];
        summeSteuer += steuer[k];
        if (k) gruppen += ", ";
        gruppen += "{\"satz\": " + std::to_string(saetze[k]) + ", \"basis\": " + zahl(netto[k] / 100.0) +
                   ", \"steuer\": " + zahl(steuer[k] / 100.0) + "}";
    }
    return "{\"format\": \"ZUGFeRD-JSON\", \"version\": 1,\n"
           "\"rechnung\": {\"art\": \"rechnung\", \"nummer\": \"R-GROSS-1\", \"datum\": \"2024-03-15\", "
           "\"waehrung\": \"EUR\", \"zahlungsart\": \"ueberweisung\", \"zahlungszielTage\": 14},\n"
           "\"verkaeufer\": {\"name\": \"Muster GmbH\", \"strasse\": \"Hauptstraße 1\", \"plz\": \"10115\", "
           "\"ort\": \"Berlin\", \"land\": \"DE\", \"ustId\": \"DE136695976\", \"iban\": \"DE89370400440532013000\", "
           "\"bic\": \"COBADEFFXXX\", \"email\": \"info@muster.example\", \"telefon\": \"030 1234567\"},\n"
           "\"kaeufer\": {\"name\": \"Beispiel AG\", \"strasse\": \"Nebenweg 2\", \"plz\": \"80331\", "
           "\"ort\": \"München\", \"land\": \"DE\"},\n"
           "\"positionen\": [\n" + positionen + "\n],\n"
           "\"summen\": {\"netto\": " + zahl(summeNetto / 100.0) + ", \"steuer\": " + zahl(summeSteuer / 100.0) +
           ", \"brutto\": " + zahl((summeNetto + summeSteuer) / 100.0) + ", \"steuergruppen\": [" + gruppen + "]}}\n";
}

void BM_RechnungXml(benchmark::State& state) {
    const std::string json = grosseRechnung(static_cast<int>(state.range(0)));
    {
        // A refused invoice would be answered early and look impossibly fast.
        const auto probe = velk::ZUGFeRD::xml(json);
        if (const auto* f = std::get_if<velk::ZUGFeRD::Fehler>(&probe)) {
            state.SkipWithError(("Rechnung abgelehnt: " + f->description()).c_str());
            return;
        }
    }
    std::size_t xml = 0;
    for (auto _ : state) {
        auto e = velk::ZUGFeRD::xml(json);
        xml = std::get<velk::Ergebnis>(e).xml.size();
        benchmark::DoNotOptimize(e);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
    state.counters["xml_bytes"] = static_cast<double>(xml);
}

}  // namespace

// Ten times the lines in ten times the time shows the work grows linearly.
BENCHMARK(BM_RechnungXml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
