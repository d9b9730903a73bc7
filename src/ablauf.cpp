/*
 * Dispatches the host's function calls by id and keeps the message of the last operation across
 * calls. bearbeiteAufruf wraps the host's parameters and result in a HostAufruf and hands it to
 * bearbeite, which takes the stored message under meldungsSperre, lends it to fuehreAus and stores
 * it back. fuehreAus refuses ids missing from funktionsTabelle and runs fuehreAusOderAbbruch,
 * where every failed host call throws Abbruch through Leser or wert and ends as status 1. Status 1
 * or any other exception makes the result and the message the internal error text and the callback
 * return 0.
 */
#include "ablauf.h"

#include <utility>

#include "fmjson.h"
#include "pruefung.h"
#include "unicode.h"

namespace velk {

namespace {

// Constant-initialised, so it works before and after static constructors run.
constinit Sperre meldungsSperre;

// Owned through a pointer that is never freed: the message lives until the
// library is unloaded, and a call during static destruction must not find it gone.
std::string& letzteMeldung() {
    static std::string* m = new std::string;
    return *m;
}

struct Abbruch {};  // a host call failed: the dispatcher ends with status 1

template <class T>
T wert(Dreiweg<T>&& d) {
    // Only HOSTFEHLER aborts; every other kind hands its value back as it stands.
    if (d.art == Dreiweg<T>::HOSTFEHLER) throw Abbruch{};
    return std::move(d.wert);
}

// Wraps the call so that each failed host access throws Abbruch instead of returning something the
// case code would have to check.
class Leser {
public:
    explicit Leser(FMAufruf& a) : a_(a) {}

    std::string bytes(std::uint32_t i) {
        auto t = a_.parameterText(i);
        if (!t) throw Abbruch{};
        return std::move(*t);
    }
    std::string text(std::uint32_t i) { return textAusBytes(bytes(i)); }
    std::uint32_t anzahl() {
        auto n = a_.anzahlParameter();
        if (!n) throw Abbruch{};
        return *n;
    }
    void setzeText(std::string_view t) {
        if (!a_.setzeErgebnisText(t)) throw Abbruch{};
    }
    // A text answer that is not needed afterwards, e.g. a whole document.
    void gibText(std::string t) {
        if (!a_.gibErgebnisText(std::move(t))) throw Abbruch{};
    }
    // The text of an answer, taken out of it.
    void gibText(Antwort& a) {
        auto* t = std::get_if<std::string>(&a.ergebnis);
        gibText(t ? std::move(*t) : std::string());
    }
    void setzeContainer(std::string_view name, BytesView daten) {
        if (!a_.setzeErgebnisContainer(name, daten)) throw Abbruch{};
    }
    // The optional target path: present only when the parameter exists and is not empty.
    std::optional<std::string> zielPfad(std::uint32_t i) {
        // Checks the count first, so an omitted trailing parameter gives none instead of reading a
        // parameter the call does not have.
        if (anzahl() <= i) return std::nullopt;
        std::string b = bytes(i);
        if (b.empty()) return std::nullopt;
        return textAusBytes(b);
    }

private:
    FMAufruf& a_;
};

// The message after a reading: the reason without its prefix, or nothing.
std::string meldungNachLesen(const Antwort& a) {
    if (a.code == 0) return {};
    const std::string& t = a.text();
    const auto doppelpunkt = t.find(':');
    // Everything up to the first colon is dropped: "FEHLER:Datei fehlt" gives "Datei fehlt", and a
    // text without a colon stays whole.
    return doppelpunkt == std::string::npos ? t : t.substr(doppelpunkt + 1);
}

void lesen(FMAufruf& aufruf, Leser& l, std::string& meldung, bool original) {
    const int container = wert(aufruf.istContainer(0));
    Antwort a;
    bool gelesen = false;
    // A container holding a file is read from its bytes; an empty container or a non-container
    // parameter is read as a path text instead.
    if (container == 1) {
        Bytes datei = wert(containerDatei(aufruf, 0, false));
        if (!datei.empty()) {
            a = original ? zf_original(datei) : zf_lies(datei);
            gelesen = true;
        }
    }
    if (!gelesen) {
        const std::string pfad = l.text(0);
        a = original ? zf_original_datei(pfad) : zf_lies_datei(pfad);
    }
    // Any non-zero code stores a message, so a failed reading replaces the previous call's
    // message, and a successful one clears it.
    meldung = meldungNachLesen(a);
    l.gibText(a);
}

// An id that passes funktionsTabelle but has no case here sets no result and leaves the message as
// it was.
void fuehreAusOderAbbruch(std::int16_t id, FMAufruf& aufruf, std::string& meldung) {
    Leser l(aufruf);
    switch (id) {
        case 1:
            l.setzeText(pluginVersion);
            return;
        case 2: {
            // All parameters are read before the operation, so a failed read aborts before any
            // work is done.
            const std::string pdfPfad = l.bytes(0);
            const std::string json = l.bytes(1);
            const auto ziel = l.zielPfad(2);
            Antwort a = zf_datei(textAusBytes(pdfPfad), json, ziel);
            meldung = a.meldung;
            l.setzeText(a.text());
            return;
        }
        case 3: {
            Bytes pdf = wert(containerDatei(aufruf, 0, true));
            // An empty container gets the error text without calling zf_pdf.
            if (pdf.empty()) {
                meldung = "Im Container steht kein PDF";
                l.setzeText("FEHLER:" + meldung);
                return;
            }
            const std::string json = l.bytes(1);
            Antwort a = zf_pdf(json, std::move(pdf));
            meldung = a.meldung;
            if (a.code != 0) {
                l.setzeText("FEHLER:" + a.meldung);
                return;
            }
            std::string name = wert(containerDateiname(aufruf, 0, true));
            // A container without a file name gets "ZUGFeRD.pdf".
            if (name.empty()) name = "ZUGFeRD.pdf";
            const auto* daten = std::get_if<Bytes>(&a.ergebnis);
            // A result that holds no bytes is written as an empty container.
            l.setzeContainer(name, daten ? BytesView(*daten) : BytesView());
            return;
        }
        case 4: {
            // The JSON goes as soon as the XML stands.
            Antwort a = zf_xml(l.bytes(0));
            meldung = a.meldung;
            if (a.code == 0) {
                l.gibText(a);
            } else {
                l.setzeText("FEHLER:" + a.meldung);
            }
            return;
        }
        case 5:
            // Returns the message stored by an earlier call without changing it.
            l.setzeText(meldung);
            return;
        case 6:
        case 11:
            // Id 11 reads with the original variants, id 6 with the plain ones.
            lesen(aufruf, l, meldung, id == 11);
            return;
        case 7:
        case 8:
            // Id 7 checks with mode 1, id 8 with mode 2.
            l.setzeText(MVPruefung::pruefeText(id == 7 ? 1 : 2, l.text(0)));
            return;
        case 10: {
            const std::string json = l.bytes(0);
            const auto ziel = l.zielPfad(1);
            Antwort a = xrechnungText(json, ziel);
            meldung = a.meldung;
            l.gibText(a);
            return;
        }
        case 12:
        case 13:
        case 14: {
            const std::uint32_t n = l.anzahl();
            std::vector<std::string> texte;
            texte.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) texte.push_back(l.text(i));
            // Every parameter goes as text, and ids 12, 13 and 14 become 1, 2 and 3 for fmjson.
            l.setzeText(fmjson::aufruf(id - 11, texte));
            return;
        }
        default:
            break;
    }
}

}  // namespace

