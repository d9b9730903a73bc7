// The plug-in frame: the entry point with its function table, the host
// adapter through which every parameter and result passes, and the
// operations layer that turns the invoice work into answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bytes.h"
#include "host.h"
#include "plattform.h"
#include "zugferd.h"

namespace velk {

inline constexpr const char* pluginVersion = "0.9.6";

// ---- function table --------------------------------------------------------

struct FunktionsEintrag {
    const char* name;
    const char* prototyp;
    const char* beschreibung;
    std::int16_t id;
    std::uint16_t minParameter;
    std::uint16_t maxParameter;  // 65535: no upper limit
};

extern const FunktionsEintrag funktionsTabelle[13];

// The macOS library (VELK_MACOS) carries the host's macOS-compatibility bit.
#if defined(__APPLE__) || defined(VELK_MACOS)
inline constexpr std::uint32_t registrierungsFlags = 0xff0b;
#else
inline constexpr std::uint32_t registrierungsFlags = 0xff0d;
#endif
inline constexpr std::uintptr_t schnittstellenVersion = 74;

// The German answer to the host's description request.
std::string beschreibungsText();

// ---- host adapter ----------------------------------------------------------

// A host reading answers a value, none (the host answered, but there is
// nothing), or a host error (no object where one was due, or an exception).
template <class T>
struct Dreiweg {
    enum Art { WERT, KEINS, HOSTFEHLER } art = KEINS;
    T wert{};

    static Dreiweg mit(T w) { return {WERT, std::move(w)}; }
    static Dreiweg keins() { return {KEINS, T{}}; }
    static Dreiweg hostfehler() { return {HOSTFEHLER, T{}}; }
};

// A four-character stream type such as "FILE", "ZLIB" or "PDF ".
using Stromtyp = std::string_view;

class FMAufruf {
public:
    virtual ~FMAufruf() = default;
    virtual std::optional<std::uint32_t> anzahlParameter() = 0;  // none: host error
    virtual std::optional<std::string> parameterText(std::uint32_t index) = 0;
    virtual Dreiweg<int> istContainer(std::uint32_t index) = 0;  // value 0 or 1
    virtual Dreiweg<Bytes> containerDaten(std::uint32_t index, bool direkt, Stromtyp typ) = 0;
    virtual Dreiweg<std::string> containerName(std::uint32_t index, bool direkt) = 0;
    // Both answer whether the host took the result.
    virtual bool setzeErgebnisText(std::string_view utf8) = 0;
    virtual bool setzeErgebnisContainer(std::string_view dateiname, BytesView daten) = 0;
    // The same for a text the caller no longer needs: an adapter may free it
    // as soon as the host holds its own form, before the host copies that
    // into the result, so a large answer does not exist three times at once.
    virtual bool gibErgebnisText(std::string utf8) { return setzeErgebnisText(utf8); }
};

// The adapter over the host's parameter vector and result object of one call.
class HostAufruf final : public FMAufruf {
public:
    HostAufruf(const FMDataVect* parameter, FMData* ergebnis) : parameter_(parameter), ergebnis_(ergebnis) {}
    std::optional<std::uint32_t> anzahlParameter() override;
    std::optional<std::string> parameterText(std::uint32_t index) override;
    Dreiweg<int> istContainer(std::uint32_t index) override;
    Dreiweg<Bytes> containerDaten(std::uint32_t index, bool direkt, Stromtyp typ) override;
    Dreiweg<std::string> containerName(std::uint32_t index, bool direkt) override;
    bool setzeErgebnisText(std::string_view utf8) override;
    bool setzeErgebnisContainer(std::string_view dateiname, BytesView daten) override;
    bool gibErgebnisText(std::string utf8) override;

private:
    bool setzeErgebnis(const FMText* text);

