// The invoice fixture of the VAT and rule tests, and copies of it with small
// changes. The fixture passes every check, so each changed copy shows exactly
// the finding its change causes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "beleg.h"
#include "json.h"

namespace velk::regeltest {

inline const std::string& vorlage() {
    static const std::string text = [] {
        std::ifstream f(std::string(VELK_QUELLE) + "/tests/daten/regeln/rechnung.json", std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }();
    return text;
}

struct Ersetzung {
    std::string alt, neu;
};

// Further members of "rechnung", of the seller, of the buyer, of the two
// lines, of "summen" and of the root.
inline Ersetzung kopf(const std::string& m) { return {R"("waehrung": "EUR")", R"("waehrung": "EUR", )" + m}; }
inline Ersetzung verkaeufer(const std::string& m) {
    return {R"("telefon": "030 1234567")", R"("telefon": "030 1234567", )" + m};
}
inline Ersetzung kaeufer(const std::string& m) {
    return {R"("name": "Beispiel AG")", R"("name": "Beispiel AG", )" + m};
}
inline Ersetzung zeile1(const std::string& m) {
    return {R"("bezeichnung": "Beratung")", R"("bezeichnung": "Beratung", )" + m};
}
inline Ersetzung zeile2(const std::string& m) {
    return {R"("bezeichnung": "Fachbuch")", R"("bezeichnung": "Fachbuch", )" + m};
}
inline Ersetzung wurzel(const std::string& m) { return {R"("positionen": [)", m + R"(, "positionen": [)"}; }

// The fixture with each text replaced; each must occur exactly once, so that
// a changed fixture cannot silently turn a case into a no-op.
inline std::string geaendert(std::initializer_list<Ersetzung> ersetzungen) {
    std::string text = vorlage();
    for (const auto& e : ersetzungen) {
        const std::size_t pos = text.find(e.alt);
        if (pos == std::string::npos || text.find(e.alt, pos + 1) != std::string::npos) {
            ADD_FAILURE() << "nicht genau einmal in der Vorlage: " << e.alt;
            continue;
        }
        text.replace(pos, e.alt.size(), e.neu);
    }
    return text;
}

// The text with the "summen" object replaced; "" leaves the invoice without one.
inline std::string mitSummen(std::string text, const std::string& summen) {
    const std::size_t anfang = text.find("\"summen\":");
    const std::size_t wurzelEnde = text.rfind('}');
    const std::size_t ende = text.rfind('}', wurzelEnde - 1);
    if (anfang == std::string::npos || ende == std::string::npos || ende < anfang) {
        ADD_FAILURE() << "kein summen-Objekt in der Vorlage";
        return text;
    }
    // An unknown key keeps the JSON valid where the member goes.
    text.replace(anfang, ende + 1 - anfang, summen.empty() ? "\"ohneSummen\": 0" : "\"summen\": " + summen);
    return text;
}

// The failure as the user reads it, or "(gelesen)".
inline std::string antwort(const std::string& json) {
    const auto r = belegAusJson(json);
    if (const auto* f = std::get_if<ZUGFeRD::Fehler>(&r)) return f->description();
    return "(gelesen)";
}

inline Beleg gelesen(const std::string& json) {
    auto r = belegAusJson(json);
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&r)) {
        ADD_FAILURE() << f->description();
        return leererBeleg();
    }
    return std::move(std::get<Beleg>(r));
}

inline JsonWert json(std::string_view text) {
    auto w = liesJson(text);
    if (!w) {
        ADD_FAILURE() << "kein JSON: " << text;
        return *liesJson("{}");
    }
    return std::move(*w);
}

inline std::string verbunden(const std::vector<std::string>& texte) {
    std::string s;
    for (std::size_t i = 0; i < texte.size(); ++i) s += (i ? "; " : "") + texte[i];
    return s;
}

}  // namespace velk::regeltest
