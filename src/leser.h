// An incoming e-invoice as read, whatever its syntax: one record keyed by the
// EN 16931 business-term ids, filled by the CII and the UBL reader alike, so
// that the totals check and the JSON writers never need to know the syntax.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bytes.h"
#include "xml.h"

namespace velk {

enum class Syntax { ubl, cii };

// The business terms of one level (document or line): key -> trimmed,
// never-empty text. Amounts, quantities, rates and dates stay texts.
using MVEFelder = std::map<std::string, std::string, std::less<>>;

struct MVESteuer {
    std::optional<std::string> kategorie;   // BT-118
    std::optional<double> satz;             // BT-119
    std::optional<double> basis;            // BT-116
    std::optional<double> betrag;           // BT-117
    std::optional<std::string> grund;       // BT-120
    std::optional<std::string> grundCode;   // BT-121
};

// An allowance (zuschlag false) or charge, document or line level.
struct MVEZuAbschlag {
    bool zuschlag = false;
    std::optional<double> betrag;
    std::optional<double> basis;
    std::optional<double> prozent;
    std::optional<std::string> kategorie;
    std::optional<double> satz;
    std::optional<std::string> grund;
    std::optional<std::string> grundCode;
};

struct MVEMerkmal {
    std::string name;  // BT-160
    std::string wert;  // BT-161
};

struct MVEKlassifikation {
    std::string code;  // BT-158 as written
    std::optional<std::string> schema;   // listID
    std::optional<std::string> version;  // listVersionID
};

struct MVEKennung {
    std::string wert;
    std::optional<std::string> schema;  // schemeID
};

struct MVEAnhang {
    std::optional<std::string> kennung;       // BT-122
    std::optional<std::string> beschreibung;  // BT-123
    std::optional<std::string> url;           // BT-124
    std::optional<std::string> mime;          // mimeCode of BT-125
    std::optional<std::string> dateiname;     // filename of BT-125
    std::optional<Bytes> daten;               // decoded BT-125
};

struct MVEPosition {
    MVEFelder felder;
    std::vector<MVEZuAbschlag> zuAbschlaege;
    std::vector<MVEMerkmal> merkmale;
    std::vector<MVEKlassifikation> klassifikationen;

    // The trimmed value under `key`; none when missing or empty.
    std::optional<std::string> feld(std::string_view key) const;
    // The strict number of `feld(key)`; none when missing, not a number or
    // not finite.
    std::optional<double> zahl(std::string_view key) const;
};

struct MVERechnung {
    Syntax syntax = Syntax::cii;
    MVEFelder felder;
    std::vector<std::string> notizen;                 // BT-22
    std::vector<std::optional<std::string>> notizCodes;  // BT-21, one per note
    std::vector<MVEZuAbschlag> zuAbschlaege;
    std::vector<MVESteuer> steuern;
    std::vector<MVEPosition> positionen;
    std::vector<MVEAnhang> anhaenge;
    std::vector<MVEKennung> weitereVerkaeuferKennungen;

    std::optional<std::string> feld(std::string_view key) const;
    std::optional<double> zahl(std::string_view key) const;
};

struct MVERechnungFehler {
    enum Art { zuGross, keinXML, unbekanntesFormat } art;
    std::string wurzel;  // the root's local name, for unbekanntesFormat
};

inline constexpr std::size_t maxRechnungsGroesse = 31457280;  // 30 MiB

// ---- recognition and dispatch ------------------------------------------------

// The tag name (prefix included) of the first element, found without parsing
// within the first 1 MiB.
std::optional<std::string> wurzelName(BytesView daten);
// Whether the first element is a CII or UBL invoice root.
bool istERechnungXml(BytesView daten);
std::variant<MVERechnung, MVERechnungFehler> liesRechnung(BytesView daten);

// The two syntax readers; they never fail.
MVERechnung liesCII(const MVXmlKnoten& wurzel);
MVERechnung liesUBL(const MVXmlKnoten& wurzel);

// One record per CII allowance/charge element, document or line level, in
// the given order.
std::vector<MVEZuAbschlag> liesZuAbschlagCII(const std::vector<const MVXmlKnoten*>& elemente);

// ---- small operations both readers and the JSON writers share -----------------

// Stores the trimmed `wert` under `key` unless it is none or blank; a later
// store replaces an earlier one.
void setzeFeld(MVEFelder& felder, std::string_view key, const std::optional<std::string>& wert);
// The trimmed text of an element; none when the element is missing or blank.
std::optional<std::string> textVon(const MVXmlKnoten* k);
// The same of the first element at `pfad` below `start`.
std::optional<std::string> text(const MVXmlKnoten& start, std::string_view pfad);
// Its number, none for no text or a text that is no finite number.
std::optional<double> zahl(const MVXmlKnoten& start, std::string_view pfad);
// Stores its text under `key`, as setzeFeld does.
void setze(MVEFelder& felder, std::string_view key, const MVXmlKnoten& start, std::string_view pfad);
std::optional<std::string> datumISO(const std::optional<std::string>& text);
std::optional<Bytes> base64Dekodieren(std::string_view text);
std::string base64Kodieren(BytesView daten);

struct NotizMitCode {
    std::optional<std::string> code;
    std::string text;
};
NotizMitCode notizMitCode(std::string_view text);

MVEZuAbschlag zuAbschlagAusTexten(bool zuschlag,
                                  const std::optional<std::string>& betrag,
                                  const std::optional<std::string>& basis,
                                  const std::optional<std::string>& prozent,
                                  const std::optional<std::string>& kategorie,
                                  const std::optional<std::string>& satz,
                                  const std::optional<std::string>& grund,
                                  const std::optional<std::string>& grundCode);

std::vector<MVEKlassifikation> klassifikationen(const std::vector<const MVXmlKnoten*>& elemente);

// A number text read the one way every reader reads numbers: trimmed of
// blanks, strict, and finite; "NaN" or "1e999" count as no number.
std::optional<double> endlicheZahl(std::string_view text);

// ---- totals check on reading --------------------------------------------------

struct MVERechenAbweichung {
    std::string regel;  // "BR-CO-10", "BR-CO-13", "BR-CO-14", "BR-CO-15", "BR-CO-16"
    double soll = 0;
    double ist = 0;
};

bool istVollwertig(const MVERechnung& r);
void merkeAbweichung(std::vector<MVERechenAbweichung>& liste, std::string_view regel, double soll,
                     std::optional<double> ist);
std::vector<MVERechenAbweichung> pruefeLeseSummen(const MVERechnung& r);

}  // namespace velk
