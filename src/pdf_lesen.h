// The reader's own small PDF parser: enough of PDF to find the files embedded
// in an incoming hybrid invoice, from any producer and from damaged files.
// It shares nothing with the PDF/A-3 writer, which only ever sees our output.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace velk {

struct PdfDokument;  // an opened document; its embedded files keep it alive

// One embedded file, listed by name. Its bytes are decoded only when asked
// for, so attachments listed before the invoice cost nothing.
struct EingebetteteDatei {
    std::string name;
    // The decoded bytes; none when the file's stream cannot be decoded.
    std::optional<Bytes> daten() const;

    std::shared_ptr<const PdfDokument> dokument;
    std::shared_ptr<const void> spezifikation;  // the reader's own handle on the file specification
};

// The embedded files of a PDF in name-tree order; none when the bytes are not
// a PDF the reader can open.
std::optional<std::vector<EingebetteteDatei>> eingebetteteDateien(BytesView pdf);

}  // namespace velk
