// The shared results of creating and reading e-invoices, and the entry points
// of that work as the operations layer calls them.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bytes.h"

namespace velk {

// The result of a creation: the PDF (hybrid creations only), the XML and the hints.
struct Ergebnis {
    Bytes pdf;
    std::string xml;
    std::vector<std::string> hinweise;
};

// The result of a reading.
struct LeseErgebnis {
    enum Art { rechnung, keineERechnung, fehler } art;
    std::string text;  // the invoice text, or the reason
};

namespace ZUGFeRD {

// A failed creation. Raised without words by the invoice work; its German
// text is made in one place, description().
struct Fehler {
    enum Art { json, summe, pflichtangaben, pdf, angaben } art;
    std::vector<std::string> texte;

    std::string description() const;
};

using Erzeugung = std::variant<Ergebnis, Fehler>;

// The CII XML of the invoice JSON (EN 16931), and the XRechnung 3.0 form.
Erzeugung xml(std::string_view json);
Erzeugung xrechnung(std::string_view json);
// Reads an incoming e-invoice into the summary JSON.
LeseErgebnis lies(BytesView datei);

}  // namespace ZUGFeRD

// The hybrid PDF of the invoice JSON and an existing PDF. The buffer form
// turns the given bytes into the hybrid without copying the file.
ZUGFeRD::Erzeugung erzeuge(std::string_view json, Bytes&& pdf);
ZUGFeRD::Erzeugung erzeuge(std::string_view json, BytesView pdf);
// The invoice XML of an incoming e-invoice, as text.
LeseErgebnis originalXML(BytesView datei);

}  // namespace velk
