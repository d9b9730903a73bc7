// The reader's own small PDF parser: enough of PDF to find the files embedded
// in an incoming hybrid invoice, from any producer and from damaged files.
// It shares nothing with the PDF/A-3 writer, which only ever sees our output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"

namespace velk {

struct PdfDokument;  // an opened document; its embedded files keep it alive
struct PdfWoerterbuch;

// An embedded file's decoded bytes; none when its stream cannot be decoded.
// `zuGross` when decoding stopped because the bytes ran past the limit asked
// for, or past what is left of the document's decode budget: then the file is
// there, only too large to read, and there are no bytes.
struct DateiInhalt {
    std::optional<Bytes> daten;
    bool zuGross = false;
};

// One embedded file, listed by name. Its bytes are decoded only when asked
// for, so attachments listed before the invoice cost nothing.
struct EingebetteteDatei {
    std::string name;
    // The decoded bytes; none when the file's stream cannot be decoded.
    std::optional<Bytes> daten() const;
    // The same held to `hoechstens` bytes: decoding stops just past them.
    DateiInhalt daten(std::size_t hoechstens) const;

    std::shared_ptr<PdfDokument> dokument;
    std::shared_ptr<const PdfWoerterbuch> spezifikation;  // the file specification dictionary
};

// The embedded files of a PDF in name-tree order; none when the bytes are not
// a PDF the reader can open. The files keep a copy of the bytes alive.
std::optional<std::vector<EingebetteteDatei>> eingebetteteDateien(BytesView pdf);
// The same without the copy, for a caller that hands its buffer over.
std::optional<std::vector<EingebetteteDatei>> eingebetteteDateien(std::shared_ptr<const Bytes> pdf);
// Without a copy either, for a caller whose buffer outlives the list and every
// `daten()` asked of it (a large file is then not copied once more).
std::optional<std::vector<EingebetteteDatei>> eingebetteteDateienOhneKopie(BytesView pdf);

// ---- Objects -------------------------------------------------------------

struct PdfObjekt;
using PdfFeld = std::vector<PdfObjekt>;

struct PdfVerweis {
    std::uint32_t nummer = 0;
    std::uint16_t generation = 0;
};

// Arrays, dictionaries and streams are immutable once parsed and shared by
// reference count, so handing a cached object out again costs nothing, however
// large it is and however often a hostile file refers to it.
struct PdfObjekt {
    enum class Art { null, boolesch, ganzzahl, zahl, name, text, feld, woerterbuch, verweis, strom };
    Art art = Art::null;
    bool wahr = false;
    std::int64_t ganzzahl = 0;
    double zahl = 0;
    std::string bytes;  // name (without the slash) or string, escapes replaced
    std::shared_ptr<const PdfFeld> feld;
    std::shared_ptr<const PdfWoerterbuch> woerterbuch;  // also the dictionary of a stream
    PdfVerweis verweis;
    BytesView stromDaten;  // raw, still encoded; points into the document's own copy of the file

