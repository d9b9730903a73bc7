// The platform layer on POSIX systems (the native test build; the macOS
// library uses the same calls for what its own layer does not replace).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "plattform.h"

namespace velk {

namespace {

// strerror_r comes in two forms, chosen by the C library: the XSI one (the
// only one on macOS) returns a number and fills the buffer, the GNU one may
// return a static text instead. An overload on the result takes whichever is
// there; a branch inside one function would have to compile for both.
[[maybe_unused]] const char* fehlerText(int, const char* puffer) { return puffer; }
[[maybe_unused]] const char* fehlerText(const char* ergebnis, const char* puffer) {
    return ergebnis ? ergebnis : puffer;
}

SystemFehler fehlerAusErrno(int e) {
    SystemFehler f;
    f.nummer = e;
    f.zugriffVerweigert = (e == EACCES || e == EPERM);
    char puffer[256] = {};
    f.beschreibung = fehlerText(strerror_r(e, puffer, sizeof puffer), puffer);
    return f;
}

SystemFehler keineRegulaereDatei() {
    SystemFehler f;
    f.nummer = EINVAL;
    f.beschreibung = "keine reguläre Datei";
    return f;
}

// Opened without blocking and checked before any byte moves: a FIFO, device
// or socket at the path would otherwise block or never end. -1 with `fehler`
// set when the path cannot be opened or is no regular file.
int oeffneRegulaer(const std::string& pfad, int art, struct stat& st, SystemFehler& fehler) {
    const int fd = ::open(pfad.c_str(), art | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        fehler = fehlerAusErrno(errno);
        return -1;
    }
    const bool status = ::fstat(fd, &st) == 0;
    if (!status || !S_ISREG(st.st_mode)) {
        fehler = status ? keineRegulaereDatei() : fehlerAusErrno(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

class PosixPlattform final : public Plattform {
public:
    std::optional<DateiInfo> dateiInfo(const std::string& pfad) override {
        struct stat st {};
        if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
        DateiInfo info;
        info.istOrdner = S_ISDIR(st.st_mode);
        info.groesse = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
        const auto& zeit = st.st_mtimespec;
#else
        const auto& zeit = st.st_mtim;
#endif
        info.geaendert = static_cast<std::int64_t>(zeit.tv_sec) * 1000000000 + zeit.tv_nsec;
        return info;
    }

    bool liesDatei(const std::string& pfad, Bytes& inhalt, SystemFehler& fehler) override {
        struct stat st {};
        const int fd = oeffneRegulaer(pfad, O_RDONLY, st, fehler);
        if (fd < 0) return false;
        // Straight into the caller's buffer, sized from the file's length;
        // capacity the caller reserved for appending stays.
        std::size_t erwartet = 0;
        if (st.st_size > 0) erwartet = static_cast<std::size_t>(st.st_size);
        inhalt.clear();
        if (inhalt.capacity() < erwartet) inhalt.reserve(erwartet);
        std::uint8_t probe[65536];
        for (;;) {
            const std::size_t alt = inhalt.size();
            // Up to the announced length in place; past it (a file that grows
            // while it is read) through a small buffer, so that the end of the
            // file costs no reallocation.
            const bool direkt = alt < erwartet;
            const std::size_t stueck = direkt ? std::min<std::size_t>(erwartet - alt, std::size_t{1} << 30) : sizeof probe;
            if (direkt) inhalt.resize(alt + stueck);
            const ssize_t n = ::read(fd, direkt ? inhalt.data() + alt : probe, stueck);
            if (direkt) inhalt.resize(alt + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n < 0) {
                if (errno == EINTR) continue;
                fehler = fehlerAusErrno(errno);
                ::close(fd);
                return false;
            }
            if (n == 0) break;
            if (!direkt) inhalt.insert(inhalt.end(), probe, probe + n);
        }
        ::close(fd);
        return true;
    }

    bool schreibeDatei(const std::string& pfad, BytesView daten, SystemFehler& fehler) override {
        // Without blocking, and only into a regular file: a FIFO at the path
        // would wait for a reader forever, a device would swallow the bytes.
        struct stat st {};
        const int fd = oeffneRegulaer(pfad, O_WRONLY | O_CREAT | O_TRUNC, st, fehler);
        if (fd < 0) return false;
        std::size_t geschrieben = 0;
        while (geschrieben < daten.size()) {
            const ssize_t n = ::write(fd, daten.data() + geschrieben, daten.size() - geschrieben);
            if (n < 0) {
                if (errno == EINTR) continue;
                fehler = fehlerAusErrno(errno);
                ::close(fd);
                return false;
            }
            geschrieben += static_cast<std::size_t>(n);
        }
        // A file that is moved over the target must be on disk first.
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            fehler = fehlerAusErrno(errno);
            return false;
        }
        return true;
    }

    bool verschiebe(const std::string& von, const std::string& nach, SystemFehler& fehler) override {
        if (::rename(von.c_str(), nach.c_str()) != 0) {
            fehler = fehlerAusErrno(errno);
            return false;
        }
        return true;
    }

    bool loesche(const std::string& pfad) override { return ::unlink(pfad.c_str()) == 0; }

    bool listeOrdner(const std::string& pfad, std::vector<std::string>& namen) override {
        DIR* d = ::opendir(pfad.c_str());
        if (!d) return false;
        namen.clear();
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") namen.push_back(name);
        }
        ::closedir(d);
        return true;
    }

    std::uint32_t prozessId() override { return static_cast<std::uint32_t>(::getpid()); }

    Uhrzeit jetzt() override {
        Uhrzeit u;
        const std::time_t t = std::time(nullptr);
        u.sekundenUtc = static_cast<std::int64_t>(t);
        struct tm lokal {};
        if (::localtime_r(&t, &lokal)) u.offsetSekunden = static_cast<std::int32_t>(lokal.tm_gmtoff);
        return u;
    }

    bool zufall(std::span<std::uint8_t> ziel) override {
        const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        std::size_t gelesen = 0;
        while (gelesen < ziel.size()) {
            const ssize_t n = ::read(fd, ziel.data() + gelesen, ziel.size() - gelesen);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                ::close(fd);
                return false;
            }
            gelesen += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return true;
    }
};

}  // namespace

Plattform& posixPlattform() {
    static PosixPlattform p;
    return p;
}

// The macOS library puts its own services in front of the POSIX calls.
#if !defined(VELK_MACOS)
Plattform& systemPlattform() { return posixPlattform(); }
#endif

void reserviereGross(Bytes& puffer, std::size_t n) {
    if (puffer.capacity() >= n) return;
    puffer.reserve(n);
    bitteGrosseSeiten(puffer.data(), puffer.capacity());
}

void bitteGrosseSeiten(void* speicher, std::size_t laenge) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t seite = std::uintptr_t{2} << 20;
    if (laenge < 4 * seite) return;
    // Only whole huge pages inside the memory: the pages around it may
    // belong to others.
    const auto anfang = reinterpret_cast<std::uintptr_t>(speicher);
    const std::uintptr_t von = (anfang + seite - 1) & ~(seite - 1);
    const std::uintptr_t bis = (anfang + laenge) & ~(seite - 1);
    // Advice only: a kernel without it keeps small pages.
    if (bis > von) (void)::madvise(reinterpret_cast<void*>(von), bis - von, MADV_HUGEPAGE);
#else
    (void)speicher;
    (void)laenge;
#endif
}

void Sperre::sperren() noexcept {
    std::int32_t erwartet = 0;
    if (zustand_.compare_exchange_strong(erwartet, 1, std::memory_order_acquire)) return;
    // Mark the lock as contended and sleep until the holder wakes us.
    while (zustand_.exchange(2, std::memory_order_acquire) != 0) zustand_.wait(2, std::memory_order_relaxed);
}

void Sperre::freigeben() noexcept {
    if (zustand_.exchange(0, std::memory_order_release) == 2) zustand_.notify_one();
}

}  // namespace velk
