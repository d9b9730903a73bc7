// Any text as the invoice JSON of velk_ZUGFeRD_XML and velk_XRechnung, the
// way the host hands it over. Each answer is either a CII document that our
// XML parser reads, with the expected root, or "FEHLER:" with a reason; an
// invoice the XRechnung accepts is also accepted as plain EN 16931.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_aufruf.h"
#include "unicode.h"
#include "xml.h"

using velk::fuzz::pruefe;

namespace {

// true for a document, false for a failure.
bool pruefeAntwort(const std::string& antwort) {
    pruefe(velk::istGueltigesUtf8(antwort), "Antwort ist UTF-8");
    if (antwort.rfind("FEHLER:", 0) == 0) {
        pruefe(antwort.size() > 7, "Fehler mit Grund");
        pruefe(antwort != std::string("FEHLER:") + velk::internerFehlerText, "kein interner Fehler");
        return false;
    }
    pruefe(antwort.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) == 0, "XML-Deklaration");
    const auto wurzel = velk::liesXml(velk::alsBytes(antwort));
    pruefe(wurzel.has_value(), "wohlgeformtes XML");
    pruefe(velk::knotenName(*wurzel) == "CrossIndustryInvoice", "CII-Wurzel");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string json = velk::utf8Ersetzt(std::string_view(reinterpret_cast<const char*>(daten), groesse));

    velk::fuzz::Aufruf zugferd;
    zugferd.texte = {json};
    velk::fuzz::rufe(4, zugferd);
    pruefe(zugferd.istText, "Textergebnis");
    const bool en16931 = pruefeAntwort(zugferd.text);

    velk::fuzz::Aufruf xrechnung;
    xrechnung.texte = {json};
    velk::fuzz::rufe(10, xrechnung);
    pruefe(xrechnung.istText, "Textergebnis");
    const bool xr = pruefeAntwort(xrechnung.text);
    pruefe(!xr || en16931, "was die XRechnung annimmt, nimmt auch EN 16931 an");
    return 0;
}
