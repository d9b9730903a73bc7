// Scanners for facts that incoming invoices carry only as free text. Every
// scanner passes over the text a bounded number of times: a payment-terms
// text may be megabytes long, so no scanner restarts a match from every
// position.
#include "phrasen.h"

#include "unicode.h"

namespace velk {

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }
bool istAsciiBuchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool istAlnum(char c) { return istZiffer(c) || istAsciiBuchstabe(c); }

// Whether the character at pos lower-cases to exactly the ASCII letter k.
// The full mapping decides, so the Kelvin sign counts as "k" while a
// character whose lower case is longer than one letter never matches.
bool gleichKlein(std::string_view t, std::size_t& pos, char k) {
    const char32_t c = naechstesZeichen(t, pos);
    if (c < 0x80) return (c >= 'A' && c <= 'Z' ? char(c + 32) : char(c)) == k;
    std::string klein;
    haengeKleinAn(klein, c);
    return klein.size() == 1 && klein[0] == k;
}

// The end of `wort` (lower-case ASCII) matched at pos without regard to case.
std::optional<std::size_t> wortOhneFall(std::string_view t, std::size_t pos, std::string_view wort) {
    for (const char k : wort) {
        if (pos >= t.size() || !gleichKlein(t, pos, k)) return std::nullopt;
    }
    return pos;
}

std::size_t ueberZiffern(std::string_view t, std::size_t pos) {
    while (pos < t.size() && istZiffer(t[pos])) ++pos;
    return pos;
}

// After a percentage: blanks, "%", blanks and the word Skonto. The end of the
// word, or none.
std::optional<std::size_t> prozentSkonto(std::string_view t, std::size_t pos) {
    pos = nachWeissraum(t, pos);
    if (pos >= t.size() || t[pos] != '%') return std::nullopt;
    pos = nachWeissraum(t, pos + 1);
    return wortOhneFall(t, pos, "skonto");
}

// The days after the word Skonto: the first digits within 41 characters,
// taken only when blanks and the word "Tag" follow them.
std::optional<std::string> skontoTage(std::string_view t, std::size_t pos) {
    for (int schritt = 0; schritt <= 40 && pos < t.size(); ++schritt) {
        if (istZiffer(t[pos])) {
            const std::size_t ende = ueberZiffern(t, pos);
            if (wortOhneFall(t, nachWeissraum(t, ende), "tag")) return std::string(t.substr(pos, ende - pos));
            return std::nullopt;
        }
        naechstesZeichen(t, pos);
    }
    return std::nullopt;
}

bool istWortzeichen(char32_t c) {
    return istBuchstabe(c) || istDezimalziffer(c) || c == '_' || (c >= 0x300 && c <= 0x36F) || c == 0x200C ||
           c == 0x200D;
}

// A customer-number phrase starting at pos; the number's bounds when it
// matches.
struct Fund {
    std::size_t anfang, ende;
};

std::optional<Fund> kundennummerBei(std::string_view t, std::size_t start) {
    static constexpr std::string_view ersteWorte[] = {"kunden", "kd", "kund"};
    static constexpr std::string_view zweiteWorte[] = {"nr", "nummer", "no", "num"};
    for (const std::string_view erstes : ersteWorte) {
        auto p1 = wortOhneFall(t, start, erstes);
        if (!p1) continue;
        std::size_t p = *p1;
        if (p < t.size() && t[p] == '.') ++p;
        p = nachWeissraum(t, p);
        if (p < t.size() && t[p] == '-') ++p;
        p = nachWeissraum(t, p);
        for (const std::string_view zweites : zweiteWorte) {
            auto p2 = wortOhneFall(t, p, zweites);
            if (!p2) continue;
            std::size_t q = *p2;
            if (q < t.size() && istAsciiBuchstabe(t[q])) continue;
            if (q < t.size() && t[q] == '.') ++q;
            q = nachWeissraum(t, q);
            if (q < t.size() && (t[q] == ':' || t[q] == '#')) ++q;
            q = nachWeissraum(t, q);
            if (q >= t.size() || !istAlnum(t[q])) continue;
            std::size_t ende = q + 1, letztes = q + 1;
            while (ende < t.size() && (istAlnum(t[ende]) || t[ende] == '-' || t[ende] == '.' || t[ende] == '/')) {
                if (istAlnum(t[ende])) letztes = ende + 1;
                ++ende;
            }
            return Fund{q, letztes};
        }
    }
    return std::nullopt;
}