    const FMDataVect* parameter_;
    FMData* ergebnis_;
};

// A host text object owned by the plug-in; deleted with the owner.
class HostText {
public:
    HostText() = default;
    explicit HostText(FMText* t) : t_(t) {}
    HostText(HostText&& o) noexcept : t_(o.t_) { o.t_ = nullptr; }
    HostText& operator=(HostText&& o) noexcept;
    ~HostText();
    FMText* get() const { return t_; }
    explicit operator bool() const { return t_ != nullptr; }

private:
    FMText* t_ = nullptr;
};

// A host text made from UTF-8 bytes (up to the first NUL); empty on failure.
HostText fmTextAusUtf8(std::string_view bytes);
// The UTF-8 bytes of a host text; none on failure.
std::optional<std::string> utf8AusFMText(const FMText* text);

// The file a container parameter carries: "FILE", else "ZLIB" decompressed,
// else "PDF ".
Dreiweg<Bytes> containerDatei(FMAufruf& aufruf, std::uint32_t index, bool direkt);
// The container's file name without its folder; none from the host is an empty name.
Dreiweg<std::string> containerDateiname(FMAufruf& aufruf, std::uint32_t index, bool direkt);

// ---- operations and answers -----------------------------------------------

struct Antwort {
    std::variant<std::string, Bytes> ergebnis;
    int code = 0;  // 0 success, 1 failure ("FEHLER:"), 2 no e-invoice ("KEINE:")
    std::string meldung;

    const std::string& text() const;
};

std::string meldungAusHinweisen(const std::vector<std::string>& hinweise);
Antwort antwortAusLeseErgebnis(const LeseErgebnis& e);

Antwort zf_pdf(std::string_view json, Bytes pdf);
Antwort zf_xml(std::string_view json);
Antwort zf_datei(const std::string& pdfPfad, std::string_view json, const std::optional<std::string>& zielPfad);
Antwort xrechnungText(std::string_view json, const std::optional<std::string>& zielPfad);
Antwort zf_lies(BytesView datei);
Antwort zf_original(BytesView datei);
Antwort zf_lies_datei(const std::string& pfad);
Antwort zf_original_datei(const std::string& pfad);

// ---- Windows host paths and safe writing -----------------------------------

std::string entfernePraefix(std::string_view text);
std::string windowsPfad(std::string_view text);
std::optional<std::string> dateiAusText(Plattform& p, std::string_view text);
// The last component of a Windows path ("" when it has none).
std::string letzteKomponente(std::string_view pfad);
bool schreibeAtomar(Plattform& p, const std::string& pfad, BytesView daten, SystemFehler& fehler);
// The steps both path forms share: the name of the temporary file beside the
// target, and writing it and moving it over the target, where a failed write
// leaves no temporary file behind.
std::string tempName(Plattform& p, std::string_view name);
bool schreibeUeberTemp(Plattform& p, const std::string& temp, const std::string& pfad, BytesView daten,
                       SystemFehler& fehler);

// The file-to-file creation behind velk_ZUGFeRD_Datei: the written path and
// the hints, or the reason.
struct Umwandlung {
    std::string pfad;
    std::vector<std::string> hinweise;
};
std::variant<Umwandlung, std::string> umwandeln(Plattform& p, std::string_view pdfPfad, std::string_view json,
                                                const std::optional<std::string>& zielPfad);

// ---- reading the source PDF with diagnostics --------------------------------

// Invisible characters as "[U+XXXX]", so a stray blank or line break in a host
// field shows in a file-name message.
std::string zeigeZeichen(char32_t c);
std::string zitiere(std::string_view text);

namespace PluginDatei {

struct Fehler {
    std::string grund;
};

// The bytes of the PDF at a Windows path (never empty), or why it cannot be read.
std::variant<Bytes, Fehler> lies(Plattform& p, const std::string& pfad);

}  // namespace PluginDatei

// What the listing of a folder tells about a file missing in it: similar
// names, else the newest PDF, else that there is none. The text follows the
// "konnte nicht gefunden werden." sentence; verbinde makes an entry's path.
std::string ordnerBefund(Plattform& p, const std::string& ordner, std::vector<std::string> eintraege,
                         std::string_view name, std::string (*verbinde)(const std::string&, const std::string&));

}  // namespace velk