Ausfuehrung fuehreAus(std::int16_t funktionsId, FMAufruf& aufruf, std::string& meldung) {
    bool bekannt = false;
    // An unknown id returns fehlerUnbekannteFunktion with status 0 and no result written.
    for (const auto& e : funktionsTabelle) bekannt = bekannt || e.id == funktionsId;
    if (!bekannt) return {0, fehlerUnbekannteFunktion};
    try {
        fuehreAusOderAbbruch(funktionsId, aufruf, meldung);
    } catch (const Abbruch&) {
        // Other exceptions are not caught here; they reach bearbeite.
        return {1, 0};
    }
    return {0, 0};
}

void meldeInternenFehler(FMAufruf& aufruf, std::string& meldung) {
    meldung = internerFehlerText;
    // The success of this write is not checked, since nothing more can be reported.
    aufruf.setzeErgebnisText(std::string("FEHLER:") + internerFehlerText);
}

std::int16_t bearbeite(std::int16_t funktionsId, FMAufruf& aufruf) {
    Ausfuehrung aus;
    bool fault = false;
    {
        SperreHalten halten(meldungsSperre);
        // The message is moved out while the operation runs; if an exception escapes, the moved
        // copy is dropped and the stored message stays empty.
        std::string meldung = std::exchange(letzteMeldung(), std::string());
        try {
            aus = fuehreAus(funktionsId, aufruf, meldung);
            letzteMeldung() = std::move(meldung);
        } catch (...) {
            // A broken invariant anywhere in the operation: drop the lent message.
            fault = true;
        }
    }
    // The lock is released above and taken again here, so the report runs under a fresh hold; a
    // failure while reporting is swallowed so nothing reaches the host.
    if (fault || aus.status == 1) {
        try {
            SperreHalten halten(meldungsSperre);
            meldeInternenFehler(aufruf, letzteMeldung());
        } catch (...) {
        }
        return 0;
    }
    // Non-zero only for an unknown function id.
    return aus.fehlercode;
}

extern "C" std::int16_t bearbeiteAufruf(std::int16_t funktionsId, const FMExprEnv*, const FMDataVect* parameter,
                                        FMData* ergebnis) {
    // Every exception, including one from building the HostAufruf, ends as 0, so none crosses the
    // C boundary into the host.
    try {
        HostAufruf aufruf(parameter, ergebnis);
        return bearbeite(funktionsId, aufruf);
    } catch (...) {
        return 0;
    }
}

}  // namespace velk
