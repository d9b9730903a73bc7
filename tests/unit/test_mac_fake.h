// A scripted macOS platform for tests: files and folders by POSIX path, file
// status errors, read errors, a fixed startup volume, home folders, user
// defaults, preferred languages, a log, a temporary folder, a number
// formatter that records what it was made for, and the system's sRGB profile.
#pragma once

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mac_pfade.h"
#include "mac_plattform.h"

// A scripted MacPlattform whose public fields are its whole state: tests fill them before calling
// the code under test and read them afterwards. Files live in dateien by full path and folders
// only in ordner, and dateiInfo, statusFehler and listeOrdner all answer from these same
// containers, so a scripted path must be entered consistently in each. The error containers
// (statusfehler, lesefehler, schreibFehler, unlesbareOrdner) override the normal lookup for their
// paths. Writes and moves change dateien in place, setzeVorgabe counts its calls, and zahlformat
// records each formatter it makes.
class MacTestPlattform : public velk::mac::MacPlattform {
public:
    std::map<std::string, velk::Bytes> dateien;
    std::map<std::string, std::int64_t> zeiten;
    // The root and the current folder exist from the start, so bare names resolve in "." unless a
    // test erases it.
    std::set<std::string> ordner{"/", "."};
    std::map<std::string, int> lesefehler;   // path -> errno of the read
    std::map<std::string, int> statusfehler; // path -> errno of the file status (the path then "does not exist")
    std::set<std::string> unlesbareOrdner;   // listing fails
    // A path here, or the folder that directly holds it, makes schreibeDatei fail with EACCES.
    std::set<std::string> schreibFehler;
    std::optional<std::string> startvolume = "Macintosh HD";
    std::optional<std::string> heim = "/Users/muster";
    // Only user names listed here resolve in heimordner; any other named user gets no home folder.
    std::map<std::string, std::string> heime{{"anna", "/Users/anna"}};
    std::map<std::string, std::string> vorgaben;
    // Counts every setzeVorgabe call, including one that writes the value already stored.
    int vorgabenGeschrieben = 0;
    std::vector<std::string> sprachen{"de-DE"};
    std::vector<std::string> protokoll;
    std::string temp = "/private/var/folders/xy/T/";
    std::string locale = "de_DE";
    std::vector<std::string> formatErzeugt;  // "locale min max" per formatter made
    std::uint32_t pid = 4711;
    std::optional<velk::Bytes> profil;  // none: the system supplies no sRGB profile

