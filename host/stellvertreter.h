// Control of the stand-in host, for the driver velk-host and the tests.
//
// The stand-in implements the host calls of src/host.h the way the plug-in
// expects a host to behave: texts are held as UTF-16, containers as named
// streams plus a file name. Beyond that it can build parameters, read back
// results, log registrations, fail any chosen host call, and count the objects
// that the plug-in made and has not deleted, so tests can prove that nothing
// leaks and nothing host-owned is deleted. All calls are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

extern "C" {

// How a planned failure shows itself.
enum ShFehlerArt : int32_t {
    SH_KEIN_OBJEKT = 1,  // a call that hands out an object gives none (others: as SH_AUSNAHME)
    SH_AUSNAHME = 2,     // the exception record carries a non-zero code
    SH_RUECKGABECODE = 3 // the call returns a non-zero error code, the exception record stays clear
};

// Forgets planned failures, counters and the logs of registrations.
VELK_HOST_API void sh_zuruecksetzen(void);

// The n-th host call (counted from 1 after this call) fails in the given way.
// With a function name only calls of that function are counted.
VELK_HOST_API void sh_fehlerPlanen(const char* funktion, uint32_t n, int32_t art);
// Whether the planned failure happened, and the name of the call that failed.
VELK_HOST_API int32_t sh_fehlerAusgeloest(void);
VELK_HOST_API const char* sh_fehlerFunktion(void);
// Host calls made since the last reset.
VELK_HOST_API uint32_t sh_aufrufe(void);

// Objects made through the host's constructor calls and not deleted yet.
VELK_HOST_API int64_t sh_lebendeObjekte(void);
// Deletions of host-owned, unknown or already deleted objects, and uses of
// dead objects.
VELK_HOST_API uint32_t sh_verstoesse(void);

// Parameters of a call.
VELK_HOST_API FMDataVect* sh_parameterNeu(void);
VELK_HOST_API void sh_parameterFrei(FMDataVect* v);
// A text parameter from UTF-8 (invalid sequences become U+FFFD, as the host
// would store them).
VELK_HOST_API void sh_parameterText(FMDataVect* v, const char* utf8, size_t laenge);
// A text parameter whose bytes reach the plug-in unchanged through the bytes call.
VELK_HOST_API void sh_parameterRoh(FMDataVect* v, const char* bytes, size_t laenge);
// A container parameter; name may be null (no file name). Its text form is the
// name, or empty.
VELK_HOST_API void sh_parameterContainer(FMDataVect* v, const char* name, size_t nameLaenge);
// Adds a stream to the last container parameter.
VELK_HOST_API void sh_containerStrom(FMDataVect* v, const char typ[4], const void* daten, size_t laenge);
// Adds a stream of the given length to the last container parameter and
// answers where its bytes go, so that a driver can read a file straight into
// the host's copy; valid until the parameters are freed.
VELK_HOST_API void* sh_containerStromPuffer(FMDataVect* v, const char typ[4], size_t laenge);
// Replaces the text form of the last parameter.
VELK_HOST_API void sh_parameterTextform(FMDataVect* v, const char* utf8, size_t laenge);

// A result object and what the plug-in set in it.
VELK_HOST_API FMData* sh_ergebnisNeu(void);
VELK_HOST_API void sh_ergebnisFrei(FMData* d);
// 0 nothing set, 1 text, 2 binary data.
VELK_HOST_API int32_t sh_ergebnisArt(const FMData* d);
// The text result as UTF-8; valid until the result is freed or set again.
VELK_HOST_API const char* sh_ergebnisText(const FMData* d, size_t* laenge);
// The native type the text result was stored with, and whether binary data was
// stored with the forced binary type.
VELK_HOST_API int32_t sh_ergebnisTyp(const FMData* d);
// The streams of a binary result: the number of streams, and each one's type and bytes.
VELK_HOST_API int32_t sh_ergebnisStroeme(const FMData* d);
VELK_HOST_API const void* sh_ergebnisStrom(const FMData* d, int32_t index, char typ[4], size_t* laenge);
// The file name of a binary result as UTF-8, or null when it has none.
VELK_HOST_API const char* sh_ergebnisName(const FMData* d, size_t* laenge);

// A dummy expression environment.
VELK_HOST_API const FMExprEnv* sh_umgebung(void);

// Registrations and unregistrations in the order they were made.
struct ShRegistrierung {
    char pluginId[4];
    int16_t id;
    int16_t minParameter;
    int16_t maxParameter;
    uint32_t flags;
    FMFunktion rueckruf;
    const char* name;  // UTF-8, valid until the next reset
    const char* prototyp;
    const char* beschreibung;
};
VELK_HOST_API int32_t sh_registrierungen(void);
VELK_HOST_API int32_t sh_registrierung(int32_t index, ShRegistrierung* ziel);
VELK_HOST_API int32_t sh_abmeldungen(void);
VELK_HOST_API int16_t sh_abmeldung(int32_t index);
// The function callback registered for an id (the last registration wins),
// or null.
VELK_HOST_API FMFunktion sh_rueckruf(int16_t id);

}  // extern "C"
