// The PDF/A-3 writer: turns an existing PDF into a hybrid invoice. The bytes
// in front of the input's last cross-reference section are kept (patched in
// place only where PDF/A forbids something), and the colour profile, the
// output intent, the XMP metadata, the embedded file with its file
// specification, a new catalog and a new cross-reference table are appended.
// The input is read with a minimal reader of its own: classic
// cross-reference tables only, every offset checked before the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bytes.h"

namespace velk {

class Plattform;

// The document metadata written into the XMP packet and the embedded file's
// parameters.
struct Metadaten {
    std::string titel;
    std::string konformitaet;
    std::string dokumentTyp;
    std::string version;
    std::string ersteller;
    std::int64_t datum = 0;         // whole seconds since 1970-01-01 00:00:00 UTC
    std::int64_t zonenVersatz = 0;  // local offset from UTC in seconds, positive east of Greenwich
};

namespace MVPdfA3 {

// The file to embed.
struct Anhang {
    Bytes daten;
    std::string dateiname;
    std::string mime;          // e.g. "text/xml"
    std::string beschreibung;
    std::string beziehung;     // associated-file relationship name, e.g. "Alternative"
};

// Why an input PDF cannot be turned into a hybrid. The pipeline reports it
// as a creation failure of kind pdf with the text of pdfFehlerText.
// keinFarbprofil only in the macOS library: the system supplied no sRGB
// profile; the computed one of the other forms is always at hand.
struct Fehler {
    enum Art { keinPDF, querverweisNichtLesbar, katalogNichtGefunden, nichtUnterstuetzt, keinFarbprofil };
    Art art = keinPDF;
    std::string text;  // nichtUnterstuetzt only: what is not supported

    bool operator==(const Fehler&) const = default;
};

// The German reason, e.g. "Die Datei ist kein PDF." (without the "PDF: "
// that the answer puts in front).
std::string pdfFehlerText(const Fehler& fehler);

// One cross-reference entry. The generation is kept so that an object
// written as "12 1 obj" stays reachable through the new table.
struct Eintrag {
    std::uint64_t offset = 0;  // where "N G obj" begins
    bool benutzt = false;
    std::uint32_t generation = 0;

    bool operator==(const Eintrag&) const = default;
};

// Object number to entry, ascending.
using Querverweise = std::map<std::int64_t, Eintrag>;

template <class T>
using Oder = std::variant<T, Fehler>;

// The highest object number PDF/A allows; the new objects must stay within it.
inline constexpr std::int64_t hoechsteObjektNummer = 8388607;

// --- The whole conversion -------------------------------------------------

// The hybrid PDF, or why the input is refused. Reads the clock and, once per
// thread, the random key of the document identifier from the platform; the
// dates come from the metadata. The macOS library takes the colour profile
// from its platform too (after every check of the input), the others embed
// srgbProfil.
// The given buffer is worked on and becomes the result: a caller that reads
// the file into a buffer with platzHinterPdf bytes to spare and moves it in
// holds no second copy of the file at any time. The view form (also taken by
// a Bytes lvalue) copies once, into a buffer with that room.
Oder<Bytes> erzeugePdfA3(Bytes&& pdf, const Anhang& anhang, const Metadaten& meta, Plattform& plattform);
Oder<Bytes> erzeugePdfA3(BytesView pdf, const Anhang& anhang, const Metadaten& meta, Plattform& plattform);
// Spare capacity worth reserving behind a PDF of this size for what is
// appended; unused capacity is address space only, never touched.
std::size_t platzHinterPdf(std::size_t pdfGroesse);

// --- Reading the input ------------------------------------------------------

// The offset named after the last "startxref".
Oder<std::uint64_t> findeStartxref(BytesView pdf);
// The entries of the one classic section at offset s (its /Prev is not
// followed here). A section that is no "xref" table is nichtUnterstuetzt
// "Querverweis-Stream".
Oder<Querverweise> liesQuerverweise(BytesView pdf, std::uint64_t s);
// From the first "trailer" at or after s to the next "startxref", raw bytes.
Oder<std::string> trailerText(BytesView pdf, std::uint64_t s);
// The integer value of a key of the first dictionary in the text; for a
// reference "N G R" the object number N.
std::optional<std::int64_t> zahlNachSchluessel(std::string_view schluessel, std::string_view text);
// The /ID array of a trailer on one line, when it holds exactly two strings.
std::optional<std::string> trailerId(std::string_view trailer);
// Whether the line after the header is a comment of four bytes above 0x7F.
bool hatBinaerKommentar(BytesView pdf);
// Blank out, without moving a byte, what PDF/A forbids in the dictionaries
// of the objects in use: "/Interpolate true", /CIDSet references and
// /CharSet strings.
void entferneInterpolate(Bytes& pdf, const Querverweise& querverweise);
void entferneCidSetCharSet(Bytes& pdf, const Querverweise& querverweise);
// Both of the above in one walk, with the same bytes as a result.
void entferneUnzulaessiges(Bytes& pdf, const Querverweise& querverweise);
// The inner text of the dictionary of the object at the offset, raw bytes.
Oder<std::string> katalogText(BytesView pdf, std::uint64_t offset);

// --- Writing ------------------------------------------------------------------

// Appends "N 0 obj" LF body LF "endobj" LF, on a line of its own, and enters
// the object in the table.
void schreibeObjekt(std::int64_t nummer, BytesView body, Bytes& ausgabe, Querverweise& querverweise);
// "<< dictionary /Length n >>" LF "stream" LF data LF "endstream".
Bytes streamObjekt(std::string_view dictionary, BytesView daten);
// A literal string: the UTF-8 bytes with \ ( ) escaped by a backslash.
std::string pdfTextLiteral(std::string_view text);
// "(D:YYYYMMDDHHmmSS+HH'mm')" of the local time datum + zonenVersatz.
std::string pdfDatum(std::int64_t datum, std::int64_t zonenVersatz);
// "YYYY-MM-DDTHH:mm:SS" followed by "Z" or "+HH:mm" / "-HH:mm".
std::string xmpDatum(std::int64_t datum, std::int64_t zonenVersatz);
// "[<H> <H>]" with the same new identifier twice.
std::string neueDokumentId(Plattform& plattform);
// 32 upper-case hexadecimal digits: two SipHash-1-3 values of the current
// time under a key drawn once per thread, its first half counted up per hash.
std::string dokumentIdHex(Plattform& plattform);
// Forgets this thread's key, so the next identifier draws a new one from the
// platform given then (lets tests fix the key).
void dokumentIdSchluesselVergessen();
std::uint64_t sipHash13(std::uint64_t k0, std::uint64_t k1, BytesView daten);

// The XMP packet: 47 lines joined by LF, no LF after the last.
std::string xmpPaket(const Metadaten& meta, const Anhang& anhang);

// The sRGB display profile (ICC 2.1), computed; 2604 bytes.
Bytes srgbProfil();
Bytes kurveTag();
Bytes beschreibungTag();
Bytes xyzTag(double x, double y, double z);
Bytes cprtTag();

}  // namespace MVPdfA3

}  // namespace velk
