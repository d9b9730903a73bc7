// velk-host: loads the plug-in like the host does and calls one of its
// functions from the command line. See README.md for the usage.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "laden.h"
#include "stellvertreter.h"
#include "unicode.h"

namespace {

// Printed on stdout for --help and on stderr when no function is given.
const char* const HILFE =
    "Aufruf: velk-host [--plugin LIB] [--out DATEI] [--meldung] [--fehler [NAME:]N:ART] FUNKTION [PARAMETER ...]\n"
    "        velk-host [--plugin LIB] --info\n"
    "FUNKTION: ein Funktionsname (z. B. velk_Version) oder #ID (z. B. #99)\n"
    "PARAMETER: WERT oder text:WERT (Text), @PFAD (Text mit dem Inhalt der Datei),\n"
    "           raw:PFAD (Text, dessen Bytes unverändert ankommen), container:PFAD (Container mit\n"
    "           FILE-Strom und Dateiname), zlib:PFAD bzw. pdfstream:PFAD (Container nur mit ZLIB-\n"
    "           bzw. \"PDF \"-Strom, Inhalt unverändert)\n";

#if defined(_WIN32)
// The UTF-8 path and mode are turned into UTF-16 for _wfopen; elsewhere fopen gets the UTF-8 bytes
// unchanged.
FILE* oeffne(const std::string& pfad, const char* modus) {
    const std::u16string p = velk::utf16AusUtf8(pfad);
    const std::u16string m = velk::utf16AusUtf8(modus);
    return _wfopen(reinterpret_cast<const wchar_t*>(p.c_str()), reinterpret_cast<const wchar_t*>(m.c_str()));
}
#else
FILE* oeffne(const std::string& pfad, const char* modus) { return std::fopen(pfad.c_str(), modus); }
#endif

// Reads the whole file in 64 KiB chunks. It gives nullopt if the file cannot be opened or a read
// fails; an empty file gives an empty string.
std::optional<std::string> liesDatei(const std::string& pfad) {
    FILE* f = oeffne(pfad, "rb");
    if (!f) return std::nullopt;
    std::string inhalt;
    char puffer[65536];
    size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) inhalt.append(puffer, n);
    // fread returns 0 both at end of file and on error, so ferror tells the two apart after the
    // loop.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return std::nullopt;
    return inhalt;
}

// The file's bytes straight into a new stream of the last container
// parameter: the host's copy is the only one, as in the real host.
bool liesInContainer(FMDataVect* v, const char typ[4], const std::string& pfad) {
    FILE* f = oeffne(pfad, "rb");
    if (!f) return false;
#if defined(_WIN32)
    struct _stat64 st {};
    // Only a regular file gives a st_size that can be used to size the stream in one step.
    const bool regulaer = _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st {};
    const bool regulaer = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
#endif
    if (!regulaer) {
        // A pipe or device has no length to size the stream by.
        std::fclose(f);
        auto inhalt = liesDatei(pfad);
        if (!inhalt) return false;
        sh_containerStrom(v, typ, inhalt->data(), inhalt->size());
        return true;
    }
    const auto n = static_cast<size_t>(st.st_size);
    // The stream of n bytes is created in the last container, and the file is read straight into
    // the returned buffer.
    void* ziel = sh_containerStromPuffer(v, typ, n);
    // An empty file succeeds even without a buffer; otherwise the buffer must exist and all n
    // bytes must be read.
    const bool ok = n == 0 || (ziel && std::fread(ziel, 1, n, f) == n && !std::ferror(f));
    std::fclose(f);
    return ok;
}

