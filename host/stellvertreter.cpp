// The stand-in host. See stellvertreter.h.
#include "stellvertreter.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "unicode.h"

// The UTF-16 units in u are the text as the host holds it; roh, when set, makes FM_Text_GetBytesEx
// hand out those exact bytes instead of converting u, and every assignment of u resets it.
struct FMText {
    std::u16string u;
    std::optional<std::string> roh;  // bytes handed out unchanged by the bytes call
};
// A four-character tag, compared as a whole array when streams are looked up.
struct FMQuadChar {
    std::array<char, 4> c{};
};
struct FMLocale {
    int32_t art = 0;
};
// A stream's bytes are shared, never changed after they are added: setting a
// result keeps the bytes the plug-in handed over instead of copying them
// again, as a host keeps one copy of a container's data.
using StromDaten = std::shared_ptr<const std::vector<uint8_t>>;

// Large storage asks for huge pages before it is touched, as a host's
// allocator for media and long texts would: only whole huge pages inside it.
void grosseSeiten(const void* speicher, size_t laenge) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A huge page is 2 MiB (2 << 20 bytes).
    constexpr uintptr_t seite = uintptr_t{2} << 20;
    const auto anfang = reinterpret_cast<uintptr_t>(speicher);
    // von rounds the start up to a page boundary and bis rounds the end down. Example: 9 MiB
    // starting at 1 MiB gives von 2 MiB and bis 10 MiB, so 8 MiB are advised. Blocks under 8 MiB
    // get no advice, and a failed madvise is ignored.
    const uintptr_t von = (anfang + seite - 1) & ~(seite - 1);
    const uintptr_t bis = (anfang + laenge) & ~(seite - 1);
    if (laenge >= 4 * seite && bis > von) (void)madvise(reinterpret_cast<void*>(von), bis - von, MADV_HUGEPAGE);
#else
    (void)speicher;
    (void)laenge;
#endif
}

// An empty string or vector with room for n elements, on huge pages when large.
template <class Speicher>
Speicher mitPlatz(size_t n) {
    // reserve allocates the block without filling it, so data() already points at the storage that
    // is advised here, before anything touches it.
    Speicher s;
    s.reserve(n);
    grosseSeiten(s.data(), n * sizeof(typename Speicher::value_type));
    return s;
}

// The host's UTF-16 form of a text, in storage of its own.
std::u16string hostText(std::string_view utf8) {
    auto u = mitPlatz<std::u16string>(utf8.size());  // never more code units than bytes
    velk::utf16AusUtf8(utf8, u);
    return u;
}

// A stream's storage of n bytes, copied from p when given, else zeroed.
std::shared_ptr<std::vector<uint8_t>> neueStromDaten(const uint8_t* p, size_t n) {
    // The vector is reserved first, so assign or resize fill the advised block without
    // reallocating; with p null the n bytes come from resize and are zero.
    auto d = std::make_shared<std::vector<uint8_t>>(mitPlatz<std::vector<uint8_t>>(n));
    if (p) d->assign(p, p + n);
    else d->resize(n);
    return d;
}
// Streams keep the order they were added in; copying this struct copies the shared pointers, so
// the stream bytes are shared, not duplicated.
struct FMBinaryData {
    std::vector<std::pair<std::array<char, 4>, StromDaten>> stroeme;
    std::optional<std::u16string> name;
};
// gesetzt tells which setter last stored a result; bin is created on first use by binaerVon.
struct FMData {
    int32_t typ = 0;  // 0 nothing, FM_TYP_TEXT, FM_TYP_CONTAINER
    int32_t gesetzt = 0;  // for results: 0 nothing, 1 text, 2 binary data
    bool binaerErzwungen = false;
    FMText text;
    std::unique_ptr<FMBinaryData> bin;
    std::string textUtf8;  // cache for sh_ergebnisText
    std::string nameUtf8;  // cache for sh_ergebnisName
};
struct FMDataVect {
    std::vector<std::unique_ptr<FMData>> werte;
};
struct FMExprEnv {
    int dummy = 0;
};

