/*
 * Keeps the message texts per language for the macOS layer. installiereTexte writes the built-in
 * JSON table to a per-process file in the temporary folder and remembers its path; ladeTextTabelle
 * parses that file, or a bundle resource when nothing was installed, once and caches it;
 * textFuerId looks an id up in the wanted language, then in German. The language comes from a
 * stored default, else from the preferred system languages. The lock is recursive because
 * installiereTexte calls setzeTextSprache while holding it.
 */
#include "mac_texte.h"

#include "json.h"
#include "texte.h"

namespace velk::mac {

const std::string_view eingebauteTexte =
#include "eingebaute_texte.inc"
    ;

const char* sprachCode(Sprache s) {
    switch (s) {
        case Sprache::en: return "en";
        case Sprache::fr: return "fr";
        case Sprache::de: break;
    }
    return "de";
}

// The root must be an object of languages, each an object mapping keys to texts; one other value
// anywhere rejects the table, e.g. {"en":{"12":5}} gives none.
std::optional<TextTabelle> textTabelleAusJson(std::string_view json) {
    const auto wurzel = liesJson(json);
    if (!wurzel || wurzel->art() != JsonWert::Art::objekt) return std::nullopt;
    TextTabelle t;
    for (const auto& sprache : wurzel->objekt()) {
        if (sprache.wert.art() != JsonWert::Art::objekt) return std::nullopt;
        auto& texte = t[sprache.schluessel];
        for (const auto& eintrag : sprache.wert.objekt()) {
            if (eintrag.wert.art() != JsonWert::Art::text) return std::nullopt;
            texte[eintrag.schluessel] = eintrag.wert.text();
        }
    }
    return t;
}

Sprache Texttabelle::systemSprache() {
    const auto sprachen = p_.bevorzugteSprachen();
    // Only the first preferred language counts, matched by prefix ignoring case: "en-GB" gives en,
    // "fr-CA" fr, anything else or an empty list de.
    const std::string erste = sprachen.empty() ? std::string("de") : sprachen.front();
    if (beginntOhneGrossKlein(erste, "en")) return Sprache::en;
    if (beginntOhneGrossKlein(erste, "fr")) return Sprache::fr;
    return Sprache::de;
}

// Callers hold sperre_. The stored default is read once; a value other than "de", "en" or "fr"
// falls back to the system language, and the choice is cached.
Sprache Texttabelle::spracheUnverriegelt() {
    if (!sprache_) {
        const auto gespeichert = p_.vorgabe(sprachSchluessel);
        if (gespeichert && *gespeichert == "de") sprache_ = Sprache::de;
        else if (gespeichert && *gespeichert == "en") sprache_ = Sprache::en;
        else if (gespeichert && *gespeichert == "fr") sprache_ = Sprache::fr;
        else sprache_ = systemSprache();
    }
    return *sprache_;
}

Sprache Texttabelle::textSprache() {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    return spracheUnverriegelt();
}

void Texttabelle::setzeTextSprache(Sprache s) {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    if (spracheUnverriegelt() == s) return;
    sprache_ = s;
    p_.setzeVorgabe(sprachSchluessel, sprachCode(s));
}

void Texttabelle::installiereTexte() {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    if (installiert_) return;
    // Set before the write, so a failed write is not tried again on a later call.
    installiert_ = true;
    std::string ordner = p_.temporaererOrdner();
    if (!ordner.empty() && ordner.back() != '/') ordner += '/';
    const std::string pfad = ordner + "zugferd-texte-" + ganzzahlText(p_.prozessId()) + ".json";
    SystemFehler fehler;
    // A table that cannot be written shows up when it is read: the load fails and says so once.
    (void)p_.schreibeDatei(pfad, BytesView(reinterpret_cast<const std::uint8_t*>(eingebauteTexte.data()),
                                           eingebauteTexte.size()),
                           fehler);
    texteURL_ = pfad;
    // Installing makes German the language and stores "de" unless German was already in effect.
    setzeTextSprache(Sprache::de);
}

std::optional<std::string> Texttabelle::texteURL() {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    return texteURL_;
}

// Runs under textFuerId's lock. The first call decides for good: an unreadable or malformed table
// leaves an empty one cached, the warning is logged once, and every lookup then gives "#id".
const TextTabelle& Texttabelle::ladeTextTabelle() {
    if (tabelle_) return *tabelle_;
    std::optional<TextTabelle> geladen;
    const auto pfad = texteURL_ ? texteURL_ : p_.bundleRessource("Lokalisierung.json");
    Bytes inhalt;
    SystemFehler fehler;
    if (pfad && p_.liesDatei(*pfad, inhalt, fehler)) geladen = textTabelleAusJson(alsText(inhalt));
    if (!geladen) {
        p_.protokolliere(ladeWarnung);
        geladen.emplace();
    }
    tabelle_ = std::move(geladen);
    return *tabelle_;
}

std::string Texttabelle::textFuerId(int id, Sprache s) {
    std::lock_guard<std::recursive_mutex> halten(sperre_);
    const TextTabelle& t = ladeTextTabelle();
    const std::string schluessel = ganzzahlText(id);
    for (const char* code : {sprachCode(s), "de"}) {
        const auto sprache = t.find(code);
        if (sprache == t.end()) continue;
        const auto text = sprache->second.find(schluessel);
        if (text != sprache->second.end()) return text->second;
    }
    // Example: id 42 found in neither language gives "#42".
    return "#" + schluessel;
}

}  // namespace velk::mac