// Existence is tested by opening for reading, so a file that cannot be read counts as absent.
bool existiert(const std::string& pfad) {
    FILE* f = oeffne(pfad, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// fwrite with the size writes embedded zero bytes too.
void schreibeAus(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
}

// Returns 1 so that callers can write return fehler(...) as the exit status.
int fehler(const std::string& text) {
    std::fprintf(stderr, "velk-host: %s\n", text.c_str());
    return 1;
}

// Keeps the part after the last slash or backslash: "a/b\\c.pdf" gives "c.pdf", and a path with
// neither separator is returned whole.
std::string nameVon(const std::string& pfad) {
    const auto schnitt = pfad.find_last_of("/\\");
    return schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
}

// rfind from position 0 can only match at the start, so this is a prefix test.
bool beginnt(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Adds one command-line parameter to the host's parameter vector.
std::optional<std::string> parameter(FMDataVect* v, const std::string& arg) {
    auto datei = [](const std::string& pfad) -> std::optional<std::string> { return liesDatei(pfad); };
    // The result is nullopt on success or an error message. An argument with no known prefix is
    // passed on as text unchanged, so "a:b" stays the text "a:b".
    if (beginnt(arg, "text:")) {
        sh_parameterText(v, arg.data() + 5, arg.size() - 5);
    } else if (beginnt(arg, "@")) {
        auto inhalt = datei(arg.substr(1));
        if (!inhalt) return "Datei nicht lesbar: " + arg.substr(1);
        sh_parameterText(v, inhalt->data(), inhalt->size());
    } else if (beginnt(arg, "raw:")) {
        auto inhalt = datei(arg.substr(4));
        if (!inhalt) return "Datei nicht lesbar: " + arg.substr(4);
        sh_parameterRoh(v, inhalt->data(), inhalt->size());
    } else if (beginnt(arg, "container:") || beginnt(arg, "zlib:") || beginnt(arg, "pdfstream:")) {
        // Only the first colon splits kind from path, so "zlib:C:\\x.bin" gives the path
        // "C:\\x.bin".
        const auto doppelpunkt = arg.find(':');
        const std::string art = arg.substr(0, doppelpunkt);
        const std::string pfad = arg.substr(doppelpunkt + 1);
        // The check comes before the container parameter is added to the vector.
        if (!existiert(pfad)) return "Datei nicht lesbar: " + pfad;
        if (art == "container") {
            const std::string name = nameVon(pfad);
            // Only container: gives the container a name; zlib: and pdfstream: containers get
            // none.
            sh_parameterContainer(v, name.data(), name.size());
        } else {
            sh_parameterContainer(v, nullptr, 0);
        }
        // Stream types are four characters, so "PDF " is padded with a space.
        const char* typ = art == "container" ? "FILE" : art == "zlib" ? "ZLIB" : "PDF ";
        if (!liesInContainer(v, typ, pfad)) return "Datei nicht lesbar: " + pfad;
    } else {
        sh_parameterText(v, arg.data(), arg.size());
    }
    return std::nullopt;
}

// Doubles backslashes and writes line feeds as \n, so the message fits on one output line and can
// be read back: a line feed followed by a backslash becomes "\\n\\\\".
std::string maskiert(const std::string& s) {
    std::string z;
    for (char c : s) {
        if (c == '\\') z += "\\\\";
        else if (c == '\n') z += "\\n";
        else z += c;
    }
    return z;
}

// One get-string request through the entry point.
std::string textHolen(const GeladenesPlugin& p, uint8_t id) {
    // 1024 zeroed UTF-16 units; the size is sent with the buffer, and the text is read up to the
    // first zero, or all 1024 units if there is none.
    std::vector<uint16_t> puffer(1024, 0);
    sendeMeldung(p, FM_MELDUNG_TEXT_HOLEN, id, static_cast<uint32_t>(puffer.size()),
                 reinterpret_cast<uintptr_t>(puffer.data()));
    std::u16string u;
    for (uint16_t c : puffer) {
        if (!c) break;
        u.push_back(static_cast<char16_t>(c));
    }
    return velk::utf8AusUtf16(u);
}

int16_t rufe(FMFunktion rueckruf, int16_t id, FMDataVect* v, FMData* ergebnis) {
    // Each call passes the host environment from sh_umgebung.
    return rueckruf(id, sh_umgebung(), v, ergebnis);
}

int hauptprogramm(std::vector<std::string> args) {
    std::string plugin, aus;
    bool meldung = false, info = false;
    std::string fehlerPlan;
    size_t i = 0;
    // Options are read up to the first argument that is not one; it becomes the function name and
    // every argument after it a parameter.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--plugin" && i + 1 < args.size()) plugin = args[++i];
        else if (a == "--out" && i + 1 < args.size()) aus = args[++i];
        else if (a == "--fehler" && i + 1 < args.size()) fehlerPlan = args[++i];
        else if (a == "--meldung") meldung = true;
        else if (a == "--info") info = true;
        else if (a == "--help" || a == "-h") {
            schreibeAus(HILFE);
            return 0;
        } else break;
    }
    // --info needs no function; without one the usage goes to stderr with status 1.
    if (!info && i >= args.size()) {
        std::fputs(HILFE, stderr);
        return 1;
    }
    if (plugin.empty()) plugin = pluginNebenan();
    GeladenesPlugin p = ladePlugin(plugin);
    if (!p) return fehler(p.fehler);

    // Initialisation is sent before anything else, and --info shows its return value.
    const uintptr_t version = sendeMeldung(p, FM_MELDUNG_INITIALISIEREN);
    int status = 0;
    if (info) {
        schreibeAus("initialisieren " + std::to_string(version) + "\n");
        // One tab-separated line per registration: id, name, minimum and maximum parameter count,
        // flags as four hex digits, prototype and description.
        for (int32_t k = 0; k < sh_registrierungen(); ++k) {
            ShRegistrierung r{};
            sh_registrierung(k, &r);
            char flags[16];
            std::snprintf(flags, sizeof flags, "0x%04x", static_cast<unsigned>(r.flags));
            schreibeAus(std::to_string(r.id) + "\t" + r.name + "\t" + std::to_string(r.minParameter) + "\t" +
                        std::to_string(r.maxParameter) + "\t" + flags + "\t" + r.prototyp + "\t" + r.beschreibung +
                        "\n");
        }
        for (uint8_t id : {uint8_t{128}, uint8_t{129}, uint8_t{131}})
            schreibeAus(std::to_string(id) + "\t" + textHolen(p, id) + "\n");
    } else {
        const std::string& funktion = args[i++];
        int16_t id = -1;
        if (beginnt(funktion, "#")) {
            try {
                // "#99" uses id 99 without looking at the registrations; a text stoi cannot parse
                // is reported instead of thrown on.
                id = static_cast<int16_t>(std::stoi(funktion.substr(1)));
            } catch (...) {
                return fehler("Ungültige Funktionsnummer: " + funktion);
            }
        } else {
            // With duplicate names the last matching registration wins; without a match id stays
            // -1.
            for (int32_t k = 0; k < sh_registrierungen(); ++k) {
                ShRegistrierung r{};
                sh_registrierung(k, &r);
                if (funktion == r.name) id = r.id;
            }
            if (id < 0) return fehler("Unbekannte Funktion: " + funktion);
        }
        // Every function shares the one callback; a raw id goes through it too.
        ShRegistrierung erste{};
        if (!sh_registrierung(0, &erste)) return fehler("Das Plugin hat keine Funktion registriert.");
        FMDataVect* v = sh_parameterNeu();
        // Parameters are added in order, and the first one that fails ends the program with its
        // message.
        for (; i < args.size(); ++i)
            if (auto f = parameter(v, args[i])) return fehler(*f);
        FMData* ergebnis = sh_ergebnisNeu();
        if (!fehlerPlan.empty()) {
            // [NAME:]N:ART — fail the N-th host call (of that name) in the given way.
            std::string name;
            std::string rest = fehlerPlan;
            // Splitting at the last two colons lets the name itself hold colons: "a:b:3:2" gives
            // name "a:b", N 3 and ART 2, while "3:2" has no name.
            const auto letzter = rest.rfind(':');
            const auto vorletzter = letzter == std::string::npos ? std::string::npos : rest.rfind(':', letzter - 1);
            if (vorletzter != std::string::npos) {
                name = rest.substr(0, vorletzter);
                rest = rest.substr(vorletzter + 1);
            }
            const auto teil = rest.find(':');
            if (teil == std::string::npos) return fehler("--fehler erwartet [NAME:]N:ART");
            // An empty name is passed as nullptr.
            sh_fehlerPlanen(name.empty() ? nullptr : name.c_str(), static_cast<uint32_t>(std::stoul(rest.substr(0, teil))),
                            std::stoi(rest.substr(teil + 1)));
        }
        const int16_t code = rufe(erste.rueckruf, id, v, ergebnis);
        // The plan is cleared at once, so the calls that follow run without a planned failure.
        sh_fehlerPlanen(nullptr, 0, 0);
        // Exit status is 0 for code 0, 3 for code 1552 and 1 for any other code.
        status = code == 0 ? 0 : (code == 1552 ? 3 : 1);
        // Kind 1 is printed as text with a line feed; for kind 2 only the first stream is written
        // to a file.
        if (sh_ergebnisArt(ergebnis) == 1) {
            size_t n = 0;
            const char* t = sh_ergebnisText(ergebnis, &n);
            std::fwrite(t, 1, n, stdout);
            schreibeAus("\n");
        } else if (sh_ergebnisArt(ergebnis) == 2) {
            size_t nameLaenge = 0;
            const char* n = sh_ergebnisName(ergebnis, &nameLaenge);
            const std::string name = n ? std::string(n, nameLaenge) : std::string();
            char typ[4];
            size_t laenge = 0;
            const void* daten = sh_ergebnisStroeme(ergebnis) > 0 ? sh_ergebnisStrom(ergebnis, 0, typ, &laenge) : nullptr;
            std::string ziel = aus;
            if (ziel.empty()) {
                // Without --out the file is "velk-out-" plus the last part of the result's name,
                // and an existing file is left alone, whereas an --out path is overwritten.
                ziel = "velk-out-" + nameVon(name);
                if (existiert(ziel)) return fehler("Datei gibt es schon, sie wird nicht ersetzt: " + ziel);
            }
            FILE* f = oeffne(ziel, "wb");
            if (!f) return fehler("Datei nicht schreibbar: " + ziel);
            // With no stream, laenge stays 0 and an empty file is written.
            const bool ok = std::fwrite(daten, 1, laenge, f) == laenge;
            if (std::fclose(f) != 0 || !ok) return fehler("Datei nicht schreibbar: " + ziel);
            schreibeAus("container " + name + " " + std::to_string(laenge) + "\n");
        }
        sh_ergebnisFrei(ergebnis);
        sh_parameterFrei(v);
        if (meldung) {
            FMDataVect* leer = sh_parameterNeu();
            FMData* m = sh_ergebnisNeu();
            // Function 5 is called with an empty parameter vector, and its text result is printed
            // after "meldung:".
            rufe(erste.rueckruf, 5, leer, m);
            size_t n = 0;
            const char* t = sh_ergebnisText(m, &n);
            schreibeAus("meldung:" + maskiert(std::string(t, n)) + "\n");
            sh_ergebnisFrei(m);
            sh_parameterFrei(leer);
        }
    }
    // After the call the finish message is sent and stdout is flushed before the plugin is
    // unloaded.
    sendeMeldung(p, FM_MELDUNG_BEENDEN);
    std::fflush(stdout);
    entladePlugin(p);
    return status;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    // Binary mode keeps each "\n" a single byte instead of CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k)
        args.push_back(velk::utf8AusUtf16(reinterpret_cast<const char16_t*>(argv[k])));
    return hauptprogramm(std::move(args));
}
#else
int main(int argc, char** argv) {
    // Skips the program name.
    std::vector<std::string> args(argv + 1, argv + argc);
    return hauptprogramm(std::move(args));
}
#endif
