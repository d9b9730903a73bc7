// The services the macOS library takes from the system on top of the file
// access of the shared platform layer: volume names, home folders, the user
// defaults, the preferred languages, the system log, the temporary folder,
// the number formatter with the user's locale, and the system's sRGB profile.
// Everything that decides takes a MacPlattform&, so tests can fix each of
// these answers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "plattform.h"

namespace velk::mac {

// One number formatter of the system: decimal style, grouping on, a locale
// and its fraction digits fixed when it is made.
class Zahlformat {
public:
    virtual ~Zahlformat() = default;
    // None when the formatter produces no text.
    virtual std::optional<std::string> formatiere(double zahl) = 0;
    // Strict: the whole text must be one number in this locale's form.
    virtual std::optional<double> lies(std::string_view text) = 0;
};

class MacPlattform : public Plattform {
public:
    // The error number of the file status of a path; 0 when it can be read.
    virtual int statusFehler(const std::string& pfad) = 0;
    // The volume name of "/" as the file system reports it.
    virtual std::optional<std::string> startvolumeName() = 0;
    // The home folder of the current user (no name) or of the named user.
    virtual std::optional<std::string> heimordner(const std::optional<std::string>& benutzer) = 0;

    virtual std::optional<std::string> vorgabe(const std::string& schluessel) = 0;
    virtual void setzeVorgabe(const std::string& schluessel, const std::string& wert) = 0;
    virtual std::vector<std::string> bevorzugteSprachen() = 0;
    virtual void protokolliere(const std::string& zeile) = 0;
    // The process's temporary folder; it may or may not end with "/".
    virtual std::string temporaererOrdner() = 0;
    // The path of a resource file in the plug-in's bundle.
    virtual std::optional<std::string> bundleRessource(const std::string& name) = 0;

    // The identifier of the user's current locale, e.g. "de_DE".
    virtual std::string aktuelleLocale() = 0;
    virtual std::unique_ptr<Zahlformat> zahlformat(const std::string& locale, int minNachkomma, int maxNachkomma) = 0;

    // The operating system's own sRGB ICC profile, which the hybrids embed as
    // their output intent; none when the system cannot supply one.
    virtual std::optional<Bytes> srgbProfil() = 0;
};

// The real system of the macOS library.
MacPlattform& macSystemPlattform();

}  // namespace velk::mac

namespace velk::mac {
// The system's services with the user defaults kept in their own domain.
std::unique_ptr<MacPlattform> foundationPlattformMitDomaene(const std::string& domaene);
}  // namespace velk::mac
