/*
 * Connects the plug-in to its host. On the init message each entry of the function table is
 * registered with the host, and on the shutdown message each is removed again. HostAufruf turns
 * host parameters into UTF-8 text or bytes and turns answers back into host text or containers,
 * while Besitz and HostText delete the host objects they own. The zf_ functions and xrechnungText
 * turn generation or reading results into an Antwort whose code is 0 for success, 1 for an error
 * and 2 for "no e-invoice". Path text from host fields becomes a platform path, files are written
 * through a temporary file and then moved, and a source PDF that cannot be found gets a diagnosis
 * of its folder. On macOS, four hooks pass paths, file search, reading and writing to the mac
 * namespace.
 */
#include "plugin.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "ablauf.h"
#include "inflate.h"
#include "pdfa3.h"
#include "texte.h"
#include "unicode.h"
#if defined(VELK_MACOS)
#include "mac_pfade.h"
#endif

namespace velk {

// ---- host paths of this library's platform ----------------------------------
// The macOS library has its own path notation, file search, PDF diagnostics
// and atomic write; everything around them is shared.

namespace {
#if defined(VELK_MACOS)
// Each hook passes the platform to its counterpart in the mac namespace, so the shared code below
// never sees the notation of the platform it runs on.
std::string hostPfad(Plattform& p, std::string_view text) { return mac::macPfad(mac::alsMac(p), text); }
std::optional<std::string> hostDatei(Plattform& p, std::string_view text) {
    return mac::dateiAusText(mac::alsMac(p), text);
}
std::variant<Bytes, PluginDatei::Fehler> liesQuelle(Plattform& p, const std::string& pfad) {
    return mac::PluginDatei::lies(mac::alsMac(p), pfad);
}
bool schreibeZiel(Plattform& p, const std::string& pfad, BytesView daten, SystemFehler& fehler) {
    return mac::schreibeAtomar(p, pfad, daten, fehler);
}
#else
// The Windows path is derived from the text alone, so the platform is not used here.
std::string hostPfad(Plattform&, std::string_view text) { return windowsPfad(text); }
std::optional<std::string> hostDatei(Plattform& p, std::string_view text) { return dateiAusText(p, text); }
std::variant<Bytes, PluginDatei::Fehler> liesQuelle(Plattform& p, const std::string& pfad) {
    return PluginDatei::lies(p, pfad);
}
bool schreibeZiel(Plattform& p, const std::string& pfad, BytesView daten, SystemFehler& fehler) {
    return schreibeAtomar(p, pfad, daten, fehler);
}
#endif
}  // namespace

// ---- function table --------------------------------------------------------

const FunktionsEintrag funktionsTabelle[13] = {
    {"velk_Version", "velk_Version", "Version des Plugins.", 1, 0, 0},
    {"velk_ZUGFeRD_Datei", "velk_ZUGFeRD_Datei ( pdfPfad ; json { ; zielPfad } )",
     "Macht aus einer PDF-Datei eine ZUGFeRD-Rechnung. Ohne zielPfad wird die Datei ersetzt. Ergebnis "
     "OK:<Pfad> oder FEHLER:<Grund>; bei einem Fehler bleibt die Datei unverändert.",
     2, 2, 3},
    {"velk_ZUGFeRD_Container", "velk_ZUGFeRD_Container ( pdf ; json )",
     "Macht aus einem PDF im Container eine ZUGFeRD-Rechnung und liefert sie als Container. Bei einem Fehler: "
     "Text FEHLER:<Grund>.",
     3, 2, 2},
    {"velk_ZUGFeRD_XML", "velk_ZUGFeRD_XML ( json )",
     "Nur die ZUGFeRD-XML (zum Prüfen). Bei einem Fehler: FEHLER:<Grund>.", 4, 1, 1},
    {"velk_Meldung", "velk_Meldung",
     "Hinweise des letzten Aufrufs (z. B. unbekannte Einheit) bzw. der Grund eines Fehlers.", 5, 0, 0},
    {"velk_ERechnung_Lesen", "velk_ERechnung_Lesen ( datei )",
     "Liest eine eingegangene E-Rechnung (ZUGFeRD-PDF oder XRechnung-XML) aus einem Container oder Pfad. "
     "Ergebnis JSON mit den Kopfdaten, KEINE:<Grund> wenn es keine E-Rechnung ist, sonst FEHLER:<Grund>.",
     6, 1, 1},
    {"velk_ERechnung_XML", "velk_ERechnung_XML ( datei )",
     "Die XML einer eingegangenen E-Rechnung unverändert als Text – aus einem ZUGFeRD-PDF die eingebettete, "
     "sonst die XML-Datei selbst (Container oder Pfad). KEINE:<Grund> wenn es keine E-Rechnung ist, sonst "
     "FEHLER:<Grund>.",
     11, 1, 1},
    {"velk_IBAN", "velk_IBAN ( iban )",
     "Prüft Aufbau und Prüfziffer einer IBAN. Ergebnis 1 = in Ordnung (auch leer), sonst der Grund, z. B. IBAN: "
     "Prüfziffer falsch (Tippfehler?).",
     7, 1, 1},
    {"velk_UStId", "velk_UStId ( ustid )",
     "Prüft den Aufbau einer USt-IdNr. (EU, CH, NO, GB; DE mit Prüfziffer). Ergebnis 1 = in Ordnung (auch "
     "leer), sonst der Grund.",
     8, 1, 1},
    {"velk_XRechnung", "velk_XRechnung ( json { ; zielPfad } )",
     "XRechnung (CII) aus dem Rechnungs-JSON, mit den deutschen Zusatzregeln geprüft. Ohne zielPfad die XML, "
     "mit zielPfad wird die Datei gesichert (OK:<Pfad>). Bei einem Fehler: FEHLER:<Grund>.",
     10, 1, 2},
    {"velk_JSONSetElement",
     "velk_JSONSetElement ( json ; schlüssel ; wert ; typ { ; schlüssel2 ; wert2 ; typ2 … } )",
     "Wie JSONSetElement, auch ohne FileMaker-JSON (Runtime). Angaben ohne eckige Klammern hintereinander; Typ "
     "als JSONString … oder Text string, number, object, array, boolean, null oder raw. Fehler beginnen mit ?.",
     12, 4, 65535},
    {"velk_JSONGetElement", "velk_JSONGetElement ( json ; schlüssel )",
     "Wie JSONGetElement: Wert zum Schlüssel (z. B. rechnung.nummer, positionen[0].menge). Fehler beginnen "
     "mit ?.",
     13, 2, 2},
    {"velk_JSONFormatElements", "velk_JSONFormatElements ( json )",
     "Wie JSONFormatElements: JSON eingerückt zum Lesen. Fehler beginnen mit ?.", 14, 1, 1},
};

// Sent to the host, cut to its buffer, when the host asks for the plug-in's description text.
std::string beschreibungsText() {
    return std::string("velk ") + pluginVersion +
           ": ZUGFeRD- und XRechnung-Rechnungen erzeugen, eingegangene E-Rechnungen lesen, IBAN und USt-IdNr. "
           "prüfen, JSON-Funktionen für Runtime-Lösungen. © 2026 velk-Team";
}

// ---- host calls ------------------------------------------------------------

namespace {

// One host call's exception record: cleared when handed out, read afterwards.
struct Ausnahme {
    // operator() sets the code back to 0 before handing the record out, so fehler() reports only
    // the call that received it last, and one record can serve a chain of calls in turn.
    FMAusnahme satz{};
    FMAusnahme* operator()() {
        satz.code = 0;
        return &satz;
    }
    bool fehler() const { return satz.code != 0; }
};

// Host objects the plug-in made, deleted when the owner goes.
template <class T, void (*Loesche)(T*, FMAusnahme*)>
class Besitz {
public:
    // Owns one host object and deletes it through the Loesche template argument. Copying is
    // disabled, so each object is deleted exactly once. The deleter's own exception record is
    // discarded.
    explicit Besitz(T* p = nullptr) : p_(p) {}
    Besitz(const Besitz&) = delete;
    Besitz& operator=(const Besitz&) = delete;
    ~Besitz() {
        if (p_) {
            FMAusnahme x{};
            Loesche(p_, &x);
        }
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

using HostQuad = Besitz<FMQuadChar, FM_QuadChar_Delete>;
using HostLocale = Besitz<FMLocale, FM_Locale_Delete>;
using HostBinaer = Besitz<FMBinaryData, FM_BinaryData_Delete>;

// Makes a four-character code; empty on any failure.
HostQuad quad(std::string_view c) {
    // Reads c[0] to c[3], so c must hold at least four characters. If the host reports a failure
    // but still returns an object, that object is deleted here, and the empty owner tells the
    // caller to stop.
    Ausnahme x;
    FMQuadChar* q = FM_QuadChar_Constructor2(c[0], c[1], c[2], c[3], x());
    if (x.fehler()) {
        if (q) {
            FMAusnahme y{};
            FM_QuadChar_Delete(q, &y);
        }
        return HostQuad();
    }
    return HostQuad(q);
}

// get-string answer: at most size - 1 UTF-16 units and a NUL.
void kopiereInPuffer(FMAufrufSatz* satz, std::string_view utf8) {
    // ergebnis is read as a buffer of 16-bit units, and puffergroesse counts units. On any failure
    // before the copy, the buffer is left as it was.
    auto* puffer = reinterpret_cast<std::uint16_t*>(satz->ergebnis);
    if (!puffer || satz->puffergroesse == 0) return;
    HostText t = fmTextAusUtf8(utf8);
    if (!t) return;
    Ausnahme x;
    const std::uint32_t n = FM_Text_GetSize(t.get(), x());
    if (x.fehler()) return;
    // Leaves room for the NUL. With puffergroesse 5 and "velk" (n = 4), kopie = min(4, 4) = 4 and
    // the NUL lands at index 4; a six-unit text would be cut to four.
    const std::uint32_t kopie = std::min(n, satz->puffergroesse - 1);
    if (kopie) {
        FM_Text_GetUnicode(t.get(), puffer, 0, kopie, x());
        if (x.fehler()) return;
    }
    puffer[kopie] = 0;
}

void registriere() {
    HostQuad id = quad("KWBX");
    if (!id) return;
    for (const auto& e : funktionsTabelle) {
        // A text the host cannot make ends the loop with a return, so the entries after it in the
        // table are not registered at all.
        HostText name = fmTextAusUtf8(e.name);
        if (!name) return;
        HostText prototyp = fmTextAusUtf8(e.prototyp);
        if (!prototyp) return;
        HostText beschreibung = fmTextAusUtf8(e.beschreibung);
        if (!beschreibung) return;
        Ausnahme x;
        // The host takes -1 as "no upper limit".
        const auto maxP = e.maxParameter == 65535 ? std::int16_t{-1} : static_cast<std::int16_t>(e.maxParameter);
        // Every entry gets the same callback; the host tells them apart by e.id. A refusal from
        // the host only sets the record x, which is not read.
        FM_ExprEnv_RegisterExternalFunctionEx(id.get(), e.id, name.get(), prototyp.get(), beschreibung.get(),
                                              static_cast<std::int16_t>(e.minParameter), maxP, registrierungsFlags,
                                              &bearbeiteAufruf, x());
        // A registration the host refuses is skipped; the others still count.
        // Texts go in reverse order of making: description, prototype, name.
        beschreibung = HostText();
        prototyp = HostText();
        name = HostText();
    }
}

void abmelden() {
    // Removes every id in the table, whether or not it was registered; failures are ignored.
    HostQuad id = quad("KWBX");
    if (!id) return;
    for (const auto& e : funktionsTabelle) {
        Ausnahme x;
        FM_ExprEnv_UnRegisterExternalFunction(id.get(), e.id, x());
    }
}

}  // namespace

// The current host text is deleted before this object takes over the other's pointer, and the
// other is left empty so its destructor does nothing.
HostText& HostText::operator=(HostText&& o) noexcept {
    if (this != &o) {
        if (t_) {
            FMAusnahme x{};
            FM_Text_Delete(t_, &x);
        }
        t_ = o.t_;
        o.t_ = nullptr;
    }
    return *this;
}

HostText::~HostText() {
    if (t_) {
        FMAusnahme x{};
        FM_Text_Delete(t_, &x);
    }
}

// FM_Text_Assign takes a C string, so the bytes are cut at the first NUL and copied to get a
// terminator; for "ab\0cd" the host text is "ab".
HostText fmTextAusUtf8(std::string_view bytes) {
    const auto nul = bytes.find('\0');
    const std::string kopie(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
    Ausnahme x;
    FMText* roh = FM_Text_Constructor1(x());
    // The owner takes roh before the error check, so an object made during a failed call is still
    // deleted.
    HostText t(roh);
    if (!roh || x.fehler()) return HostText();
    FM_Text_Assign(t.get(), kopie.c_str(), FM_KODIERUNG_UTF8, x());
    if (x.fehler()) return HostText();
    return t;
}

std::optional<std::string> utf8AusFMText(const FMText* text) {
    Ausnahme x;
    // n counts UTF-16 units; an empty text returns at once without a buffer.
    const std::uint32_t n = FM_Text_GetSize(text, x());
    if (x.fehler()) return std::nullopt;
    if (n == 0) return std::string();
    // Four bytes per UTF-16 unit is always enough for UTF-8.
    const std::uint64_t groesse = 4ull * n + 4;
    // The host takes the buffer size as 32 bits. Above about 1,073,741,822 units, 4n + 4 no longer
    // fits and nullopt is returned.
    if (groesse > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    // Not zeroed: of the worst case only what the host writes is ever
    // touched, about a quarter for ASCII.
    std::unique_ptr<char[]> puffer(new char[static_cast<std::size_t>(groesse)]);
    const std::uint32_t geschrieben = FM_Text_GetBytesEx(text, puffer.get(), static_cast<std::uint32_t>(groesse), 0,
                                                         n, FM_KODIERUNG_UTF8, x());
    if (x.fehler()) return std::nullopt;
    // The count the host reports is clamped to the buffer size before the string is built from it.
    return std::string(puffer.get(), std::min<std::size_t>(geschrieben, static_cast<std::size_t>(groesse)));
}

// ---- host adapter ----------------------------------------------------------

std::optional<std::uint32_t> HostAufruf::anzahlParameter() {
    Ausnahme x;
    const std::uint32_t n = FM_DataVect_Size(parameter_, x());
    if (x.fehler()) return std::nullopt;
    return n;
}

std::optional<std::string> HostAufruf::parameterText(std::uint32_t index) {
    Ausnahme x;
    // A missing text or a host exception becomes nullopt, which callers cannot tell apart from
    // each other.
    const FMText* t = FM_DataVect_AtAsText(parameter_, index, x());
    if (!t || x.fehler()) return std::nullopt;
    return utf8AusFMText(t);
}

Dreiweg<int> HostAufruf::istContainer(std::uint32_t index) {
    Ausnahme x;
    const FMData* d = FM_DataVect_At(parameter_, index, x());
    // Host errors are kept apart from the answer itself: 1 for a container field, 0 for any other
    // type.
    if (!d || x.fehler()) return Dreiweg<int>::hostfehler();
    const std::int32_t typ = FM_Data_GetNativeType(d, x());
    if (x.fehler()) return Dreiweg<int>::hostfehler();
    return Dreiweg<int>::mit(typ == FM_TYP_CONTAINER ? 1 : 0);
}

namespace {

// direkt picks between asking the parameter list for binary data directly and taking the data
// object first. Both paths return nullptr when the host raises an exception.
const FMBinaryData* binaerDaten(const FMDataVect* parameter, std::uint32_t index, bool direkt) {
    Ausnahme x;
    if (direkt) {
        const FMBinaryData* b = FM_DataVect_AtAsBinaryData(parameter, index, x());
        return x.fehler() ? nullptr : b;
    }
    const FMData* d = FM_DataVect_At(parameter, index, x());
    if (!d || x.fehler()) return nullptr;
    const FMBinaryData* b = FM_Data_GetBinaryData(d, x());
    return x.fehler() ? nullptr : b;
}

}  // namespace

// A host exception gives hostfehler. A missing stream of the type, an empty stream or a nonzero
// code from GetData gives keins, so the caller can go on to the next stream type.
Dreiweg<Bytes> HostAufruf::containerDaten(std::uint32_t index, bool direkt, Stromtyp typ) {
    using D = Dreiweg<Bytes>;
    const FMBinaryData* b = binaerDaten(parameter_, index, direkt);
    if (!b) return D::hostfehler();
    HostQuad code = quad(typ);
    if (!code) return D::hostfehler();
    Ausnahme x;
    const std::int32_t i = FM_BinaryData_GetIndex(b, code.get(), x());
    if (x.fehler()) return D::hostfehler();
    if (i < 0) return D::keins();
    const std::uint32_t groesse = FM_BinaryData_GetSize(b, i, x());
    if (x.fehler()) return D::hostfehler();
    if (groesse == 0) return D::keins();
    // Room behind the data for what a hybrid appends, so that the PDF writer
    // works in this buffer and the file exists only once inside the plug-in.
    Bytes daten;
    // The buffer is reserved before resize, so the later resize fills the reserved memory and the
    // appended hybrid parts need no reallocation.
    reserviereGross(daten, std::size_t{groesse} + MVPdfA3::platzHinterPdf(groesse));
    daten.resize(groesse);
    const std::int16_t rc = FM_BinaryData_GetData(b, i, 0, groesse, daten.data(), x());
    if (x.fehler()) return D::hostfehler();
    if (rc != 0) return D::keins();
    return D::mit(std::move(daten));
}

Dreiweg<std::string> HostAufruf::containerName(std::uint32_t index, bool direkt) {
    using D = Dreiweg<std::string>;
    const FMBinaryData* b = binaerDaten(parameter_, index, direkt);
    if (!b) return D::hostfehler();
    Ausnahme x;
    FMText* roh = FM_Text_Constructor1(x());
    HostText name(roh);
    if (!roh || x.fehler()) return D::hostfehler();
    const std::int16_t rc = FM_BinaryData_GetFNAMData(b, name.get(), x());
    if (x.fehler()) return D::hostfehler();
    if (rc != 0) return D::keins();
    auto text = utf8AusFMText(name.get());
    if (!text) return D::hostfehler();
    return D::mit(std::move(*text));
}

bool HostAufruf::setzeErgebnisText(std::string_view utf8) {
    HostText t = fmTextAusUtf8(utf8);
    if (!t) return false;
    return setzeErgebnis(t.get());
}

// utf8 is taken by value so that callers can move their result in. Its memory is freed before the
// result is set, once the host text holds a copy, so the UTF-8 bytes are no longer held while the
// host stores the answer.
bool HostAufruf::gibErgebnisText(std::string utf8) {
    // The text ends at its first NUL, like every text result; cut in place,
    // the string itself is the terminated text the host reads.
    if (const auto nul = utf8.find('\0'); nul != std::string::npos) utf8.resize(nul);
    Ausnahme x;
    FMText* roh = FM_Text_Constructor1(x());
    HostText t(roh);
    if (!roh || x.fehler()) return false;
    FM_Text_Assign(t.get(), utf8.c_str(), FM_KODIERUNG_UTF8, x());
    if (x.fehler()) return false;
    std::string().swap(utf8);
    return setzeErgebnis(t.get());
}

bool HostAufruf::setzeErgebnis(const FMText* t) {
    Ausnahme x;
    // The result is set with the host's standard locale.
    HostLocale locale(FM_Locale_Constructor1(FM_LOCALE_STANDARD, x()));
    if (!locale || x.fehler()) return false;
    // Only the exception record counts; the code the call returns does not.
    FM_Data_SetAsText(ergebnis_, t, locale.get(), FM_TYP_TEXT, x());
    return !x.fehler();
}

bool HostAufruf::setzeErgebnisContainer(std::string_view dateiname, BytesView daten) {
    // The host counts stream sizes in 32 bits; a larger result cannot be handed over whole.
    if (daten.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    HostText name = fmTextAusUtf8(dateiname);
    if (!name) return false;
    Ausnahme x;
    HostBinaer bin(FM_BinaryData_Constructor1(x()));
    if (!bin || x.fehler()) return false;
    HostQuad code = quad("FILE");
    if (!code) return false;
    // The file name goes in first, then the bytes as a "FILE" stream; any exception returns false
    // and the owners delete the partial objects.
    FM_BinaryData_AddFNAMData(bin.get(), name.get(), x());
    if (x.fehler()) return false;
    FM_BinaryData_Add(bin.get(), code.get(), static_cast<std::uint32_t>(daten.size()), daten.data(), x());
    if (x.fehler()) return false;
    FM_Data_SetBinaryData(ergebnis_, bin.get(), true, x());
    return !x.fehler();
}

// Streams are tried in a fixed order: FILE, then ZLIB (decompressed), then "PDF ". A container
// that holds only a "PDF " stream gets keins twice and then returns that stream. A host error at
// any step is passed on at once.
Dreiweg<Bytes> containerDatei(FMAufruf& aufruf, std::uint32_t index, bool direkt) {
    auto datei = aufruf.containerDaten(index, direkt, "FILE");
    if (datei.art != Dreiweg<Bytes>::KEINS) return datei;
    auto gepackt = aufruf.containerDaten(index, direkt, "ZLIB");
    if (gepackt.art == Dreiweg<Bytes>::HOSTFEHLER) return gepackt;
    if (gepackt.art == Dreiweg<Bytes>::WERT) {
        // A ZLIB stream that does not decompress means no file; the PDF stream is not tried.
        auto entpackt = entpacke(gepackt.wert);
        if (!entpackt) return Dreiweg<Bytes>::keins();
        return Dreiweg<Bytes>::mit(std::move(*entpackt));
    }
    return aufruf.containerDaten(index, direkt, "PDF ");
}

Dreiweg<std::string> containerDateiname(FMAufruf& aufruf, std::uint32_t index, bool direkt) {
    // Only a host error is passed on. Every other outcome becomes a name, possibly empty.
    auto name = aufruf.containerName(index, direkt);
    if (name.art == Dreiweg<std::string>::HOSTFEHLER) return name;
    std::string text = utf8Ersetzt(name.wert);
    // Only the first line is kept, and everything up to the last ':' or '/' is dropped:
    // "file:R-17.pdf" gives "R-17.pdf", and "/Daten/R-17.pdf" also gives "R-17.pdf".
    text = text.substr(0, text.find_first_of("\r\n"));
    const auto schnitt = text.find_last_of(":/");
    if (schnitt != std::string::npos) text.erase(0, schnitt + 1);
    return Dreiweg<std::string>::mit(std::move(text));
}

// ---- operations and answers -----------------------------------------------

const std::string& Antwort::text() const {
    // A static empty string, so that an Antwort holding bytes still yields a reference that stays
    // valid.
    static const std::string leer;
    const auto* t = std::get_if<std::string>(&ergebnis);
    return t ? *t : leer;
}

std::string ZUGFeRD::Fehler::description() const {
    switch (art) {
        case json: return "JSON: " + verbunden(texte, "; ");
        case summe: return "Summen: " + verbunden(texte, "; ");
        case pflichtangaben: return "Pflichtangaben fehlen: " + verbunden(texte, "; ");
        case pdf: return "PDF: " + verbunden(texte, "; ");
        case angaben: break;
    }
    // angaben falls through the switch to the same prefix as any value outside the cases.
    return "Angaben fehlerhaft: " + verbunden(texte, "; ");
}

// Hints are joined with newlines and no newline at the end; no hints give an empty message.
std::string meldungAusHinweisen(const std::vector<std::string>& hinweise) {
    std::string s;
    for (std::size_t i = 0; i < hinweise.size(); ++i) {
        if (i) s += '\n';
        s += hinweise[i];
    }
    return s;
}

Antwort antwortAusLeseErgebnis(const LeseErgebnis& e) {
    switch (e.art) {
        // The codes the host sees: 0 with the text alone, 2 with the prefix KEINE:, and 1 with
        // FEHLER: for every other art.
        case LeseErgebnis::rechnung: return Antwort{e.text, 0, {}};
        case LeseErgebnis::keineERechnung: return Antwort{"KEINE:" + e.text, 2, {}};
        case LeseErgebnis::fehler: break;
    }
    return Antwort{"FEHLER:" + e.text, 1, {}};
}

namespace {

// The message names only the last component of the path. For a path ending in a separator, such as
// "C:\Daten\", that component is empty and the whole path is shown instead.
std::string nichtGesichert(const std::string& ziel) {
    std::string name = utf8Ersetzt(letzteKomponente(ziel));
    if (name.empty()) name = ziel;
    return "Die Datei „" + name + "“ konnte nicht gesichert werden.";
}

// On an error the result is empty and of the kind that was asked for (bytes or text), not a
// FEHLER: text. The reason is found only in meldung, and code is 1.
Antwort ausErzeugung(ZUGFeRD::Erzeugung&& e, bool mitPdf) {
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&e)) {
        Antwort a;
        a.ergebnis = mitPdf ? std::variant<std::string, Bytes>(Bytes{}) : std::string();
        a.code = 1;
        a.meldung = f->description();
        return a;
    }
    auto& erg = std::get<Ergebnis>(e);
    Antwort a;
    if (mitPdf) {
        a.ergebnis = std::move(erg.pdf);
    } else {
        a.ergebnis = std::move(erg.xml);
    }
    a.meldung = meldungAusHinweisen(erg.hinweise);
    return a;
}

Antwort ausDatei(const std::string& pfad, LeseErgebnis (*lesen)(BytesView)) {
    // Text that is empty or only whitespace is answered with KEINE:Leer and code 2 before any file
    // is looked up.
    if (ohneWeissraum(pfad).empty()) return Antwort{"KEINE:Leer", 2, {}};
    auto& p = systemPlattform();
    const auto datei = hostDatei(p, pfad);
    Bytes inhalt;
    SystemFehler fehler;
    // A path that resolves to no file and a read failure get the same message; the system's reason
    // is not passed on.
    if (!datei || !p.liesDatei(*datei, inhalt, fehler))
        return Antwort{"FEHLER:Datei nicht gefunden oder nicht lesbar", 1, {}};
    return antwortAusLeseErgebnis(lesen(inhalt));
}

}  // namespace

Antwort zf_pdf(std::string_view json, Bytes pdf) { return ausErzeugung(erzeuge(json, std::move(pdf)), true); }

Antwort zf_xml(std::string_view json) { return ausErzeugung(ZUGFeRD::xml(json), false); }

Antwort zf_datei(const std::string& pdfPfad, std::string_view json, const std::optional<std::string>& zielPfad) {
    auto u = umwandeln(systemPlattform(), pdfPfad, json, zielPfad);
    // The reason appears both in the text result and in the message.
    if (auto* grund = std::get_if<std::string>(&u)) return Antwort{"FEHLER:" + *grund, 1, *grund};
    auto& ok = std::get<Umwandlung>(u);
    return Antwort{"OK:" + ok.pfad, 0, meldungAusHinweisen(ok.hinweise)};
}

Antwort xrechnungText(std::string_view json, const std::optional<std::string>& zielPfad) {
    auto e = ZUGFeRD::xrechnung(json);
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&e)) {
        const std::string t = f->description();
        return Antwort{"FEHLER:" + t, 1, t};
    }
    auto& erg = std::get<Ergebnis>(e);
    const std::string hinweise = meldungAusHinweisen(erg.hinweise);
    // Without a target path, or when the target text yields no path, the XML itself is the result.
    const std::string ziel = zielPfad ? hostPfad(systemPlattform(), *zielPfad) : std::string();
    if (ziel.empty()) return Antwort{std::move(erg.xml), 0, hinweise};
    SystemFehler fehler;
    // The XML text is written as bytes through the same write that replaces a file in place.
    if (schreibeZiel(systemPlattform(), ziel, alsBytes(erg.xml), fehler)) return Antwort{"OK:" + ziel, 0, hinweise};
    const std::string m = nichtGesichert(ziel);
    return Antwort{"FEHLER:" + m, 1, m};
}

// Reading from container bytes; the _datei variants below go through ausDatei and resolve a path
// first.
Antwort zf_lies(BytesView datei) { return antwortAusLeseErgebnis(ZUGFeRD::lies(datei)); }
Antwort zf_original(BytesView datei) { return antwortAusLeseErgebnis(originalXML(datei)); }
Antwort zf_lies_datei(const std::string& pfad) { return ausDatei(pfad, &ZUGFeRD::lies); }
Antwort zf_original_datei(const std::string& pfad) { return ausDatei(pfad, &originalXML); }

// ---- Windows host paths and safe writing -----------------------------------

namespace {

bool istAsciiBuchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The prefix is matched without regard to case, and at most one is removed: "FILE:C:/x.pdf" gives
// "C:/x.pdf".
std::string ohnePraefix(std::string_view zeile) {
    static constexpr std::string_view praefixe[] = {"filewin:", "file:", "imagewin:", "image:", "moviewin:", "movie:"};
    for (auto p : praefixe)
        if (beginntOhneGrossKlein(zeile, p)) return std::string(zeile.substr(p.size()));
    return std::string(zeile);
}

std::string windowsPfadAusZeile(std::string_view zeile) {
    std::string t = ohnePraefix(zeile);
    auto schraegstriche = [](std::string s) {
        std::replace(s.begin(), s.end(), '/', '\\');
        return s;
    };
    // A UNC form "//server/share" becomes "\\server\share"; three leading slashes are not UNC and
    // stay as they are.
    if (t.size() >= 2 && t[0] == '/' && t[1] == '/' && (t.size() == 2 || t[2] != '/')) return schraegstriche(t);
    if (t.size() >= 2 && istAsciiBuchstabe(t[0]) && t[1] == ':') return schraegstriche(t);
    // "/C:/Daten/R.pdf" loses its leading slash and becomes "C:\Daten\R.pdf". Any other shape is
    // returned unchanged, with its forward slashes kept.
    if (t.size() >= 3 && t[0] == '/' && istAsciiBuchstabe(t[1]) && t[2] == ':') return schraegstriche(t.substr(1));
    return t;
}

bool istAbsolut(std::string_view p) {
    // Only a UNC path or a drive letter with a separator counts as absolute; "C:R.pdf" depends on
    // the drive's current folder and does not count.
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') return true;
    return p.size() >= 3 && istAsciiBuchstabe(p[0]) && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

}  // namespace

std::string entfernePraefix(std::string_view text) {
    // Surrounding whitespace is removed first, and only the first non-empty line is used.
    const auto z = nichtleereZeilen(ohneWeissraum(text));
    return z.empty() ? std::string() : ohnePraefix(z.front());
}

std::string windowsPfad(std::string_view text) {
    const auto z = nichtleereZeilen(ohneWeissraum(text));
    return z.empty() ? std::string() : windowsPfadAusZeile(z.front());
}

std::optional<std::string> dateiAusText(Plattform& p, std::string_view text) {
    // Lines that start with "filewin:" go to the front, then all lines follow in their order, so
    // such a line is tried twice. The first absolute path for which dateiInfo answers is returned,
    // and that includes a folder.
    const auto z = nichtleereZeilen(text);
    std::vector<std::string_view> kandidaten;
    for (auto zeile : z)
        if (beginntOhneGrossKlein(zeile, "filewin:")) kandidaten.push_back(zeile);
    kandidaten.insert(kandidaten.end(), z.begin(), z.end());
    for (auto zeile : kandidaten) {
        // Host fields carry blanks, tabs or no-break spaces around a path: each
        // line is trimmed like a path given alone.
        std::string pfad = windowsPfad(zeile);
        if (istAbsolut(pfad) && p.dateiInfo(pfad)) return pfad;
    }
    return std::nullopt;
}

std::string letzteKomponente(std::string_view pfad) {
    // "C:\Daten\R.pdf" gives "R.pdf", "C:R.pdf" gives "R.pdf", and "C:\Daten\" gives an empty
    // name.
    const auto schnitt = pfad.find_last_of("\\/");
    std::string_view name = schnitt == std::string_view::npos ? pfad : pfad.substr(schnitt + 1);
    // "C:name" names a file in the current folder of drive C.
    if (schnitt == std::string_view::npos && name.size() >= 2 && istAsciiBuchstabe(name[0]) && name[1] == ':')
        name.remove_prefix(2);
    return std::string(name);
}

bool schreibeAtomar(Plattform& p, const std::string& pfad, BytesView daten, SystemFehler& fehler) {
    const auto schnitt = pfad.find_last_of("\\/");
    std::string ordner = schnitt == std::string::npos ? std::string() : pfad.substr(0, schnitt);
    // For "\R.pdf" the cut is at 0, so the folder is the root "\" and not empty.
    if (schnitt == 0) ordner = pfad.substr(0, 1);
    if (ordner.empty()) ordner = ".";
    std::string name = utf8Ersetzt(letzteKomponente(pfad));
    if (name.empty()) name = "ZUGFeRD.pdf";
    // No separator is added after a folder that already ends in one. "C:\Daten\R.pdf" in process
    // 1234 gives "C:\Daten\.R.pdf.1234.tmp", so the temporary file lies beside the target, in the
    // same folder as the move requires.
    const char trenner = (ordner.back() == '\\' || ordner.back() == '/') ? '\0' : '\\';
    std::string temp = ordner;
    if (trenner) temp += trenner;
    temp += tempName(p, name);
    return schreibeUeberTemp(p, temp, pfad, daten, fehler);
}

// The process id tells the writers of different processes apart. Two writes of the same name
// within one process use the same temporary name.
std::string tempName(Plattform& p, std::string_view name) {
    return "." + std::string(name) + "." + ganzzahlText(p.prozessId()) + ".tmp";
}

bool schreibeUeberTemp(Plattform& p, const std::string& temp, const std::string& pfad, BytesView daten,
                       SystemFehler& fehler) {
    // A failed write can leave a partial temporary file; it must not stay behind.
    if (!p.schreibeDatei(temp, daten, fehler) || !p.verschiebe(temp, pfad, fehler)) {
        // The result of the delete is ignored; after a failed create there may be nothing to
        // delete.
        p.loesche(temp);
        return false;
    }
    return true;
}

std::variant<Umwandlung, std::string> umwandeln(Plattform& p, std::string_view pdfPfad, std::string_view json,
                                                const std::optional<std::string>& zielPfad) {
    const std::string quelle = hostPfad(p, pdfPfad);
    // Without a target, or when the target text yields no path, the source is replaced.
    std::string ziel = zielPfad ? hostPfad(p, *zielPfad) : std::string();
    if (ziel.empty()) ziel = quelle;
    if (quelle.empty()) return std::string("Kein PDF angegeben");
    // The source is read whole before anything is written, so a failure
    // later on leaves both files as they were.
    auto gelesen = liesQuelle(p, quelle);
    if (auto* f = std::get_if<PluginDatei::Fehler>(&gelesen)) return f->grund;
    auto erzeugt = erzeuge(json, std::move(std::get<Bytes>(gelesen)));
    if (auto* f = std::get_if<ZUGFeRD::Fehler>(&erzeugt)) return f->description();
    auto& erg = std::get<Ergebnis>(erzeugt);
    SystemFehler fehler;
    // The source stays untouched until schreibeZiel moves the finished file into place.
    if (!schreibeZiel(p, ziel, erg.pdf, fehler)) return nichtGesichert(ziel);
    return Umwandlung{ziel, std::move(erg.hinweise)};
}

// ---- reading the source PDF with diagnostics --------------------------------

std::string zeigeZeichen(char32_t c) {
    // Control characters, DEL, no-break space, U+2000 to U+200F and the byte order mark are
    // invisible in a message, so they appear as code points; a no-break space is shown as
    // "[U+00A0]".
    const bool unsichtbar = c <= 0x1F || c == 0x7F || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || c == 0xFEFF;
    std::string s;
    if (!unsichtbar) {
        haengeUtf8An(s, c);
        return s;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    s = "[U+";
    // Four hex digits suffice, because every invisible code point listed above is at most U+FEFF.
    for (int schiebe = 12; schiebe >= 0; schiebe -= 4) s += hex[(c >> schiebe) & 0xF];
    s += ']';
    return s;
}

std::string zitiere(std::string_view text) {
    std::string s;
    std::size_t pos = 0;
    while (pos < text.size()) s += zeigeZeichen(naechstesZeichen(text, pos));
    return s;
}

namespace {

// The parent folder of a Windows path as text; empty when it has none. The
// root of a drive keeps its separator ("C:\x" lies in "C:\").
std::string elternOrdner(std::string_view pfad) {
    const auto schnitt = pfad.find_last_of("\\/");
    if (schnitt == std::string_view::npos) {
        // "C:x" gives "C:", and a bare "x" gives an empty text.
        if (pfad.size() >= 2 && istAsciiBuchstabe(pfad[0]) && pfad[1] == ':') return std::string(pfad.substr(0, 2));
        return {};
    }
    // "\x" gives "\" and "C:\x" gives "C:\", while "C:\a\b" gives "C:\a" without a trailing
    // separator.
    if (schnitt == 0 || (schnitt == 2 && pfad[1] == ':')) return std::string(pfad.substr(0, schnitt + 1));
    return std::string(pfad.substr(0, schnitt));
}

std::string verbinde(const std::string& ordner, const std::string& name) {
    // After a separator or a drive colon the name is appended directly: "C:" with "R.pdf" gives
    // "C:R.pdf", relative to the drive.
    if (!ordner.empty() && (ordner.back() == '\\' || ordner.back() == '/' || ordner.back() == ':'))
        return ordner + name;
    return ordner + "\\" + name;
}

bool endetMit(std::string_view s, std::string_view ende) {
    return s.size() >= ende.size() && s.substr(s.size() - ende.size()) == ende;
}

}  // namespace

std::variant<Bytes, PluginDatei::Fehler> PluginDatei::lies(Plattform& p, const std::string& pfad) {
    using F = PluginDatei::Fehler;
    auto nicht = [&](const std::string& x) { return F{"Die Datei " + zitiere(pfad) + " konnte nicht gefunden werden." + x}; };

    // A path that dateiInfo answers for is read. A folder, an access or read error and an empty
    // file each get their own message.
    if (const auto info = p.dateiInfo(pfad)) {
        if (info->istOrdner) return nicht(" Das ist ein Ordner.");
        // Room behind the file for the hybrid's new objects: the writer then
        // works in this one buffer.
        Bytes inhalt;
        // The reserve covers the size dateiInfo reported plus the room for the hybrid's parts;
        // liesDatei keeps that capacity.
        reserviereGross(inhalt, static_cast<std::size_t>(info->groesse) +
                                    MVPdfA3::platzHinterPdf(static_cast<std::size_t>(info->groesse)));
        SystemFehler fehler;
        if (!p.liesDatei(pfad, inhalt, fehler)) {
            if (fehler.zugriffVerweigert)
                return F{"Kein Zugriff auf das PDF: " + pfad +
                         " – Rechte des Ordners prüfen (oder die Datei ist noch in einem anderen Programm geöffnet)."};
            // The system's message and error number are shown after the path.
            return F{"PDF nicht lesbar: " + pfad + " (" + fehler.beschreibung + " (os error " +
                     ganzzahlText(fehler.nummer) + "))"};
        }
        if (inhalt.empty()) return F{"PDF ist leer: " + pfad};
        return inhalt;
    }

    // A path without a folder is looked up in ".". A named parent folder that does not exist ends
    // the diagnosis with that finding.
    std::string ordner = elternOrdner(pfad);
    if (ordner.empty()) {
        ordner = ".";
    } else if (!p.dateiInfo(ordner)) {
        return nicht(" Den Ordner " + ordner + " gibt es nicht.");
    }
    // The name is taken from the path before the folder listing, for the two checks that follow.
    const std::string name = letzteKomponente(pfad);
    // Only a name that already ends in ".pdf" can have its ending doubled; for
    // "R-17" beside "R-17.pdf" the similar-names answer below is the true one.
    if (endetMit(inKleinbuchstaben(name), ".pdf") && p.dateiInfo(pfad + ".pdf"))
        return nicht(" Im Ordner liegt „" + name + ".pdf“ (Endung doppelt, im Explorer ausgeblendet).");

    std::vector<std::string> eintraege;
    // A folder that exists but cannot be listed is reported as a question of folder rights.
    if (!p.listeOrdner(ordner, eintraege)) return F{"Kein Zugriff auf das PDF: " + pfad + " – Rechte des Ordners prüfen."};
    return nicht(ordnerBefund(p, ordner, std::move(eintraege), name, &verbinde));
}

std::string ordnerBefund(Plattform& p, const std::string& ordner, std::vector<std::string> eintraege,
                         std::string_view name, std::string (*verbinde)(const std::string&, const std::string&)) {
    // Names the system gives that are not valid UTF-8 are repaired once, so the checks and quotes
    // below work on valid text.
    for (auto& e : eintraege) e = utf8Ersetzt(e);

    // Similar names: the file name without its last extension, as a part of an entry's name.
    const std::string dateiname = utf8Ersetzt(name);
    // The stem drops only the last extension, in lower case and trimmed: "Rechnung 17.PDF" gives
    // "rechnung 17", which matches "Rechnung 17 (2).pdf". A name like ".pdf" gives an empty stem,
    // and the similar-names check is skipped.
    const auto punkt = dateiname.rfind('.');
    const std::string stamm =
        std::string(ohneWeissraum(inKleinbuchstaben(punkt == std::string::npos ? dateiname : dateiname.substr(0, punkt))));
    if (!stamm.empty()) {
        std::vector<std::string> aehnlich;
        for (const auto& e : eintraege)
            if (inKleinbuchstaben(e).find(stamm) != std::string::npos) aehnlich.push_back(e);
        if (!aehnlich.empty()) {
            // Sorted by bytes, and at most three names are quoted.
            std::sort(aehnlich.begin(), aehnlich.end());
            std::string liste;
            for (std::size_t i = 0; i < aehnlich.size() && i < 3; ++i) {
                if (i) liste += ", ";
                liste += "„" + zitiere(aehnlich[i]) + "“";
            }
            return " Im Ordner liegt ähnlich: " + liste + ".";
        }
    }

    // The newest PDF: readable information beats unreadable, later beats earlier,
    // and on equal standing the entry listed later wins.
    const std::string* neuestes = nullptr;
    bool neuestesLesbar = false;
    std::int64_t neuesteZeit = 0;
    for (const auto& e : eintraege) {
        // Only names that end in ".pdf" in any case take part; each is looked up through the
        // verbinde that was passed in.
        if (!endetMit(inKleinbuchstaben(e), ".pdf")) continue;
        const auto info = p.dateiInfo(verbinde(ordner, e));
        const bool lesbar = info.has_value();
        const std::int64_t zeit = lesbar ? info->geaendert : 0;
        // A readable entry replaces an unreadable one. Among entries of equal standing the later
        // one wins, for readable ones only when its time is not smaller. With a.pdf readable at 5,
        // b.pdf unreadable and c.pdf readable at 5, c.pdf is named.
        if (!neuestes || (lesbar && !neuestesLesbar) ||
            (lesbar == neuestesLesbar && (!lesbar || zeit >= neuesteZeit))) {
            neuestes = &e;
            neuestesLesbar = lesbar;
            neuesteZeit = zeit;
        }
    }
    if (neuestes) return " Das neueste PDF im Ordner ist „" + zitiere(*neuestes) + "“.";
    return " Im Ordner liegt kein PDF.";
}

}  // namespace velk

// ---- entry point -----------------------------------------------------------

extern "C" VELK_PLUGIN_EXPORT void FMExternCallProc(FMAufrufSatz* satz) {
    // A null record gets no answer at all.
    if (!satz) return;
    // A fault here must never reach the host: the message just ends quietly.
    try {
        switch (satz->meldung) {
            case FM_MELDUNG_INITIALISIEREN:
                velk::registriere();
                // The init answer goes into ergebnis itself, after the functions are registered.
                satz->ergebnis = velk::schnittstellenVersion;
                break;
            case FM_MELDUNG_BEENDEN:
                velk::abmelden();
                break;
            case FM_MELDUNG_TEXT_HOLEN:
                switch (satz->parameter1) {
                    case FM_TEXT_NAME: velk::kopiereInPuffer(satz, "velk"); break;
                    case FM_TEXT_BESCHREIBUNG: velk::kopiereInPuffer(satz, velk::beschreibungsText()); break;
                    // The options text is handed over as it is written here.
                    case FM_TEXT_OPTIONEN: velk::kopiereInPuffer(satz, "KWBX1nnYnnn"); break;
                    default: break;
                }
                break;
            default:
                break;
        }
    } catch (...) {
    }
}