    bool istName(std::string_view n) const { return art == Art::name && bytes == n; }
};

struct PdfWoerterbuch {
    std::vector<std::pair<std::string, PdfObjekt>> eintraege;  // file order, duplicates kept
};

// The value of a key, searched from the end so the last duplicate wins.
const PdfObjekt* nachschlagen(const PdfWoerterbuch& w, std::string_view schluessel);
// Each element's integer value, 0 for anything that is not an integer.
std::vector<std::int64_t> ganzzahlenAusFeld(const PdfFeld& feld);

// ---- Lexer ---------------------------------------------------------------

inline bool istLeerraum(std::uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }
// A hexadecimal digit's value, or -1.
inline int hexWert(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

struct PdfCursor {
    BytesView daten;
    std::size_t pos = 0;
};

void ueberspringeLeerraum(PdfCursor& c);
std::optional<std::int64_t> liesGanzzahl(PdfCursor& c);
std::optional<PdfObjekt> liesObjekt(PdfCursor& c, int tiefe = 0);

// ---- Document --------------------------------------------------------------

struct QuerverweisEintrag {
    enum class Art { frei, versatz, imStrom } art = Art::frei;
    std::uint64_t versatz = 0;  // offset; or, in an object stream, the index
    std::uint32_t strom = 0;
};

// What one hostile document may cost: decoded bytes of all its streams, and
// bytes handed to the object parser.
inline constexpr std::size_t DEKODIERT_HOECHSTENS = std::size_t{256} << 20;
inline constexpr int NAMENSBAUM_KNOTEN = 10000;
inline constexpr std::size_t NAMENSBAUM_PAARE = 100000;
inline constexpr std::uint32_t OBJEKTNUMMER_HOECHSTENS = 8388607;

// The document's remaining decode budget. Decoders take from it before they
// grow their output; a stream that would overdraw it fails.
struct Dekodierbudget {
    std::size_t rest = DEKODIERT_HOECHSTENS;
    bool ueberzogen = false;  // a decoder asked for more than was left
    bool nimm(std::size_t n) {
        if (n > rest) {
            rest = 0;
            ueberzogen = true;
            return false;
        }
        rest -= n;
        return true;
    }
};

struct ObjektStromInhalt {
    std::vector<std::pair<std::uint32_t, PdfObjekt>> objekte;
    std::map<std::uint32_t, std::size_t> ersteStelle;  // object number -> first index in objekte
};

struct PdfDokument {
    PdfDokument() = default;
    PdfDokument(PdfDokument&&) = default;
    PdfDokument& operator=(PdfDokument&&) = default;
    PdfDokument(const PdfDokument&) = delete;

    std::shared_ptr<const Bytes> besitz;  // the bytes `datei` views, when the document owns them
    BytesView datei;                      // stream data views into these bytes
    PdfWoerterbuch trailer;
    std::map<std::uint32_t, QuerverweisEintrag> querverweise;
    std::map<std::uint32_t, PdfObjekt> objektCache;
    std::map<std::uint32_t, std::shared_ptr<const ObjektStromInhalt>> stromCache;  // null: cannot be read
    std::map<std::uint64_t, std::optional<PdfObjekt>> versatzCache;                 // file offset -> object there
    int knotenRest = NAMENSBAUM_KNOTEN;
    std::size_t paarRest = NAMENSBAUM_PAARE;
    Dekodierbudget dekodierBudget;
    std::size_t parseRest = 0;  // set when opening: a few passes over the file, more for each object stream
    bool repariert = false;
    // Every "endstream" of the file, found once on first need, so streams with
    // a wrong /Length do not each scan the rest of the file.
    std::optional<std::vector<std::size_t>> stromEnden;     // opened through the repair scan (for tests and diagnostics)
};

// The document views `datei`, which must outlive it.
std::optional<PdfDokument> oeffnePdf(BytesView datei);
PdfObjekt holeObjekt(PdfDokument& d, std::uint32_t nummer, int tiefe = 0);
PdfObjekt aufloesen(PdfDokument& d, const PdfObjekt& o, int tiefe = 0);
// Reads "n g obj", the object and a stream body behind it. Stream data views
// into `datei`.
std::optional<std::pair<std::uint32_t, PdfObjekt>> liesIndirektesObjekt(BytesView datei, std::size_t pos);
std::optional<PdfWoerterbuch> liesQuerverweisStrom(PdfDokument& d, std::size_t pos);

// ---- Stream filters ----------------------------------------------------------

// The stream's filter chain; /Filter and /DecodeParms are resolved at `tiefe` + 1.
std::optional<Bytes> dekodiereStrom(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, int tiefe = 0);
// The same with the values resolved at `aufloeseTiefe` itself, as cross-reference
// and embedded-file streams are.
std::optional<Bytes> dekodiereStromAufTiefe(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, int aufloeseTiefe);
// Whether every filter of the stream is one the reader can decode (nothing is decoded).
bool filterLesbarAufTiefe(PdfDokument& d, const PdfWoerterbuch& w, int aufloeseTiefe);
// An embedded file's stream, values resolved at depth 0, its output held to
// `hoechstens` bytes. An empty FlateDecode stream is an empty file, as PDF
// libraries write one.
DateiInhalt dekodiereDateiStrom(PdfDokument& d, const PdfWoerterbuch& w, BytesView roh, std::size_t hoechstens);

std::optional<Bytes> dekodiereLZW(BytesView daten, const PdfWoerterbuch* parameter, Dekodierbudget& budget);
std::optional<Bytes> dekodiereASCII85(BytesView daten);
std::optional<Bytes> dekodiereASCIIHex(BytesView daten);
std::optional<Bytes> dekodiereRunLength(BytesView daten, Dekodierbudget& budget);
std::optional<Bytes> wendePraediktorAn(Bytes daten, const PdfWoerterbuch* parameter, Dekodierbudget& budget);

// ---- Embedded files ------------------------------------------------------------

void durchlaufeNamensbaum(const std::shared_ptr<PdfDokument>& d, const PdfWoerterbuch& knoten,
                          std::vector<EingebetteteDatei>& liste, int tiefe);
std::optional<Bytes> liesDateiStrom(PdfDokument& d, const PdfWoerterbuch& spezifikation);
DateiInhalt liesDateiStrom(PdfDokument& d, const PdfWoerterbuch& spezifikation, std::size_t hoechstens);
std::string pdfText(std::string_view bytes);

}  // namespace velk
