// A stand-in for the host's side of one call, for the fuzz targets that go
// through the dispatcher: text parameters as the host hands them over (valid
// UTF-8), at most one container parameter, and the result the plug-in sets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ablauf.h"
#include "bytes.h"
#include "fuzz_pruefe.h"
#include "plugin.h"

namespace velk::fuzz {

class Aufruf final : public FMAufruf {
public:
    std::vector<std::string> texte;
    std::optional<std::uint32_t> containerIndex;  // this parameter is a container
    Bytes containerInhalt;                        // its "FILE" stream

    // What the plug-in answered; at most one result per call.
    int ergebnisse = 0;
    bool istText = false;
    std::string text;
    std::string dateiname;
    Bytes daten;

    std::optional<std::uint32_t> anzahlParameter() override { return static_cast<std::uint32_t>(texte.size()); }
    std::optional<std::string> parameterText(std::uint32_t index) override {
        if (index >= texte.size()) return std::nullopt;
        return texte[index];
    }
    Dreiweg<int> istContainer(std::uint32_t index) override {
        return Dreiweg<int>::mit(containerIndex && *containerIndex == index ? 1 : 0);
    }
    Dreiweg<Bytes> containerDaten(std::uint32_t index, bool, Stromtyp typ) override {
        if (!containerIndex || *containerIndex != index || typ != "FILE") return Dreiweg<Bytes>::keins();
        return Dreiweg<Bytes>::mit(containerInhalt);
    }
    Dreiweg<std::string> containerName(std::uint32_t index, bool) override {
        if (!containerIndex || *containerIndex != index) return Dreiweg<std::string>::keins();
        return Dreiweg<std::string>::mit("rechnung.pdf");
    }
    bool setzeErgebnisText(std::string_view utf8) override {
        ++ergebnisse;
        istText = true;
        text.assign(utf8);
        return true;
    }
    bool setzeErgebnisContainer(std::string_view name, BytesView inhalt) override {
        ++ergebnisse;
        istText = false;
        dateiname.assign(name);
        daten.assign(inhalt.begin(), inhalt.end());
        return true;
    }
};

// The function's entry in the table, so a call gets as many parameters as
// the host would allow.
inline const FunktionsEintrag& eintrag(std::int16_t id) {
    for (const FunktionsEintrag& e : funktionsTabelle)
        if (e.id == id) return e;
    std::abort();
}

// One call the way the host makes it; the callback must answer 0 and set one result.
inline void rufe(std::int16_t id, Aufruf& aufruf) {
    const FunktionsEintrag& e = eintrag(id);
    while (aufruf.texte.size() < e.minParameter) aufruf.texte.emplace_back();
    if (aufruf.texte.size() > e.maxParameter) aufruf.texte.resize(e.maxParameter);
    pruefe(bearbeite(id, aufruf) == 0, "Fehlercode des Aufrufs");
    pruefe(aufruf.ergebnisse == 1, "genau ein Ergebnis");
}

}  // namespace velk::fuzz
