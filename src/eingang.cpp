// The two reading operations: velk_ERechnung_Lesen answers the summary JSON of
// an incoming invoice, velk_ERechnung_XML the invoice XML as text. Both look
// at nothing but the bytes they are given.
#include "eingang.h"

#include <algorithm>
#include <array>
#include <variant>

#include "pdf_lesen.h"
#include "unicode.h"

namespace velk {

namespace {

constexpr std::array<std::string_view, 4> eingebetteteNamen = {
    "factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml", "zugferd_invoice.xml"};
static_assert(std::all_of(eingebetteteNamen.begin(), eingebetteteNamen.end(),
                             [](std::string_view n) { return n.ends_with(".xml"); }));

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

std::string zuGrossText() { return fehlerText(MVERechnungFehler{MVERechnungFehler::zuGross, {}}); }

}  // namespace

bool istPdf(BytesView datei) { return datei.size() >= 5 && alsText(datei.first(5)) == "%PDF-"; }

DateiInhalt eingebetteteXML(BytesView pdf) {
    // The list lives only within this call, so the reader need not copy the file.
    auto dateien = eingebetteteDateienOhneKopie(pdf);
    if (!dateien) return {};
    std::vector<std::string> klein;
    klein.reserve(dateien->size());
    for (const auto& d : *dateien) klein.push_back(inKleinbuchstaben(d.name));
    // A file whose stream does not decode is not there at all. One too large
    // to read is there: it stays the invoice and is not swapped for a later
    // file, which may be another document than the one the sender meant.
    // Every preferred name ends in ".xml": the second pass leaves them out,
    // as they have all failed when it is reached.
    for (std::size_t i = 0; i < dateien->size(); ++i)
        if (istBevorzugterName(klein[i]))
            if (auto d = (*dateien)[i].daten(maxRechnungsGroesse); d.daten || d.zuGross) return d;
    for (std::size_t i = 0; i < dateien->size(); ++i)
        if (endetAufXml(klein[i]) && !istBevorzugterName(klein[i]))
            if (auto d = (*dateien)[i].daten(maxRechnungsGroesse); d.daten || d.zuGross) return d;
    return {};
}

std::string xmlText(BytesView xml) {
    if (xml.size() >= 2 && xml[0] == 0xFE && xml[1] == 0xFF) return utf8AusUtf16Bytes(alsText(xml.subspan(2)), true);
    if (xml.size() >= 2 && xml[0] == 0xFF && xml[1] == 0xFE) return utf8AusUtf16Bytes(alsText(xml.subspan(2)), false);
    if (xml.size() >= 3 && xml[0] == 0xEF && xml[1] == 0xBB && xml[2] == 0xBF) xml = xml.subspan(3);
    return utf8Ersetzt(alsText(xml));
}

LeseErgebnis ZUGFeRD::lies(BytesView datei) {
    if (datei.empty()) return {LeseErgebnis::keineERechnung, "Leere Datei"};
    std::optional<Bytes> eingebettet;
    BytesView xml = datei;
    const bool ausPdf = istPdf(datei);
    if (ausPdf) {
        auto inhalt = eingebetteteXML(datei);
        if (inhalt.zuGross) return {LeseErgebnis::fehler, zuGrossText()};
        if (!inhalt.daten) return {LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung"};
        eingebettet = std::move(inhalt.daten);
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
        // An embedded file is decoded, so its size is no longer bounded by the
        // host's file: past the reading limit it is refused like a summary.
        auto eingebettet = eingebetteteXML(datei);
        if (eingebettet.zuGross) return {LeseErgebnis::fehler, zuGrossText()};
        if (!eingebettet.daten) return {LeseErgebnis::keineERechnung, "PDF ohne E-Rechnung"};
        return {LeseErgebnis::rechnung, xmlText(*eingebettet.daten)};
    }
    if (!istERechnungXml(datei)) return {LeseErgebnis::keineERechnung, "Keine E-Rechnung"};
    return {LeseErgebnis::rechnung, xmlText(datei)};
}

}  // namespace velk
