// Loading the plug-in library the way the host does.
#pragma once

#include <string>

#include "host.h"

struct GeladenesPlugin {
    void* modul = nullptr;
    FMEinstieg einstieg = nullptr;
    std::string fehler;  // why loading failed

    explicit operator bool() const { return einstieg != nullptr; }
};

// Loads the library at the given path (UTF-8) and looks up its entry point.
GeladenesPlugin ladePlugin(const std::string& pfad);
void entladePlugin(GeladenesPlugin& p);

// The plug-in built beside the running program.
std::string pluginNebenan();

// Sends one message to the entry point and answers the result word.
uintptr_t sendeMeldung(const GeladenesPlugin& p, int16_t meldung, uint8_t parameter1 = 0, uint32_t puffergroesse = 0,
                       uintptr_t ergebnis = 0);
