// The two reading operations: velk_ERechnung_Lesen answers the summary JSON of
// an incoming invoice, velk_ERechnung_XML the invoice XML as text. Both look
// at nothing but the bytes they are given.
#include "eingang.h"

#include <array>
#include <variant>

#include "pdf_lesen.h"
#include "unicode.h"

namespace velk {

namespace {

constexpr std::array<std::string_view, 4> eingebetteteNamen = {
    "factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml", "zugferd_invoice.xml"};

bool istBevorzugterName(const std::string& klein) {
    for (auto n : eingebetteteNamen)
        if (klein == n) return true;
    return false;
}

bool endetAufXml(const std::string& klein) {
    return klein.size() >= 4 && klein.compare(klein.size() - 4, 4, ".xml") == 0;
}

std::string fehlerText(const MVERechnungFehler& f) {
    switch (f.art) {
        case MVERechnungFehler::zuGross: return "Datei zu groß";
        case MVERechnungFehler::keinXML: return "XML nicht lesbar";
        case MVERechnungFehler::unbekanntesFormat: break;
    }
    return "Unbekanntes Format (" + f.wurzel + ")";
}

// UTF-16 in the given byte order; an unpaired surrogate or an odd last byte
// becomes U+FFFD.
std::string ausUtf16(BytesView b, bool grossEndian) {
    std::u16string einheiten;
    einheiten.reserve(b.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < b.size(); i += 2)
        einheiten.push_back(grossEndian ? static_cast<char16_t>(b[i] << 8 | b[i + 1])
                                        : static_cast<char16_t>(b[i + 1] << 8 | b[i]));
    if (i < b.size()) einheiten.push_back(u'\uFFFD');
    return utf8AusUtf16(einheiten);
}

}  // namespace

bool istPdf(BytesView datei) { return datei.size() >= 5 && alsText(datei.first(5)) == "%PDF-"; }

std::optional<Bytes> eingebetteteXML(BytesView pdf) {
    // The list lives only within this call, so the reader need not copy the file.
    auto dateien = eingebetteteDateienOhneKopie(pdf);
    if (!dateien) return std::nullopt;
    std::vector<std::string> klein;
    klein.reserve(dateien->size());
    for (const auto& d : *dateien) klein.push_back(inKleinbuchstaben(d.name));
    // A file whose stream does not decode is not there at all, in either pass.
    std::vector<bool> kaputt(dateien->size(), false);
    auto versuche = [&](std::size_t i) -> std::optional<Bytes> {
        if (kaputt[i]) return std::nullopt;
        auto daten = (*dateien)[i].daten();
        if (!daten) kaputt[i] = true;
        return daten;
    };
    for (std::size_t i = 0; i < dateien->size(); ++i)
        if (istBevorzugterName(klein[i]))
            if (auto d = versuche(i)) return d;
    for (std::size_t i = 0; i < dateien->size(); ++i)
        if (endetAufXml(klein[i]))
            if (auto d = versuche(i)) return d;
    return std::nullopt;
}

std::string xmlText(BytesView xml) {
    if (xml.size() >= 2 && xml[0] == 0xFE && xml[1] == 0xFF) return ausUtf16(xml.subspan(2), true);
    if (xml.size() >= 2 && xml[0] == 0xFF && xml[1] == 0xFE) return ausUtf16(xml.subspan(2), false);
    if (xml.size() >= 3 && xml[0] == 0xEF && xml[1] == 0xBB && xml[2] == 0xBF) xml = xml.subspan(3);
    return utf8Ersetzt(alsText(xml));
}

LeseErgebnis ZUGFeRD::lies(BytesView datei) {
    if (datei.empty()) return {LeseErgebnis::keineERechnung, "Leere Datei"};
    std::optional<Bytes> eingebettet;
    BytesView xml = datei;
    const bool ausPdf = istPdf(datei);
    if (ausPdf) {
        eingebettet = eingebetteteXML(datei);
        if (!eingebettet) return {LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung"};
        xml = *eingebettet;
    } else if (!istERechnungXml(datei)) {
        return {LeseErgebnis::keineERechnung, "Keine E-Rechnung"};
    }
    auto gelesen = liesRechnung(xml);
    if (auto* f = std::get_if<MVERechnungFehler>(&gelesen)) return {LeseErgebnis::fehler, fehlerText(*f)};
    const auto& r = std::get<MVERechnung>(gelesen);
    if (!r.feld("BT-1") && !r.feld("BT-112")) return {LeseErgebnis::fehler, "Keine Rechnungsdaten in der XML"};
    return {LeseErgebnis::rechnung, uebersichtJson(r, ausPdf)};
}

LeseErgebnis originalXML(BytesView datei) {
    if (datei.empty()) return {LeseErgebnis::keineERechnung, "Leere Datei"};
    if (istPdf(datei)) {
        auto eingebettet = eingebetteteXML(datei);
        if (!eingebettet) return {LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung"};
        return {LeseErgebnis::rechnung, xmlText(*eingebettet)};
    }
    if (!istERechnungXml(datei)) return {LeseErgebnis::keineERechnung, "Keine E-Rechnung"};
    return {LeseErgebnis::rechnung, xmlText(datei)};
}

}  // namespace velk
