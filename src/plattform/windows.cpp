// The platform layer on Windows: wide-character Win32 calls, the system
// random source, the time-zone information and wait-on-address for the lock.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <string>

#include "plattform.h"
#include "unicode.h"

namespace velk {

namespace {

// On Windows wchar_t is 16 bits wide, so each UTF-16 unit is copied into the wide string one for
// one.
std::wstring breit(const std::string& utf8) {
    const std::u16string u = utf16AusUtf8(utf8);
    return std::wstring(u.begin(), u.end());
}

SystemFehler fehlerAus(DWORD e) {
    SystemFehler f;
    f.nummer = static_cast<int>(e);
    // Sharing and lock violations count as denied access as well, so a file that another program
    // holds open gets the same answer as missing rights.
    f.zugriffVerweigert = (e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION);
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer passed in, which is why &text is cast. LocalFree releases it below, even when n is
    // 0.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, e, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n && text) {
        // The system text ends in CR, LF or blanks, and these are stripped before the conversion
        // to UTF-8.
        std::u16string u(reinterpret_cast<const char16_t*>(text), n);
        while (!u.empty() && (u.back() == u'\r' || u.back() == u'\n' || u.back() == u' ')) u.pop_back();
        f.beschreibung = utf8AusUtf16(u);
    }
    if (text) LocalFree(text);
    return f;
}

class WindowsPlattform final : public Plattform {
public:
    std::optional<DateiInfo> dateiInfo(const std::string& pfad) override {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        if (!GetFileAttributesExW(breit(pfad).c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
        DateiInfo info;
        info.istOrdner = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        info.groesse = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
        // geaendert holds FILETIME ticks of 100 ns, unlike the nanoseconds of the POSIX layer;
        // only their order is compared, so the units never meet.
        info.geaendert = static_cast<std::int64_t>((static_cast<std::uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) |
                                                   d.ftLastWriteTime.dwLowDateTime);
        return info;
    }

    bool liesDatei(const std::string& pfad, Bytes& inhalt, SystemFehler& fehler) override {
        // Other programs may keep the file open for reading or writing, so a file still open in
        // another program can be read.
        HANDLE h = CreateFileW(breit(pfad).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            fehler = fehlerAus(GetLastError());
            return false;
        }
        // Straight into the caller's buffer, sized from the file's length;
        // capacity the caller reserved for appending stays.
        LARGE_INTEGER laenge{};
        std::size_t erwartet = 0;
        // If the size cannot be read, erwartet stays 0 and the whole file goes through the small
        // buffer.
        if (GetFileSizeEx(h, &laenge) && laenge.QuadPart > 0) erwartet = static_cast<std::size_t>(laenge.QuadPart);
        inhalt.clear();
        if (inhalt.capacity() < erwartet) inhalt.reserve(erwartet);
        std::uint8_t probe[65536];
        for (;;) {
            const std::size_t alt = inhalt.size();
            // Up to the announced length in place; past it (a file that grows
            // while it is read) through a small buffer.
            const bool direkt = alt < erwartet;
            // Each direct read is capped at 1 GiB to fit a DWORD; a 3 GiB file is read in three
            // direct reads, then one more read that returns 0.
            const DWORD stueck = direkt ? static_cast<DWORD>(std::min<std::size_t>(erwartet - alt, std::size_t{1} << 30))
                                        : static_cast<DWORD>(sizeof probe);
            if (direkt) inhalt.resize(alt + stueck);
            DWORD n = 0;
            const BOOL ok = ReadFile(h, direkt ? inhalt.data() + alt : probe, stueck, &n, nullptr);
            // The buffer shrinks to the bytes actually read, so a short read leaves alt + n, and
            // the next pass asks for the remainder.
            if (direkt) inhalt.resize(alt + (ok ? n : 0));
            if (!ok) {
                fehler = fehlerAus(GetLastError());
                CloseHandle(h);
                return false;
            }
            // On a handle opened without overlapped I/O, ReadFile returns success with 0 bytes at
            // the end of the file.
            if (n == 0) break;
            if (!direkt) inhalt.insert(inhalt.end(), probe, probe + n);
        }
        CloseHandle(h);
        return true;
    }

    bool schreibeDatei(const std::string& pfad, BytesView daten, SystemFehler& fehler) override {
        // With share mode 0 no other program can open the file while it is written; CREATE_ALWAYS
        // creates it or truncates it.
        HANDLE h = CreateFileW(breit(pfad).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            fehler = fehlerAus(GetLastError());
            return false;
        }
        std::size_t geschrieben = 0;
        while (geschrieben < daten.size()) {
            const DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(daten.size() - geschrieben, 1u << 30));
            DWORD n = 0;
            // A write that reports success but moves no bytes is also treated as failure, so the
            // loop cannot repeat without end.
            if (!WriteFile(h, daten.data() + geschrieben, stueck, &n, nullptr) || n == 0) {
                fehler = fehlerAus(GetLastError());
                CloseHandle(h);
                return false;
            }
            geschrieben += n;
        }
        // A file that is moved over the target must be on disk first.
        if (!FlushFileBuffers(h)) {
            fehler = fehlerAus(GetLastError());
            CloseHandle(h);
            return false;
        }
        CloseHandle(h);
        return true;
    }

    bool verschiebe(const std::string& von, const std::string& nach, SystemFehler& fehler) override {
        // WRITE_THROUGH makes the call return only after the move has reached the disk;
        // REPLACE_EXISTING lets the move replace the target.
        if (!MoveFileExW(breit(von).c_str(), breit(nach).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fehler = fehlerAus(GetLastError());
            return false;
        }
        return true;
    }

    bool loesche(const std::string& pfad) override { return DeleteFileW(breit(pfad).c_str()) != 0; }

    bool listeOrdner(const std::string& pfad, std::vector<std::string>& namen) override {
        std::string muster = pfad;
        // "C:\Daten" becomes "C:\Daten\*", a path that already ends in a separator only gets "*",
        // and an empty path becomes "*", the current folder.
        if (!muster.empty() && muster.back() != '\\' && muster.back() != '/') muster += '\\';
        muster += '*';
        WIN32_FIND_DATAW d{};
        HANDLE h = FindFirstFileW(breit(muster).c_str(), &d);
        // FindFirstFileW already returns the first entry, so the do-while lists it before asking
        // for the next.
        if (h == INVALID_HANDLE_VALUE) return false;
        namen.clear();
        do {
            const std::string name =
                utf8AusUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(d.cFileName)));
            if (name != "." && name != "..") namen.push_back(name);
        } while (FindNextFileW(h, &d));
        FindClose(h);
        return true;
    }

