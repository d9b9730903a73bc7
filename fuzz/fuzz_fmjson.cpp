// Any texts through the host-style JSON functions, the way the host hands
// them over. The first byte picks the function, the rest is split at 0xFF
// (a byte no UTF-8 text holds) into the call's parameters. Every answer must
// be UTF-8; a failure of setting or formatting is "? " with its reason, a
// document they answer must read back, and formatting must keep the document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fmjson.h"
#include "fuzz_aufruf.h"
#include "unicode.h"

using velk::fuzz::pruefe;

namespace {

std::string kompakt(const velk::fmjson::Wert& w) {
    std::string aus;
    pruefe(!velk::fmjson::schreibe(w, std::nullopt, aus), "kompakt schreibbar");
    return aus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    if (groesse == 0) return 0;
    const int art = daten[0] % 3;  // 0 set, 1 get, 2 format
    const std::string_view rest(reinterpret_cast<const char*>(daten) + 1, groesse - 1);

    velk::fuzz::Aufruf aufruf;
    std::size_t anfang = 0;
    while (true) {
        const std::size_t ende = rest.find('\xFF', anfang);
        aufruf.texte.push_back(velk::utf8Ersetzt(rest.substr(anfang, ende - anfang)));
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    velk::fuzz::rufe(static_cast<std::int16_t>(12 + art), aufruf);

    pruefe(aufruf.istText, "Textergebnis");
    const std::string& antwort = aufruf.text;
    pruefe(velk::istGueltigesUtf8(antwort), "Antwort ist UTF-8");
    // A plain value answers as it is, and a string may itself read "? ".
    if (art == 1) return 0;
    if (antwort.rfind("? ", 0) == 0) {
        pruefe(antwort.size() > 2, "Fehler mit Grund");
        return 0;
    }

    velk::fmjson::Wert gelesen;
    pruefe(!velk::fmjson::liesDokument(antwort, gelesen), "Antwort liest sich wieder");
    if (art == 2) {
        velk::fmjson::Wert vorher;
        // The dispatcher hands over each text up to its first NUL.
        pruefe(!velk::fmjson::liesDokument(velk::textAusBytes(aufruf.texte[0]), vorher), "formatiert nur lesbares JSON");
        pruefe(kompakt(gelesen) == kompakt(vorher), "Formatieren behält das Dokument");
    }
    return 0;
}
