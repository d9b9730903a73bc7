// Any bytes as the PDF of velk_ZUGFeRD_Container, with a fixed invoice. A
// refusal is "FEHLER:" with a reason. An accepted PDF must keep the input's
// bytes in front of its last cross-reference section (only the version digit,
// an inserted binary comment and blanked forbidden entries may differ), and
// its new cross-reference table must point every object in use at "N G obj".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_aufruf.h"
#include "pdfa3.h"
#include "unicode.h"

using velk::fuzz::pruefe;

namespace {

constexpr std::string_view rechnung = R"({"format": "ZUGFeRD-JSON", "version": 1,
 "rechnung": {"nummer": "R-1", "datum": "2025-03-14", "waehrung": "EUR", "zahlungsart": "ueberweisung"},
 "verkaeufer": {"name": "Muster GmbH", "strasse": "Hauptstraße 1", "plz": "10115", "ort": "Berlin",
  "land": "DE", "ustId": "DE136695976", "iban": "DE89370400440532013000"},
 "kaeufer": {"name": "Beispiel AG", "plz": "80331", "ort": "München", "land": "DE"},
 "positionen": [{"bezeichnung": "Beratung", "menge": 2, "gesamt": 100, "steuersatz": 19}],
 "summen": {"netto": 100, "steuer": 19, "brutto": 119}})";

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// The decimal number at pos (advanced past it), or -1.
std::int64_t zahl(std::string_view t, std::size_t& pos) {
    if (pos >= t.size() || !istZiffer(t[pos])) return -1;
    std::int64_t n = 0;
    while (pos < t.size() && istZiffer(t[pos]) && n < (std::int64_t{1} << 40)) n = n * 10 + (t[pos++] - '0');
    return n;
}

// Skips at least one white-space character of PDF at pos.
bool pdfWeiss(std::string_view t, std::size_t& pos) {
    const std::size_t anfang = pos;
    while (pos < t.size() && std::string_view("\0\t\n\f\r ", 6).find(t[pos]) != std::string_view::npos) ++pos;
    return pos > anfang;
}

// Skips the line breaks and blanks between the words of the table.
void ueberspringeZeilenraum(std::string_view t, std::size_t& pos) {
    while (pos < t.size() && (t[pos] == '\r' || t[pos] == '\n' || t[pos] == ' ')) ++pos;
}

// Whether the output, read in front of the cut s of the input, is the input
// up to what the writer may change in place.
bool vornGleich(std::string_view ein, std::string_view aus, std::size_t s, std::size_t einschub, std::size_t laenge) {
    for (std::size_t i = 0, j = 0; i < s; ++i, ++j) {
        if (j == einschub) j += laenge;
        if (j >= aus.size()) return false;
        if (aus[j] == ein[i] || aus[j] == ' ' || (i == 7 && aus[j] == '7')) continue;
        return false;
    }
    return true;
}

void pruefeVorn(std::string_view ein, std::string_view aus) {
    const auto startxref = velk::MVPdfA3::findeStartxref(velk::alsBytes(ein));
    pruefe(std::holds_alternative<std::uint64_t>(startxref), "angenommene Eingabe hat startxref");
    const std::size_t s = static_cast<std::size_t>(std::get<std::uint64_t>(startxref));
    pruefe(s <= ein.size(), "Schnitt in der Eingabe");
    if (vornGleich(ein, aus, s, std::string_view::npos, 0)) return;
    // The binary comment goes in after the header line.
    for (std::string_view kommentar : {std::string_view("%\xE2\xE3\xCF\xD3\n"), std::string_view("\n%\xE2\xE3\xCF\xD3\n")}) {
        for (std::size_t p = aus.find(kommentar); p != std::string_view::npos && p <= s; p = aus.find(kommentar, p + 1))
            if (vornGleich(ein, aus, s, p, kommentar.size())) return;
    }
    pruefe(false, "Bytes vor dem Schnitt erhalten");
}

void pruefeQuerverweise(std::string_view aus) {
    const std::size_t sx = aus.rfind("startxref");
    pruefe(sx != std::string_view::npos, "startxref am Ende");
    std::size_t pos = sx + 9;
    ueberspringeZeilenraum(aus, pos);
    const std::int64_t xref = zahl(aus, pos);
    pruefe(xref >= 0 && static_cast<std::size_t>(xref) < sx, "startxref zeigt in die Datei");
    pos = static_cast<std::size_t>(xref);
    pruefe(aus.substr(pos, 4) == "xref", "Querverweistabelle am Offset");
    pos += 4;
    std::size_t eintraege = 0;
    while (true) {
        ueberspringeZeilenraum(aus, pos);
        if (aus.substr(pos, 7) == "trailer") break;
        const std::int64_t erste = zahl(aus, pos);
        pruefe(erste >= 0 && pos < aus.size() && aus[pos] == ' ', "Kopf des Abschnitts");
        ++pos;
        const std::int64_t anzahl = zahl(aus, pos);
        pruefe(anzahl >= 0, "Anzahl des Abschnitts");
        ueberspringeZeilenraum(aus, pos);
        for (std::int64_t k = 0; k < anzahl; ++k, pos += 20) {
            pruefe(pos + 20 <= aus.size(), "Eintrag vollständig");
            const std::string_view e = aus.substr(pos, 20);
            pruefe(e[10] == ' ' && e[16] == ' ' && (e[17] == 'n' || e[17] == 'f'), "Form des Eintrags");
            ++eintraege;
            if (e[17] != 'n') continue;
            std::size_t p = 0;
            const std::int64_t offset = zahl(e, p);
            p = 11;
            const std::int64_t generation = zahl(e, p);
            pruefe(offset >= 0 && offset < xref, "Offset vor der Tabelle");
            // Any run of PDF white space may part the three tokens, NUL included.
            std::size_t q = static_cast<std::size_t>(offset);
            const bool kopfDa = zahl(aus, q) == erste + k && pdfWeiss(aus, q) && zahl(aus, q) == generation &&
                                pdfWeiss(aus, q) && aus.substr(q, 3) == "obj";
            pruefe(kopfDa, "Offset zeigt auf N G obj");
        }
    }
    pruefe(eintraege > 0, "Tabelle nicht leer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    velk::fuzz::Aufruf aufruf;
    aufruf.containerIndex = 0;
    aufruf.containerInhalt.assign(daten, daten + groesse);
    aufruf.texte = {"", std::string(rechnung)};
    velk::fuzz::rufe(3, aufruf);

    if (aufruf.istText) {
        pruefe(velk::istGueltigesUtf8(aufruf.text), "Antwort ist UTF-8");
        pruefe(aufruf.text.rfind("FEHLER:", 0) == 0 && aufruf.text.size() > 7, "Ablehnung mit Grund");
        pruefe(aufruf.text != std::string("FEHLER:") + velk::internerFehlerText, "kein interner Fehler");
        return 0;
    }
    const std::string_view ein(reinterpret_cast<const char*>(daten), groesse);
    const std::string_view aus(reinterpret_cast<const char*>(aufruf.daten.data()), aufruf.daten.size());
    pruefeVorn(ein, aus);
    pruefeQuerverweise(aus);
    return 0;
}
