// Call handling: the one function callback, the lock with the last message,
// and the dispatcher by function id.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"
#include "plugin.h"

namespace velk {

inline constexpr std::int16_t fehlerUnbekannteFunktion = 1552;
inline constexpr const char* internerFehlerText = "Interner Fehler im Plugin";

struct Ausfuehrung {
    std::uint16_t status = 0;  // 0 done, 1 a host call failed
    std::int16_t fehlercode = 0;
};

Ausfuehrung fuehreAus(std::int16_t funktionsId, FMAufruf& aufruf, std::string& meldung);
void meldeInternenFehler(FMAufruf& aufruf, std::string& meldung);

// Runs one call the way the host's callback does, over any adapter.
std::int16_t bearbeite(std::int16_t funktionsId, FMAufruf& aufruf);

// The callback registered with the host for every function id.
extern "C" std::int16_t bearbeiteAufruf(std::int16_t funktionsId, const FMExprEnv* umgebung,
                                        const FMDataVect* parameter, FMData* ergebnis);

}  // namespace velk
