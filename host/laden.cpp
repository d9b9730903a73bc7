/*
 * Loads the plug-in library and finds its exported FMExternCallProc, with one implementation over
 * LoadLibraryW and GetProcAddress on Windows and one over dlopen and dlsym elsewhere, chosen at
 * compile time. ladePlugin answers a GeladenesPlugin holding the module handle and entry pointer,
 * or an error text with both null. entladePlugin releases the module and resets the record.
 * pluginNebenan builds the library's expected path in the directory of the running program, and
 * sendeMeldung packs one message into an FMAufrufSatz and calls the entry.
 */
#include "laden.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <climits>
#include <unistd.h>
#endif

#include "unicode.h"

#if defined(_WIN32)

// The UTF-16 code units are copied one by one into a wstring, which matches Windows' 16-bit
// wchar_t.
static std::wstring breit(const std::string& s) {
    const std::u16string u = velk::utf16AusUtf8(s);
    return std::wstring(u.begin(), u.end());
}

GeladenesPlugin ladePlugin(const std::string& pfad) {
    GeladenesPlugin p;
    HMODULE m = LoadLibraryW(breit(pfad).c_str());
    if (!m) {
        p.fehler = "LoadLibraryW fehlgeschlagen (" + std::to_string(GetLastError()) + "): " + pfad;
        return p;
    }
    p.modul = m;
    p.einstieg = reinterpret_cast<FMEinstieg>(reinterpret_cast<void*>(GetProcAddress(m, "FMExternCallProc")));
    if (!p.einstieg) {
        p.fehler = "FMExternCallProc fehlt in " + pfad;
        // A library without the entry point is released at once, so a failed record never holds a
        // module.
        FreeLibrary(m);
        p.modul = nullptr;
    }
    return p;
}

void entladePlugin(GeladenesPlugin& p) {
    if (p.modul) FreeLibrary(static_cast<HMODULE>(p.modul));
    p = GeladenesPlugin{};
}

std::string pluginNebenan() {
    wchar_t puffer[32768];
    // On failure n is 0, and the result is the bare library file name without a directory.
    const DWORD n = GetModuleFileNameW(nullptr, puffer, 32768);
    std::u16string u(reinterpret_cast<const char16_t*>(puffer), n);
    const auto schnitt = u.find_last_of(u"\\/");
    u = (schnitt == std::u16string::npos ? std::u16string() : u.substr(0, schnitt + 1)) + u"velk_zugferd.dll";
    return velk::utf8AusUtf16(u);
}

#else

GeladenesPlugin ladePlugin(const std::string& pfad) {
    GeladenesPlugin p;
    // RTLD_NOW resolves every symbol while loading, so a missing one fails here rather than at the
    // first call; RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
    void* m = dlopen(pfad.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        const char* e = dlerror();
        p.fehler = e ? e : "dlopen fehlgeschlagen";
        return p;
    }
    p.modul = m;
    p.einstieg = reinterpret_cast<FMEinstieg>(dlsym(m, "FMExternCallProc"));
    if (!p.einstieg) {
        p.fehler = "FMExternCallProc fehlt in " + pfad;
        dlclose(m);
        p.modul = nullptr;
    }
    return p;
}

void entladePlugin(GeladenesPlugin& p) {
    if (p.modul) dlclose(p.modul);
    p = GeladenesPlugin{};
}

std::string pluginNebenan() {
    char puffer[PATH_MAX + 1] = {};
    // readlink writes no terminator, so the string is built from n bytes; on failure n is -1, s
    // stays empty and the path falls back to "./velk_zugferd.so".
    const ssize_t n = readlink("/proc/self/exe", puffer, PATH_MAX);
    std::string s(puffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto schnitt = s.find_last_of('/');
    return (schnitt == std::string::npos ? std::string("./") : s.substr(0, schnitt + 1)) + "velk_zugferd.so";
}

#endif

uintptr_t sendeMeldung(const GeladenesPlugin& p, int16_t meldung, uint8_t parameter1, uint32_t puffergroesse,
                       uintptr_t ergebnis) {
    FMAufrufSatz satz{};
    satz.meldung = meldung;
    satz.parameter1 = parameter1;
    satz.puffergroesse = puffergroesse;
    satz.ergebnis = ergebnis;
    // The entry is called without a check, so p must be a loaded plug-in; the caller's ergebnis is
    // the starting value of the word the entry answers in.
    p.einstieg(&satz);
    return satz.ergebnis;
}
