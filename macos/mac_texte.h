// The message-text table of the macOS library: German, English and French
// texts by message id, compiled in, written once per process to the
// temporary folder and read back from there. The user always sees the German
// texts; the language setting lives in the user defaults under "mv_sprache".
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "mac_plattform.h"

namespace velk::mac {

extern const std::string_view eingebauteTexte;

enum class Sprache { de = 0, en = 1, fr = 2 };
const char* sprachCode(Sprache s);

inline constexpr const char* sprachSchluessel = "mv_sprache";
inline constexpr const char* ladeWarnung = "⚠️ Lokalisierung.json nicht ladbar – Texte bleiben leer/deutsch";

// language code -> message id as decimal text -> text
using TextTabelle = std::map<std::string, std::map<std::string, std::string>>;

// The table with its process-wide state; the library keeps one (macTexte),
// tests make their own over a scripted platform.
class Texttabelle {
public:
    explicit Texttabelle(MacPlattform& p) : p_(p) {}

    // The bootstrap, once: writes the table file and turns the language to German.
    void installiereTexte();
    Sprache textSprache();
    // Stores the code in the user defaults when the language changes.
    void setzeTextSprache(Sprache s);
    Sprache systemSprache();
    std::string textFuerId(int id, Sprache s);
    std::string textFuerId(int id) { return textFuerId(id, textSprache()); }
    // Where the table was written; none before the bootstrap.
    std::optional<std::string> texteURL();

private:
    Sprache spracheUnverriegelt();
    const TextTabelle& ladeTextTabelle();

    MacPlattform& p_;
    std::recursive_mutex sperre_;
    std::optional<Sprache> sprache_;
    bool installiert_ = false;
    std::optional<std::string> texteURL_;
    std::optional<TextTabelle> tabelle_;
};

// Reads a table of the shape language -> id -> text; none for anything else.
std::optional<TextTabelle> textTabelleAusJson(std::string_view json);

// The library's own table over the system's services.
Texttabelle& macTexte();

}  // namespace velk::mac