namespace {

// The kind every object is registered with, checked on each pointer the plug-in hands back.
enum class Art { Text, Quad, Locale, Binaer, Daten, Vektor };

// hostEigen marks objects the host owns, such as parameters, results and their parts: the plug-in
// may use them, but loesche refuses to delete them and lebend does not count them.
struct Objekt {
    Art art;
    bool hostEigen;
};

struct Registrierung {
    std::array<char, 4> plugin{};
    int16_t id = 0, minP = 0, maxP = 0;
    uint32_t flags = 0;
    FMFunktion rueckruf = nullptr;
    std::string name, prototyp, beschreibung;
};

// All shared state, guarded by one recursive mutex, so a thread that already holds the lock can
// take it again without blocking itself.
struct Zustand {
    std::recursive_mutex m;
    std::unordered_map<const void*, Objekt> objekte;
    // Counts objects the plug-in created and has not yet deleted.
    int64_t lebend = 0;
    // Counts every pointer that was unknown, of the wrong kind or not the plug-in's to delete.
    uint32_t verstoesse = 0;
    uint32_t aufrufe = 0;
    // planned failure
    std::string planFunktion;
    // planN is the 1-based count of matching calls at which the plan fires; 0 means no plan.
    // ausgeloest lets it fire at most once.
    uint32_t planN = 0;
    uint32_t planZaehler = 0;
    int32_t planArt = 0;
    bool ausgeloest = false;
    std::string ausgeloestIn;
    std::vector<Registrierung> registrierungen;
    std::vector<int16_t> abmeldungen;
    FMExprEnv umgebung;
};

Zustand& z() {
    static Zustand* s = new Zustand;  // never destroyed: callers may outlive static destruction
    return *s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Counts one host call and tells whether (and how) it must fail.
int32_t zaehle(const char* funktion) {
    // aufrufe counts every call, planned or not. Example: plan "FM_Text_Assign", n 3: only the
    // third FM_Text_Assign answers planArt; calls to other functions do not advance planZaehler,
    // and every later call answers 0.
    auto& s = z();
    ++s.aufrufe;
    if (s.planN == 0 || s.ausgeloest) return 0;
    if (!s.planFunktion.empty() && s.planFunktion != funktion) return 0;
    if (++s.planZaehler != s.planN) return 0;
    s.ausgeloest = true;
    s.ausgeloestIn = funktion;
    return s.planArt;
}

template <class T>
T* neu(Art art, bool hostEigen) {
    // The address is registered with its kind; lebend counts only objects the plug-in owns.
    T* p = new T;
    z().objekte[p] = Objekt{art, hostEigen};
    if (!hostEigen) ++z().lebend;
    return p;
}

// Accepts a pointer only when it is registered with exactly this kind; null is never registered,
// so a null pointer also fails and counts as a violation.
bool lebt(const void* p, Art art) {
    auto it = z().objekte.find(p);
    if (it == z().objekte.end() || it->second.art != art) {
        ++z().verstoesse;
        return false;
    }
    return true;
}

// Deletes an object the plug-in made; anything else is a violation.
template <class T>
void loesche(T* p, Art art) {
    // Deleting null is a no-op, not a violation.
    if (!p) return;
    auto it = z().objekte.find(p);
    if (it == z().objekte.end() || it->second.art != art || it->second.hostEigen) {
        ++z().verstoesse;
        return;
    }
    // The entry is erased before the delete, so a later object placed at the same address
    // registers cleanly.
    z().objekte.erase(it);
    --z().lebend;
    delete p;
}

void setze(FMAusnahme* x, int32_t code) {
    if (x) x->code = code;
}

// AUSNAHME is written into the failure record; FEHLERCODE is the answer of calls that return an
// int16_t code.
constexpr int32_t AUSNAHME = 1;
constexpr int16_t FEHLERCODE = 960;

// The common prologue of a host call: lock, count, clear the record.
#define HOSTAUFRUF(name)            \
    Lock sperre(z().m);             \
    const int32_t plan = zaehle(name); \
    setze(x, 0)

// A planned failure of a call that hands out an object.
#define OBJEKT_PLAN(leer)                                 \
    if (plan == SH_KEIN_OBJEKT) return leer;              \
    if (plan == SH_AUSNAHME) {                            \
        setze(x, AUSNAHME);                               \
        return leer;                                      \
    }

// A planned failure of any other call; art 3 returns the code where the call has one.
#define PLAN(leer)                                              \
    if (plan == SH_KEIN_OBJEKT || plan == SH_AUSNAHME) {        \
        setze(x, AUSNAHME);                                     \
        return leer;                                            \
    }

// An unknown vector or an index at or past the end sets the failure record and answers null.
FMData* datenAn(const FMDataVect* v, uint32_t i, FMAusnahme* x) {
    if (!lebt(v, Art::Vektor) || i >= v->werte.size()) {
        setze(x, AUSNAHME);
        return nullptr;
    }
    return v->werte[i].get();
}

// Creates the binary part on first use and registers it as host-owned, so the plug-in may fill it
// but never delete it; later calls answer the same pointer.
FMBinaryData* binaerVon(FMData* d) {
    if (!d->bin) {
        d->bin.reset(new FMBinaryData);
        z().objekte[d->bin.get()] = Objekt{Art::Binaer, true};
    }
    return d->bin.get();
}

// Drops the registry entries of a host-owned FMData and its parts before it is freed, so stale
// pointers fail lebt instead of matching.
void vergiss(FMData* d) {
    z().objekte.erase(&d->text);
    z().objekte.erase(d);
    if (d->bin) z().objekte.erase(d->bin.get());
}

}  // namespace

extern "C" {

// ---- host calls -----------------------------------------------------------

FMQuadChar* FM_QuadChar_Constructor2(char a, char b, char c, char d, FMAusnahme* x) {
    HOSTAUFRUF("FM_QuadChar_Constructor2");
    // SH_KEIN_OBJEKT answers null with a clear record; SH_AUSNAHME also sets the record.
    OBJEKT_PLAN(nullptr);
    auto* q = neu<FMQuadChar>(Art::Quad, false);
    q->c = {a, b, c, d};
    return q;
}

void FM_QuadChar_Delete(FMQuadChar* q, FMAusnahme* x) {
    HOSTAUFRUF("FM_QuadChar_Delete");
    // The object is handed back even when the host then reports a failure.
    loesche(q, Art::Quad);
    PLAN();
}

FMText* FM_Text_Constructor1(FMAusnahme* x) {
    HOSTAUFRUF("FM_Text_Constructor1");
    OBJEKT_PLAN(nullptr);
    return neu<FMText>(Art::Text, false);
}

void FM_Text_Assign(FMText* t, const char* bytes, int32_t kodierung, FMAusnahme* x) {
    HOSTAUFRUF("FM_Text_Assign");
    PLAN();
    // Only UTF-8 is accepted; another encoding, null bytes or a dead text sets the failure record
    // and leaves the text unchanged.
    if (!lebt(t, Art::Text) || kodierung != FM_KODIERUNG_UTF8 || !bytes) {
        setze(x, AUSNAHME);
        return;
    }
    // bytes is read up to its terminating NUL.
    t->u = hostText(bytes);
    // Dropping roh makes FM_Text_GetBytesEx convert the new text instead of handing out earlier
    // raw bytes.
    t->roh.reset();
}

uint32_t FM_Text_GetSize(const FMText* t, FMAusnahme* x) {
    HOSTAUFRUF("FM_Text_GetSize");
    PLAN(0);
    if (!lebt(t, Art::Text)) {
        setze(x, AUSNAHME);
        return 0;
    }
    // The size counts UTF-16 code units, not bytes: "ä" counts 1, a character outside the BMP 2.
    return static_cast<uint32_t>(t->u.size());
}

void FM_Text_GetUnicode(const FMText* t, uint16_t* puffer, uint32_t position, uint32_t anzahl, FMAusnahme* x) {
    HOSTAUFRUF("FM_Text_GetUnicode");
    PLAN();
    if (!lebt(t, Art::Text) || !puffer) {
        setze(x, AUSNAHME);
        return;
    }
    // A start at or past the end copies nothing, without a failure. anzahl is clamped to what
    // remains: size 10, position 8, anzahl 5 copies 2 units.
    if (position >= t->u.size()) return;
    const std::size_t n = std::min<std::size_t>(anzahl, t->u.size() - position);
    for (std::size_t i = 0; i < n; ++i) puffer[i] = t->u[position + i];
}

uint32_t FM_Text_GetBytesEx(const FMText* t, char* puffer, uint32_t pufferLaenge, uint32_t position, uint32_t anzahl,
                            int32_t kodierung, FMAusnahme* x) {
    HOSTAUFRUF("FM_Text_GetBytesEx");
    PLAN(0);
    if (!lebt(t, Art::Text) || !puffer || kodierung != FM_KODIERUNG_UTF8) {
        setze(x, AUSNAHME);
        return 0;
    }
    std::string umgewandelt;
    std::string_view bytes;
    // Raw bytes are handed out whole, ignoring position and anzahl; otherwise only the requested
    // range of code units is converted to UTF-8.
    if (t->roh) {
        bytes = *t->roh;
    } else if (position < t->u.size()) {
        const std::size_t n = std::min<std::size_t>(anzahl, t->u.size() - position);
        umgewandelt = velk::utf8AusUtf16(std::u16string_view(t->u).substr(position, n));
        bytes = umgewandelt;
    }
    // The answer is the number of bytes copied, cut to pufferLaenge, with no terminator; a
    // position past the end answers 0.
    const std::size_t n = std::min<std::size_t>(bytes.size(), pufferLaenge);
    std::memcpy(puffer, bytes.data(), n);
    return static_cast<uint32_t>(n);
}

void FM_Text_Delete(FMText* t, FMAusnahme* x) {
    HOSTAUFRUF("FM_Text_Delete");
    // The object is handed back even when the host then reports a failure.
    loesche(t, Art::Text);
    PLAN();
}

FMLocale* FM_Locale_Constructor1(int32_t art, FMAusnahme* x) {
    HOSTAUFRUF("FM_Locale_Constructor1");
    OBJEKT_PLAN(nullptr);
    auto* l = neu<FMLocale>(Art::Locale, false);
    l->art = art;
    return l;
}

void FM_Locale_Delete(FMLocale* l, FMAusnahme* x) {
    HOSTAUFRUF("FM_Locale_Delete");
    // The object is handed back even when the host then reports a failure.
    loesche(l, Art::Locale);
    PLAN();
}

uint32_t FM_DataVect_Size(const FMDataVect* v, FMAusnahme* x) {
    HOSTAUFRUF("FM_DataVect_Size");
    PLAN(0);
    if (!lebt(v, Art::Vektor)) {
        setze(x, AUSNAHME);
        return 0;
    }
    return static_cast<uint32_t>(v->werte.size());
}

const FMText* FM_DataVect_AtAsText(const FMDataVect* v, uint32_t index, FMAusnahme* x) {
    HOSTAUFRUF("FM_DataVect_AtAsText");
    OBJEKT_PLAN(nullptr);
    FMData* d = datenAn(v, index, x);
    // The answer points at the text embedded in a host-owned FMData; it is registered as Text, so
    // it passes lebt, but loesche refuses it.
    return d ? &d->text : nullptr;
}

const FMData* FM_DataVect_At(const FMDataVect* v, uint32_t index, FMAusnahme* x) {
    HOSTAUFRUF("FM_DataVect_At");
    OBJEKT_PLAN(nullptr);
    return datenAn(v, index, x);
}

const FMBinaryData* FM_DataVect_AtAsBinaryData(const FMDataVect* v, uint32_t index, FMAusnahme* x) {
    HOSTAUFRUF("FM_DataVect_AtAsBinaryData");
    OBJEKT_PLAN(nullptr);
    FMData* d = datenAn(v, index, x);
    // Asking for the binary data of any parameter creates an empty binary part if it had none, so
    // a text parameter yields zero streams.
    return d ? binaerVon(d) : nullptr;
}

int32_t FM_Data_GetNativeType(const FMData* d, FMAusnahme* x) {
    HOSTAUFRUF("FM_Data_GetNativeType");
    PLAN(0);
    if (!lebt(d, Art::Daten)) {
        setze(x, AUSNAHME);
        return 0;
    }
    return d->typ;
}

const FMBinaryData* FM_Data_GetBinaryData(const FMData* d, FMAusnahme* x) {
    HOSTAUFRUF("FM_Data_GetBinaryData");
    OBJEKT_PLAN(nullptr);
    if (!lebt(d, Art::Daten)) {
        setze(x, AUSNAHME);
        return nullptr;
    }
    // const_cast because binaerVon may create the part.
    return binaerVon(const_cast<FMData*>(d));
}

int16_t FM_Data_SetAsText(FMData* d, const FMText* t, const FMLocale* l, int32_t nativerTyp, FMAusnahme* x) {
    HOSTAUFRUF("FM_Data_SetAsText");
    PLAN(FEHLERCODE);
    // All three objects must be live, although the locale's value is never read.
    if (!lebt(d, Art::Daten) || !lebt(t, Art::Text) || !lebt(l, Art::Locale)) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    // The host keeps a copy of its own.
    auto kopie = mitPlatz<std::u16string>(t->u.size());
    kopie.assign(t->u);
    d->text.u = std::move(kopie);
    d->text.roh.reset();
    d->typ = nativerTyp;
    d->gesetzt = 1;
    // A planned code failure: the host stores the text but answers a code, with a clear record.
    return plan == SH_RUECKGABECODE ? FEHLERCODE : 0;
}

int16_t FM_Data_SetBinaryData(FMData* d, const FMBinaryData* b, bool binaerTypErzwingen, FMAusnahme* x) {
    HOSTAUFRUF("FM_Data_SetBinaryData");
    PLAN(FEHLERCODE);
    // Here a planned code fires before anything is stored, unlike FM_Data_SetAsText, which stores
    // the text first.
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    if (!lebt(d, Art::Daten) || !lebt(b, Art::Binaer)) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    FMBinaryData* ziel = binaerVon(d);
    *ziel = *b;
    // For such a result sh_ergebnisTyp answers the forced-binary flag instead of typ.
    d->typ = FM_TYP_CONTAINER;
    d->gesetzt = 2;
    d->binaerErzwungen = binaerTypErzwingen;
    return 0;
}

FMBinaryData* FM_BinaryData_Constructor1(FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_Constructor1");
    OBJEKT_PLAN(nullptr);
    return neu<FMBinaryData>(Art::Binaer, false);
}

int32_t FM_BinaryData_GetIndex(const FMBinaryData* b, const FMQuadChar* art, FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_GetIndex");
    PLAN(-1);
    if (!lebt(b, Art::Binaer) || !lebt(art, Art::Quad)) {
        setze(x, AUSNAHME);
        return -1;
    }
    // Linear search: the first stream with an equal tag wins, and -1 means none.
    for (std::size_t i = 0; i < b->stroeme.size(); ++i)
        if (b->stroeme[i].first == art->c) return static_cast<int32_t>(i);
    return -1;
}

uint32_t FM_BinaryData_GetSize(const FMBinaryData* b, int32_t index, FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_GetSize");
    PLAN(0);
    // index is signed, so a negative value is rejected as well as one at or past the end.
    if (!lebt(b, Art::Binaer) || index < 0 || static_cast<std::size_t>(index) >= b->stroeme.size()) {
        setze(x, AUSNAHME);
        return 0;
    }
    return static_cast<uint32_t>(b->stroeme[index].second->size());
}

int16_t FM_BinaryData_GetData(const FMBinaryData* b, int32_t index, uint32_t offset, uint32_t anzahl, void* puffer,
                              FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_GetData");
    PLAN(FEHLERCODE);
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    if (!lebt(b, Art::Binaer) || index < 0 || static_cast<std::size_t>(index) >= b->stroeme.size() || !puffer) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    const auto& daten = *b->stroeme[index].second;
    // The range check cannot overflow: offset is compared to the size first, then anzahl to the
    // remainder. Size 100, offset 90, anzahl 20 answers FEHLERCODE without setting the record.
    if (offset > daten.size() || anzahl > daten.size() - offset) return FEHLERCODE;
    // With a count of 0 nothing is copied, so offset equal to the size succeeds.
    if (anzahl) std::memcpy(puffer, daten.data() + offset, anzahl);
    return 0;
}

int16_t FM_BinaryData_GetFNAMData(const FMBinaryData* b, FMText* name, FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_GetFNAMData");
    PLAN(FEHLERCODE);
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    if (!lebt(b, Art::Binaer) || !lebt(name, Art::Text)) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    // Without a name the answer is FEHLERCODE, the record stays clear and the target text is
    // unchanged.
    if (!b->name) return FEHLERCODE;
    name->u = *b->name;
    name->roh.reset();
    return 0;
}

int16_t FM_BinaryData_AddFNAMData(FMBinaryData* b, const FMText* name, FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_AddFNAMData");
    PLAN(FEHLERCODE);
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    if (!lebt(b, Art::Binaer) || !lebt(name, Art::Text)) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    // Replaces any earlier name.
    b->name = name->u;
    return 0;
}

int16_t FM_BinaryData_Add(FMBinaryData* b, const FMQuadChar* art, uint32_t groesse, const void* daten,
                          FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_Add");
    PLAN(FEHLERCODE);
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    // A null data pointer is allowed only with size 0, giving an empty stream.
    if (!lebt(b, Art::Binaer) || !lebt(art, Art::Quad) || (groesse && !daten)) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    const auto* p = static_cast<const uint8_t*>(daten);
    // The bytes are copied into new shared storage, so the caller may free its buffer afterwards.
    b->stroeme.emplace_back(art->c, neueStromDaten(p, groesse));
    return 0;
}

void FM_BinaryData_Delete(FMBinaryData* b, FMAusnahme* x) {
    HOSTAUFRUF("FM_BinaryData_Delete");
    // The object is handed back even when the host then reports a failure.
    loesche(b, Art::Binaer);
    PLAN();
}

int16_t FM_ExprEnv_RegisterExternalFunctionEx(const FMQuadChar* pluginId, int16_t funktionsId, const FMText* name,
                                              const FMText* prototyp, const FMText* beschreibung,
                                              int16_t minParameter, int16_t maxParameter, uint32_t flags,
                                              FMFunktion rueckruf, FMAusnahme* x) {
    HOSTAUFRUF("FM_ExprEnv_RegisterExternalFunctionEx");
    PLAN(FEHLERCODE);
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    if (!lebt(pluginId, Art::Quad) || !lebt(name, Art::Text) || !lebt(prototyp, Art::Text) ||
        !lebt(beschreibung, Art::Text) || !rueckruf) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    // Each registration is appended, even for an id already present; the three texts are kept as
    // UTF-8.
    Registrierung r;
    r.plugin = pluginId->c;
    r.id = funktionsId;
    r.minP = minParameter;
    r.maxP = maxParameter;
    r.flags = flags;
    r.rueckruf = rueckruf;
    r.name = velk::utf8AusUtf16(name->u);
    r.prototyp = velk::utf8AusUtf16(prototyp->u);
    r.beschreibung = velk::utf8AusUtf16(beschreibung->u);
    z().registrierungen.push_back(std::move(r));
    return 0;
}

int16_t FM_ExprEnv_UnRegisterExternalFunction(const FMQuadChar* pluginId, int16_t funktionsId, FMAusnahme* x) {
    HOSTAUFRUF("FM_ExprEnv_UnRegisterExternalFunction");
    PLAN(FEHLERCODE);
    if (plan == SH_RUECKGABECODE) return FEHLERCODE;
    if (!lebt(pluginId, Art::Quad)) {
        setze(x, AUSNAHME);
        return FEHLERCODE;
    }
    // Only the function id is recorded; the plug-in id must be live but is not stored, and no
    // registration is removed.
    z().abmeldungen.push_back(funktionsId);
    return 0;
}

// ---- control --------------------------------------------------------------

void sh_zuruecksetzen(void) {
    // Clears counters, plan and both lists, but neither the registry nor lebend, so objects left
    // alive stay visible across resets.
    Lock sperre(z().m);
    auto& s = z();
    s.aufrufe = 0;
    s.planFunktion.clear();
    s.planN = s.planZaehler = 0;
    s.planArt = 0;
    s.ausgeloest = false;
    s.ausgeloestIn.clear();
    s.verstoesse = 0;
    s.registrierungen.clear();
    s.abmeldungen.clear();
}

void sh_fehlerPlanen(const char* funktion, uint32_t n, int32_t art) {
    Lock sperre(z().m);
    auto& s = z();
    // A null name matches calls to any function.
    s.planFunktion = funktion ? funktion : "";
    s.planN = n;
    s.planZaehler = 0;
    s.planArt = art;
    s.ausgeloest = false;
    s.ausgeloestIn.clear();
}

int32_t sh_fehlerAusgeloest(void) {
    Lock sperre(z().m);
    return z().ausgeloest ? 1 : 0;
}

const char* sh_fehlerFunktion(void) {
    Lock sperre(z().m);
    // The pointer refers into the shared state and changes with the next firing or plan.
    return z().ausgeloestIn.c_str();
}

uint32_t sh_aufrufe(void) {
    Lock sperre(z().m);
    return z().aufrufe;
}

int64_t sh_lebendeObjekte(void) {
    Lock sperre(z().m);
    return z().lebend;
}

uint32_t sh_verstoesse(void) {
    Lock sperre(z().m);
    return z().verstoesse;
}

FMDataVect* sh_parameterNeu(void) {
    Lock sperre(z().m);
    // Parameter vectors are host-owned: the plug-in cannot delete them and lebend does not count
    // them.
    return neu<FMDataVect>(Art::Vektor, true);
}

void sh_parameterFrei(FMDataVect* v) {
    Lock sperre(z().m);
    if (!v) return;
    // Every element and its parts leave the registry first; the unique_ptrs in werte then free the
    // FMData objects.
    for (auto& d : v->werte) vergiss(d.get());
    z().objekte.erase(v);
    delete v;
}

namespace {
// Registers both the FMData and its embedded text, so the pointer FM_DataVect_AtAsText hands out
// passes lebt.
FMData* neuerParameter(FMDataVect* v) {
    auto d = std::make_unique<FMData>();
    FMData* p = d.get();
    z().objekte[p] = Objekt{Art::Daten, true};
    z().objekte[&p->text] = Objekt{Art::Text, true};
    v->werte.push_back(std::move(d));
    return p;
}
}  // namespace

void sh_parameterText(FMDataVect* v, const char* utf8, size_t laenge) {
    Lock sperre(z().m);
    FMData* d = neuerParameter(v);
    d->typ = FM_TYP_TEXT;
    // A null utf8 gives an empty text whatever laenge is.
    d->text.u = hostText(std::string_view(utf8 ? utf8 : "", utf8 ? laenge : 0));
}

void sh_parameterRoh(FMDataVect* v, const char* bytes, size_t laenge) {
    Lock sperre(z().m);
    FMData* d = neuerParameter(v);
    d->typ = FM_TYP_TEXT;
    const std::string roh(bytes ? bytes : "", bytes ? laenge : 0);
    d->text.u = hostText(roh);
    // roh keeps the exact bytes, even invalid UTF-8, so FM_Text_GetBytesEx hands them out
    // unchanged while FM_Text_GetUnicode sees the converted form.
    d->text.roh = roh;
}

void sh_parameterContainer(FMDataVect* v, const char* name, size_t nameLaenge) {
    Lock sperre(z().m);
    FMData* d = neuerParameter(v);
    d->typ = FM_TYP_CONTAINER;
    FMBinaryData* b = binaerVon(d);
    if (name) {
        // The name also becomes the parameter's text form.
        b->name = velk::utf16AusUtf8(std::string_view(name, nameLaenge));
        d->text.u = *b->name;
    }
}

void sh_containerStrom(FMDataVect* v, const char typ[4], const void* daten, size_t laenge) {
    Lock sperre(z().m);
    // A stream attaches to the most recently added parameter; without any parameter it is dropped.
    if (!v || v->werte.empty()) return;
    FMBinaryData* b = binaerVon(v->werte.back().get());
    const auto* p = static_cast<const uint8_t*>(daten);
    b->stroeme.emplace_back(std::array<char, 4>{typ[0], typ[1], typ[2], typ[3]},
                            neueStromDaten(p, laenge));
}

void* sh_containerStromPuffer(FMDataVect* v, const char typ[4], size_t laenge) {
    Lock sperre(z().m);
    if (!v || v->werte.empty()) return nullptr;
    FMBinaryData* b = binaerVon(v->werte.back().get());
    // The caller fills the zeroed storage in place; the pointer stays valid while the stream
    // lives, since its size never changes.
    auto daten = neueStromDaten(nullptr, laenge);
    void* ziel = daten->data();
    b->stroeme.emplace_back(std::array<char, 4>{typ[0], typ[1], typ[2], typ[3]}, std::move(daten));
    return ziel;
}

void sh_parameterTextform(FMDataVect* v, const char* utf8, size_t laenge) {
    Lock sperre(z().m);
    if (!v || v->werte.empty()) return;
    // Replaces only the UTF-16 text of the last parameter, for instance the text form of a
    // container added just before.
    v->werte.back()->text.u = hostText(std::string_view(utf8, laenge));
}

FMData* sh_ergebnisNeu(void) {
    Lock sperre(z().m);
    // Results are host-owned like parameters; the plug-in fills them through FM_Data_SetAsText or
    // FM_Data_SetBinaryData.
    auto* d = new FMData;
    z().objekte[d] = Objekt{Art::Daten, true};
    z().objekte[&d->text] = Objekt{Art::Text, true};
    return d;
}

void sh_ergebnisFrei(FMData* d) {
    Lock sperre(z().m);
    if (!d) return;
    vergiss(d);
    delete d;
}

int32_t sh_ergebnisArt(const FMData* d) {
    Lock sperre(z().m);
    return d ? d->gesetzt : 0;
}

const char* sh_ergebnisText(const FMData* d, size_t* laenge) {
    Lock sperre(z().m);
    // The cache is written through a const pointer; the answered pointer stays valid until the
    // next call for this result or its release.
    auto* w = const_cast<FMData*>(d);
    auto utf8 = mitPlatz<std::string>(d->text.u.size());  // ASCII, as a rule; more bytes only grow it
    velk::utf8AusUtf16(d->text.u, utf8);
    w->textUtf8 = std::move(utf8);
    if (laenge) *laenge = w->textUtf8.size();
    return w->textUtf8.c_str();
}

int32_t sh_ergebnisTyp(const FMData* d) {
    Lock sperre(z().m);
    // For a binary result the answer is 1 when the binary type was forced, else 0; otherwise it is
    // the native type.
    if (d->gesetzt == 2) return d->binaerErzwungen ? 1 : 0;
    return d->typ;
}

int32_t sh_ergebnisStroeme(const FMData* d) {
    Lock sperre(z().m);
    return d->bin ? static_cast<int32_t>(d->bin->stroeme.size()) : 0;
}

const void* sh_ergebnisStrom(const FMData* d, int32_t index, char typ[4], size_t* laenge) {
    Lock sperre(z().m);
    if (!d->bin || index < 0 || static_cast<std::size_t>(index) >= d->bin->stroeme.size()) return nullptr;
    const auto& s = d->bin->stroeme[index];
    std::memcpy(typ, s.first.data(), 4);
    if (laenge) *laenge = s.second->size();
    // Points into the shared stream storage, valid while the result holds it.
    return s.second->data();
}

const char* sh_ergebnisName(const FMData* d, size_t* laenge) {
    Lock sperre(z().m);
    if (!d->bin || !d->bin->name) return nullptr;
    auto* w = const_cast<FMData*>(d);
    w->nameUtf8 = velk::utf8AusUtf16(*d->bin->name);
    if (laenge) *laenge = w->nameUtf8.size();
    return w->nameUtf8.c_str();
}

// Taken without the lock: the answer is the address of the one environment object, which is never
// destroyed.
const FMExprEnv* sh_umgebung(void) { return &z().umgebung; }

int32_t sh_registrierungen(void) {
    Lock sperre(z().m);
    return static_cast<int32_t>(z().registrierungen.size());
}

int32_t sh_registrierung(int32_t index, ShRegistrierung* ziel) {
    Lock sperre(z().m);
    if (index < 0 || static_cast<std::size_t>(index) >= z().registrierungen.size() || !ziel) return 0;
    const auto& r = z().registrierungen[index];
    std::memcpy(ziel->pluginId, r.plugin.data(), 4);
    ziel->id = r.id;
    ziel->minParameter = r.minP;
    ziel->maxParameter = r.maxP;
    ziel->flags = r.flags;
    ziel->rueckruf = r.rueckruf;
    // The pointers refer into the stored registration and stay valid until sh_zuruecksetzen clears
    // the list or a later registration makes the vector grow.
    ziel->name = r.name.c_str();
    ziel->prototyp = r.prototyp.c_str();
    ziel->beschreibung = r.beschreibung.c_str();
    return 1;
}

int32_t sh_abmeldungen(void) {
    Lock sperre(z().m);
    return static_cast<int32_t>(z().abmeldungen.size());
}

int16_t sh_abmeldung(int32_t index) {
    Lock sperre(z().m);
    // An index out of range answers 0.
    if (index < 0 || static_cast<std::size_t>(index) >= z().abmeldungen.size()) return 0;
    return z().abmeldungen[index];
}

FMFunktion sh_rueckruf(int16_t id) {
    Lock sperre(z().m);
    // Searched from the newest, so an id registered twice answers its latest callback;
    // unregistering an id does not remove it here.
    for (auto it = z().registrierungen.rbegin(); it != z().registrierungen.rend(); ++it)
        if (it->id == id) return it->rueckruf;
    return nullptr;
}

}  // extern "C"
