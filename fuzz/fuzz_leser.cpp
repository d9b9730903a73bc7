// Every input through recognition and the invoice reader. A record it gives
// must keep the reader's promises: trimmed non-empty terms, one subject code
// per note, only finite numbers, and a totals check without NaN. The phrase
// scanners run over the payment terms and notes they were made for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_pruefe.h"
#include "leser.h"
#include "phrasen.h"
#include "unicode.h"

using velk::fuzz::pruefe;

namespace {

// Checks each key/value pair of a field map. rfind at position 0 is a prefix test, so every key
// must start with "BT-". A value whose whitespace-stripped form is shorter has leading or trailing
// whitespace and is a finding, as is an empty value or one that is not valid UTF-8.
void pruefeFelder(const velk::MVEFelder& felder) {
    for (const auto& [k, v] : felder) {
        pruefe(k.rfind("BT-", 0) == 0, "Schlüssel ist ein Geschäftsbegriff");
        pruefe(!v.empty() && velk::ohneWeissraum(v).size() == v.size(), "Wert getrimmt und nicht leer");
        pruefe(velk::istGueltigesUtf8(v), "Wert in UTF-8");
    }
}

// An absent number passes; only a present NaN or infinity aborts the run.
void pruefeZahl(const std::optional<double>& x) { pruefe(!x || std::isfinite(*x), "Zahl endlich"); }

void pruefeZuAbschlaege(const std::vector<velk::MVEZuAbschlag>& liste) {
    for (const auto& z : liste) {
        pruefeZahl(z.betrag);
        pruefeZahl(z.basis);
        pruefeZahl(z.prozent);
        pruefeZahl(z.satz);
    }
}

// Whatever a scanner extracts must occur verbatim in the text it scanned, so a scanner may not
// build or reformat digits of its own. istLeitwegId only runs for crashes and sanitizer reports;
// its answer is not checked.
void pruefePhrasen(std::string_view text) {
    if (const auto s = velk::skontoAusText(text)) pruefe(text.find(s->prozent) != std::string_view::npos, "Skonto");
    if (const auto c = velk::skontoCodeAusText(text)) pruefe(text.find(*c) != std::string_view::npos, "Skontozeile");
    for (const auto& n : velk::kundennummerAusText(text))
        pruefe(!n.empty() && text.find(n) != std::string_view::npos, "Kundennummer");
    velk::istLeitwegId(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const velk::BytesView bytes(daten, groesse);
    const auto name = velk::wurzelName(bytes);
    pruefe(!name || (!name->empty() && velk::istGueltigesUtf8(*name)), "Wurzelname");
    // Recognition implies a root name: istERechnungXml answering true while wurzelName found none
    // aborts.
    pruefe(!velk::istERechnungXml(bytes) || name, "erkannt nur mit Wurzelname");

    const std::string_view text(reinterpret_cast<const char*>(daten), groesse);
    pruefePhrasen(text);
    // Encoding arbitrary bytes and decoding them again must give the input back byte for byte. The
    // second decode of the raw input as Base64 text is run only for crashes.
    const auto kodiert = velk::base64Kodieren(bytes);
    const auto zurueck = velk::base64Dekodieren(kodiert);
    pruefe(zurueck && std::equal(zurueck->begin(), zurueck->end(), bytes.begin(), bytes.end()), "Base64 hin und zurück");
    velk::base64Dekodieren(text);

    const auto ergebnis = velk::liesRechnung(bytes);
    // Inputs the reader rejects end here; only an accepted MVERechnung is checked further.
    if (!std::holds_alternative<velk::MVERechnung>(ergebnis)) return 0;
    const auto& r = std::get<velk::MVERechnung>(ergebnis);
    pruefeFelder(r.felder);
    pruefe(r.notizen.size() == r.notizCodes.size(), "ein Code je Notiz");
    for (const auto& s : r.steuern) {
        pruefeZahl(s.satz);
        pruefeZahl(s.basis);
        pruefeZahl(s.betrag);
    }
    pruefeZuAbschlaege(r.zuAbschlaege);
    for (const auto& p : r.positionen) {
        pruefeFelder(p.felder);
        pruefeZuAbschlaege(p.zuAbschlaege);
        // A position with exactly one classification must carry a version; zero or several
        // classifications are not checked.
        pruefe(p.klassifikationen.size() != 1 || p.klassifikationen[0].version, "einzelne Klassifikation mit Version");
    }
    for (const auto& a : velk::pruefeLeseSummen(r)) pruefe(std::isfinite(a.soll) && std::isfinite(a.ist), "Abweichung endlich");
    velk::istVollwertig(r);
    // The payment terms and each note are scanned again, this time as the real text the phrase
    // scanners were made for.
    if (const auto b = r.feld("BT-20")) pruefePhrasen(*b);
    for (const auto& n : r.notizen) pruefePhrasen(n);
    return 0;
}