    std::uint32_t prozessId() override { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

    Uhrzeit jetzt() override {
        Uhrzeit u;
        FILETIME ft{};
        GetSystemTimeAsFileTime(&ft);
        const std::uint64_t hundertNs = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        // FILETIME counts 100 ns units since 1601-01-01 UTC. Dividing by 10^7 gives seconds, and
        // 11644473600 is the number of seconds from 1601 to 1970.
        u.sekundenUtc = static_cast<std::int64_t>(hundertNs / 10000000ULL) - 11644473600LL;
        TIME_ZONE_INFORMATION tz{};
        const DWORD art = GetTimeZoneInformation(&tz);
        // Bias is UTC minus local time in minutes. In Berlin in summer, Bias -60 plus DaylightBias
        // -60 gives -120, so the offset is +7200 seconds.
        LONG bias = tz.Bias;
        if (art == TIME_ZONE_ID_DAYLIGHT) bias += tz.DaylightBias;
        else if (art == TIME_ZONE_ID_STANDARD) bias += tz.StandardBias;
        u.offsetSekunden = static_cast<std::int32_t>(-bias * 60);
        return u;
    }

    bool zufall(std::span<std::uint8_t> ziel) override {
        // With no algorithm handle, the flag selects the system's preferred random source; the
        // size is passed as a ULONG.
        return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, ziel.data(), static_cast<ULONG>(ziel.size()),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    }
};

}  // namespace

// Large pages need a privilege that a host process does not hold; the
// reservation alone saves the copies of a growing buffer.
void reserviereGross(Bytes& puffer, std::size_t n) {
    if (puffer.capacity() < n) puffer.reserve(n);
}

void bitteGrosseSeiten(void*, std::size_t) {}

// Built on the first call and then shared by every caller.
Plattform& systemPlattform() {
    static WindowsPlattform p;
    return p;
}

void Sperre::sperren() noexcept {
    std::int32_t erwartet = 0;
    // The same three states as on POSIX: 0 free, 1 taken, 2 taken with waiters.
    if (zustand_.compare_exchange_strong(erwartet, 1, std::memory_order_acquire)) return;
    std::int32_t zwei = 2;
    // Writing 2 before sleeping makes freigeben wake someone. WaitOnAddress sleeps only while the
    // value is still 2 and may return early, so the exchange is repeated until it finds 0.
    while (zustand_.exchange(2, std::memory_order_acquire) != 0)
        WaitOnAddress(&zustand_, &zwei, sizeof zwei, INFINITE);
}

void Sperre::freigeben() noexcept {
    // A wake is sent only when the state was 2, so a lock that no one waited for is released
    // without a system call.
    if (zustand_.exchange(0, std::memory_order_release) == 2) WakeByAddressSingle(&zustand_);
}

}  // namespace velk