bool nurZiffern(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (const char c : s)
        if (!istZiffer(c)) return false;
    return true;
}

}  // namespace

std::optional<Skonto> skontoAusText(std::string_view t) {
    std::size_t pos = 0;
    while (pos < t.size()) {
        if (!istZiffer(t[pos])) {
            ++pos;
            continue;
        }
        // Every start inside one run of digits reaches the same ends, so the
        // run's first digit stands for all of them.
        const std::size_t anfang = pos;
        const std::size_t ganz = ueberZiffern(t, pos);
        std::optional<std::size_t> zahlEnde, wortEnde;
        if (ganz + 1 < t.size() && (t[ganz] == ',' || t[ganz] == '.') && istZiffer(t[ganz + 1])) {
            const std::size_t mitBruch = ueberZiffern(t, ganz + 1);
            if ((wortEnde = prozentSkonto(t, mitBruch))) zahlEnde = mitBruch;
        }
        if (!zahlEnde && (wortEnde = prozentSkonto(t, ganz))) zahlEnde = ganz;
        if (zahlEnde) return Skonto{std::string(t.substr(anfang, *zahlEnde - anfang)), skontoTage(t, *wortEnde)};
        pos = ganz;
    }
    return std::nullopt;
}

std::optional<std::string> skontoCodeAusText(std::string_view t) {
    static constexpr std::string_view kopf = "#SKONTO#TAGE=";
    static constexpr std::string_view mitte = "#PROZENT=";
    for (std::size_t a = t.find(kopf); a != std::string_view::npos; a = t.find(kopf, a + 1)) {
        std::size_t p = a + kopf.size();
        std::size_t e = ueberZiffern(t, p);
        if (e == p || t.substr(e, mitte.size()) != mitte) continue;
        p = e + mitte.size();
        e = ueberZiffern(t, p);
        if (e == p) continue;
        if (e + 1 < t.size() && (t[e] == ',' || t[e] == '.') && istZiffer(t[e + 1])) e = ueberZiffern(t, e + 1);
        if (e < t.size() && t[e] == '#') return std::string(t.substr(a, e + 1 - a));
    }
    return std::nullopt;
}

std::vector<std::string> kundennummerAusText(std::string_view t) {
    std::vector<std::string> nummern;
    std::size_t pos = 0;
    char32_t vorher = 0;
    bool amAnfang = true;
    while (pos < t.size()) {
        if ((amAnfang || !istWortzeichen(vorher)) && (t[pos] == 'k' || t[pos] == 'K' || static_cast<unsigned char>(t[pos]) >= 0x80)) {
            if (auto f = kundennummerBei(t, pos)) {
                nummern.emplace_back(t.substr(f->anfang, f->ende - f->anfang));
                // The scan goes on behind the number, whose last character is
                // a letter or digit.
                pos = f->ende;
                vorher = static_cast<unsigned char>(t[pos - 1]);
                amAnfang = false;
                continue;
            }
        }
        vorher = naechstesZeichen(t, pos);
        amAnfang = false;
    }
    return nummern;
}

bool istLeitwegId(std::string_view t) {
    if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    std::vector<std::string_view> teile;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t strich = t.find('-', anfang);
        teile.push_back(t.substr(anfang, strich == std::string_view::npos ? std::string_view::npos : strich - anfang));
        if (strich == std::string_view::npos) break;
        anfang = strich + 1;
    }
    if (teile.size() == 2) return nurZiffern(teile[0], 2, 12) && nurZiffern(teile[1], 2, 2);
    if (teile.size() != 3) return false;
    if (!nurZiffern(teile[0], 2, 12) || !nurZiffern(teile[2], 2, 2)) return false;
    if (teile[1].empty() || teile[1].size() > 30) return false;
    for (const char c : teile[1])
        if (!istAlnum(c)) return false;
    return true;
}

}  // namespace velk
