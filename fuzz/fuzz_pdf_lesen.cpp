// Any bytes through the PDF reader as the reading entry points use it: list
// the embedded files and decode each. Besides crashes and sanitizer reports it
// checks what must hold for every input: a listed file's bytes decode the same
// way twice, the document's budgets are never overdrawn, and a file read
// with a limit either fits it or is reported too large.
#include <cstddef>
#include <cstdint>

#include "fuzz_pruefe.h"
#include "pdf_lesen.h"

using velk::fuzz::pruefe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const velk::BytesView pdf(daten, groesse);
    const auto liste = velk::eingebetteteDateien(pdf);
    if (!liste) return 0;
    pruefe(liste->size() <= velk::NAMENSBAUM_PAARE, "mehr Dateien als Paare");
    for (const auto& datei : *liste) {
        const auto inhalt = datei.daten();
        pruefe(datei.dokument->knotenRest >= 0, "Knotenbudget");
        pruefe(datei.dokument->dekodierBudget.rest <= velk::DEKODIERT_HOECHSTENS, "Dekodierbudget");
        if (inhalt) pruefe(inhalt->size() <= velk::DEKODIERT_HOECHSTENS, "Inhalt groesser als das Budget");
        constexpr std::size_t grenze = 4096;
        const auto begrenzt = datei.daten(grenze);
        pruefe(!(begrenzt.daten && begrenzt.zuGross), "Inhalt und zu gross zugleich");
        if (begrenzt.daten) pruefe(begrenzt.daten->size() <= grenze, "Inhalt groesser als die Grenze");
    }
    // Objects are read lazily: the same object read again gives the same answer.
    if (!liste->empty()) {
        velk::PdfDokument& d = *liste->front().dokument;
        for (const auto& [nummer, eintrag] : d.querverweise) {
            const auto a = velk::holeObjekt(d, nummer);
            const auto b = velk::holeObjekt(d, nummer);
            pruefe(a.art == b.art && a.bytes == b.bytes && a.feld == b.feld && a.woerterbuch == b.woerterbuch,
                   "Objekt zweimal verschieden");
        }
    }
    return 0;
}