    // Status errors win first, then folders, then files. A folder reports time and size 0; a file
    // reports its time from zeiten, or 0 when none is set, and its byte count. A path in both
    // ordner and dateien reports as a folder.
    std::optional<velk::DateiInfo> dateiInfo(const std::string& p) override {
        if (statusfehler.count(p)) return std::nullopt;
        if (ordner.count(p)) return velk::DateiInfo{true, 0, 0};
        auto it = dateien.find(p);
        if (it == dateien.end()) return std::nullopt;
        return velk::DateiInfo{false, zeiten.count(p) ? zeiten[p] : 0, it->second.size()};
    }
    bool liesDatei(const std::string& p, velk::Bytes& inhalt, velk::SystemFehler& f) override {
        if (auto e = lesefehler.find(p); e != lesefehler.end()) {
            // Only EACCES and EPERM are flagged as permission errors. The message is "Fehler "
            // followed by the errno number, which the diagnostics tests expect to see quoted.
            f = {e->second, e->second == EACCES || e->second == EPERM, "Fehler " + std::to_string(e->second)};
            return false;
        }
        auto it = dateien.find(p);
        if (it == dateien.end()) {
            // A path that is only a folder also ends here, since folders have no entry in dateien.
            f = {ENOENT, false, "No such file or directory"};
            return false;
        }
        inhalt = it->second;
        return true;
    }
    bool schreibeDatei(const std::string& p, velk::BytesView d, velk::SystemFehler& f) override {
        // Blocking a folder blocks files directly in it, but not files in its subfolders.
        if (schreibFehler.count(p) || schreibFehler.count(velk::mac::ordnerVon(p))) {
            f = {EACCES, true, "Permission denied"};
            return false;
        }
        // Replaces any earlier content; the target folder need not be listed in ordner.
        dateien[p] = velk::Bytes(d.begin(), d.end());
        return true;
    }
    bool verschiebe(const std::string& von, const std::string& nach, velk::SystemFehler& f) override {
        if (!dateien.count(von)) {
            f = {ENOENT, false, "No such file or directory"};
            return false;
        }
        // Overwrites any file already at nach. Times in zeiten stay with the old path.
        dateien[nach] = dateien[von];
        dateien.erase(von);
        return true;
    }
    // Removes files only; folders in ordner are untouched. Reports whether anything was removed.
    bool loesche(const std::string& p) override { return dateien.erase(p) > 0; }
    bool listeOrdner(const std::string& p, std::vector<std::string>& namen) override {
        if (!ordner.count(p) || unlesbareOrdner.count(p)) return false;
        namen.clear();
        // The prefix makes the folder end in a slash: "." lists bare names with no slash, "/"
        // stays as it is, "/R" becomes "/R/". Only entries in dateien are listed, and any path
        // with a further slash is skipped. For example, "/R" with "/R/a.pdf" and "/R/x/b.pdf"
        // yields just "a.pdf".
        const std::string praefix = p == "." ? "" : (p.back() == '/' ? p : p + "/");
        for (auto& [pfad, inhalt] : dateien)
            if (pfad.rfind(praefix, 0) == 0 && pfad.find('/', praefix.size()) == std::string::npos)
                namen.push_back(pfad.substr(praefix.size()));
        return true;
    }
    std::uint32_t prozessId() override { return pid; }
    // Returns one fixed instant, so output that depends on the time is repeatable.
    velk::Uhrzeit jetzt() override { return {1765000000, 3600}; }
    bool zufall(std::span<std::uint8_t> ziel) override {
        // Every requested byte is 7, so values drawn from randomness repeat from run to run.
        for (auto& b : ziel) b = 7;
        return true;
    }

    int statusFehler(const std::string& p) override {
        if (auto e = statusfehler.find(p); e != statusfehler.end()) return e->second;
        // Without a scripted error, the status is 0 for anything dateiInfo knows and ENOENT
        // otherwise.
        return dateiInfo(p) ? 0 : ENOENT;
    }
    std::optional<std::string> startvolumeName() override { return startvolume; }
    std::optional<std::string> heimordner(const std::optional<std::string>& benutzer) override {
        // No user name means the current user, whose home folder a test may reset to none.
        if (!benutzer) return heim;
        auto it = heime.find(*benutzer);
        if (it == heime.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> vorgabe(const std::string& k) override {
        auto it = vorgaben.find(k);
        if (it == vorgaben.end()) return std::nullopt;
        return it->second;
    }
    void setzeVorgabe(const std::string& k, const std::string& w) override {
        vorgaben[k] = w;
        ++vorgabenGeschrieben;
    }
    std::vector<std::string> bevorzugteSprachen() override { return sprachen; }
    void protokolliere(const std::string& zeile) override { protokoll.push_back(zeile); }
    std::string temporaererOrdner() override { return temp; }
    // No bundle resource is ever found.
    std::optional<std::string> bundleRessource(const std::string&) override { return std::nullopt; }
    std::string aktuelleLocale() override { return locale; }
    std::optional<velk::Bytes> srgbProfil() override { return profil; }

    // Formats with a point and the maximum digits; parses nothing, like a
    // formatter that refuses every text.
    struct Format : velk::mac::Zahlformat {
        std::string locale;
        int max = 0;
        std::optional<std::string> formatiere(double z) override {
            char puffer[64];
            // Uses max for the digits and ignores min. For example, locale "de_DE", max 2 and
            // 3.14159 give "de_DE:3.14".
            std::snprintf(puffer, sizeof puffer, "%.*f", max, z);
            return locale + ":" + puffer;
        }
        std::optional<double> lies(std::string_view) override { return std::nullopt; }
    };
    std::unique_ptr<velk::mac::Zahlformat> zahlformat(const std::string& l, int min, int max) override {
        // One entry per call, for example "de_DE 0 2" for locale de_DE with 0 to 2 digits.
        formatErzeugt.push_back(l + " " + std::to_string(min) + " " + std::to_string(max));
        auto f = std::make_unique<Format>();
        f->locale = l;
        f->max = max;
        return f;
    }
};
