// The thin platform layer below the plug-in: files by path, process id, the
// clock with the local time-zone offset, random bytes and the in-process lock.
// Code that decides (path handling, diagnostics, write order) takes a
// Plattform& so that tests can script failures a real disk will not produce.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bytes.h"

namespace velk {

struct DateiInfo {
    bool istOrdner = false;
    std::int64_t geaendert = 0;  // last write, in the system's own time unit; only its order counts
    std::uint64_t groesse = 0;
};

// What the system said when a file access failed.
struct SystemFehler {
    int nummer = 0;                  // the system's error number
    bool zugriffVerweigert = false;  // permission denied (or the file is locked by another program)
    std::string beschreibung;        // the system's message, UTF-8
};

struct Uhrzeit {
    std::int64_t sekundenUtc = 0;    // seconds since 1970-01-01 UTC
    std::int32_t offsetSekunden = 0; // local time minus UTC
};

class Plattform {
public:
    virtual ~Plattform() = default;

    // Paths are UTF-8 texts in the platform's own form.
    virtual std::optional<DateiInfo> dateiInfo(const std::string& pfad) = 0;
    // Replaces the contents of `inhalt` with the file's bytes; capacity the
    // caller reserved beforehand is kept.
    virtual bool liesDatei(const std::string& pfad, Bytes& inhalt, SystemFehler& fehler) = 0;
    // Creates or truncates the file and writes all bytes.
    virtual bool schreibeDatei(const std::string& pfad, BytesView daten, SystemFehler& fehler) = 0;
    // Moves a file, replacing an existing target.
    virtual bool verschiebe(const std::string& von, const std::string& nach, SystemFehler& fehler) = 0;
    virtual bool loesche(const std::string& pfad) = 0;
    // The entry names of a folder in the order the system lists them, without "." and "..".
    virtual bool listeOrdner(const std::string& pfad, std::vector<std::string>& namen) = 0;

    virtual std::uint32_t prozessId() = 0;
    virtual Uhrzeit jetzt() = 0;
    virtual bool zufall(std::span<std::uint8_t> ziel) = 0;
};

// The real system.
Plattform& systemPlattform();
// The POSIX calls alone, on which the macOS library builds its own layer.
Plattform& posixPlattform();

// Reserves room for n bytes in an empty or small buffer and, where the system
// offers it, asks for huge pages for that room before it is touched: filling
// a fresh buffer of a hundred megabytes page by page costs more than copying
// the bytes. Buffers below a few megabytes are only reserved.
void reserviereGross(Bytes& puffer, std::size_t n);
// The advice alone, for the whole huge pages inside the given memory; the
// contents stay as they are.
void bitteGrosseSeiten(void* anfang, std::size_t laenge);

// The process-wide lock: not recursive, no allocation, usable before any
// static constructor has run.
class Sperre {
public:
    void sperren() noexcept;
    void freigeben() noexcept;

private:
    std::atomic<std::int32_t> zustand_{0};  // 0 free, 1 taken, 2 taken with waiters
    static_assert(sizeof(std::atomic<std::int32_t>) == 4);
};

class SperreHalten {
public:
    explicit SperreHalten(Sperre& s) noexcept : s_(s) { s_.sperren(); }
    ~SperreHalten() { s_.freigeben(); }
    SperreHalten(const SperreHalten&) = delete;
    SperreHalten& operator=(const SperreHalten&) = delete;

private:
    Sperre& s_;
};

}  // namespace velk
