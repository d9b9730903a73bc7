#include "json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

#include "dezimal.h"
#include "unicode.h"

namespace velk {

// ---------------------------------------------------------------------------
// JsonWert

namespace {

// Stable order of n members by key: insertion sort on indices for the small
// objects that invoices consist of (no allocation of a merge buffer), the
// library's stable sort beyond that.
template <class Kleiner>
void stabileReihenfolge(std::vector<std::uint32_t>& reihe, std::size_t n, Kleiner kleiner) {
    reihe.resize(n);
    for (std::size_t i = 0; i < n; ++i) reihe[i] = static_cast<std::uint32_t>(i);
    if (n <= 32) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint32_t x = reihe[i];
            std::size_t j = i;
            while (j > 0 && kleiner(x, reihe[j - 1])) {
                reihe[j] = reihe[j - 1];
                --j;
            }
            reihe[j] = x;
        }
    } else {
        std::stable_sort(reihe.begin(), reihe.end(), kleiner);
    }
}

// Sorts by key and drops every later member with a key already seen. The
// sort is stable, so of equal keys the first in input order stays.
void ordneMitglieder(JsonWert::Objekt& m) {
    bool geordnet = true;
    for (std::size_t i = 1; i < m.size(); ++i) {
        if (!(m[i - 1].schluessel < m[i].schluessel)) {
            geordnet = false;
            break;
        }
    }
    if (geordnet) return;
    std::vector<std::uint32_t> reihe;
    stabileReihenfolge(reihe, m.size(),
                       [&m](std::uint32_t a, std::uint32_t b) { return m[a].schluessel < m[b].schluessel; });
    JsonWert::Objekt sortiert;
    sortiert.reserve(m.size());
    for (std::uint32_t i : reihe) {
        if (!sortiert.empty() && sortiert.back().schluessel == m[i].schluessel) continue;
        sortiert.push_back(std::move(m[i]));
    }
    m = std::move(sortiert);
}

// What the accessors answer for a value of another kind; built on first use,
// so that they are ready whenever another module's start-up code asks.
const std::string& leererText() {
    static const std::string leer;
    return leer;
}
const JsonWert::Feld& leeresFeld() {
    static const JsonWert::Feld leer;
    return leer;
}
const JsonWert::Objekt& leeresObjekt() {
    static const JsonWert::Objekt leer;
    return leer;
}

}  // namespace

JsonWert::JsonWert(Objekt objekt) {
    ordneMitglieder(objekt);
    wert_ = std::move(objekt);
}

bool JsonWert::wahrheit() const {
    const bool* b = std::get_if<bool>(&wert_);
    return b && *b;
}

double JsonWert::zahl() const {
    const Zahl* z = std::get_if<Zahl>(&wert_);
    return z ? z->wert : 0.0;
}

const std::string& JsonWert::zahlText() const {
    const Zahl* z = std::get_if<Zahl>(&wert_);
    return z ? z->text : leererText();
}

const std::string& JsonWert::text() const {
    const std::string* t = std::get_if<std::string>(&wert_);
    return t ? *t : leererText();
}

const JsonWert::Feld& JsonWert::feld() const {
    const Feld* f = std::get_if<Feld>(&wert_);
    return f ? *f : leeresFeld();
}

const JsonWert::Objekt& JsonWert::objekt() const {
    const Objekt* o = std::get_if<Objekt>(&wert_);
    return o ? *o : leeresObjekt();
}

const JsonWert* JsonWert::finde(std::string_view schluessel) const {
    const Objekt& o = objekt();
    auto it = std::lower_bound(o.begin(), o.end(), schluessel,
                               [](const JsonMitglied& m, std::string_view s) { return m.schluessel < s; });
    return (it != o.end() && it->schluessel == schluessel) ? &it->wert : nullptr;
}

// ---------------------------------------------------------------------------
// Reader

namespace {

constexpr std::size_t MAX_TIEFE = 512;

bool istLeerraum(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool istZiffer(char c) { return c >= '0' && c <= '9'; }

class Leser {
public:
    explicit Leser(std::string_view text) : s_(text) {}

    bool liesDokument(JsonWert& ergebnis) {
        ueberspringeLeerraum();
        if (pos_ >= s_.size() || (s_[pos_] != '[' && s_[pos_] != '{')) return false;
        if (!liesJsonWert(ergebnis)) return false;
        ueberspringeLeerraum();
        return pos_ == s_.size();
    }

private:
    void ueberspringeLeerraum() {
        while (pos_ < s_.size() && istLeerraum(s_[pos_])) ++pos_;
    }

    // The first significant character from here on, or 0 at the end.
    char naechstes() {
        ueberspringeLeerraum();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }

    // One value with everything inside it. Open arrays and objects live on
    // an explicit stack rather than the call stack, which the host keeps
    // small; the elements and members read so far wait on two shared stacks
    // and move into a vector of exact size when their container closes.
    bool liesJsonWert(JsonWert& ergebnis) {
        JsonWert wert;
        while (true) {
            // A value starts here; its depth is the number of open containers.
            if (offen_.size() > MAX_TIEFE || pos_ >= s_.size()) return false;
            const char c = s_[pos_];
            if (c == '[') {
                ++pos_;
                if (naechstes() != ']') {
                    offen_.push_back(Rahmen{false, elemente_.size()});
                    continue;
                }
                ++pos_;
                wert = JsonWert(JsonWert::Feld{});
            } else if (c == '{') {
                ++pos_;
                if (naechstes() != '}') {
                    offen_.push_back(Rahmen{true, mitglieder_.size()});
                    if (!liesSchluessel()) return false;
                    continue;
                }
                ++pos_;
                wert = JsonWert(JsonWert::Objekt{});
            } else if (!liesSkalar(wert)) {
                return false;
            }
            // The value is complete: hand it to its container, and close every
            // container that ends right after it.
            while (true) {
                if (offen_.empty()) {
                    ergebnis = std::move(wert);
                    return true;
                }
                const Rahmen r = offen_.back();
                if (r.objekt) mitglieder_.back().wert = std::move(wert);
                else elemente_.push_back(std::move(wert));
                const char zu = r.objekt ? '}' : ']';
                const char t = naechstes();
                ++pos_;
                if (t == ',') {
                    // A comma before the closing bracket or brace is accepted.
                    if (naechstes() != zu) {
                        if (r.objekt && !liesSchluessel()) return false;
                        break;  // the next element or member's value
                    }
                    ++pos_;
                } else if (t != zu) {
                    return false;
                }
                wert = schliesse(r);
                offen_.pop_back();
            }
        }
    }

    // A member's key and colon; the member waits on the stack for its value.
    bool liesSchluessel() {
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        ++pos_;
        mitglieder_.emplace_back();
        if (!liesJsonText(mitglieder_.back().schluessel)) return false;
        if (naechstes() != ':') return false;
        ++pos_;
        ueberspringeLeerraum();
        return true;
    }

    struct Rahmen {
        bool objekt;
        std::size_t anfang;  // of its elements or members on their stack
    };

    JsonWert schliesse(const Rahmen& r) {
        const auto von = static_cast<std::ptrdiff_t>(r.anfang);
        if (r.objekt) {
            JsonWert::Objekt objekt(std::make_move_iterator(mitglieder_.begin() + von),
                                    std::make_move_iterator(mitglieder_.end()));
            mitglieder_.resize(r.anfang);
            return JsonWert(std::move(objekt));
        }
        JsonWert::Feld feld(std::make_move_iterator(elemente_.begin() + von),
                            std::make_move_iterator(elemente_.end()));
        elemente_.resize(r.anfang);
        return JsonWert(std::move(feld));
    }

    bool liesSkalar(JsonWert& ergebnis) {
        switch (s_[pos_]) {
            case '"': {
                ++pos_;
                std::string text;
                if (!liesJsonText(text)) return false;
                ergebnis = JsonWert(std::move(text));
                return true;
            }
            case 't':
                if (!liesJsonWort("true")) return false;
                ergebnis = JsonWert(true);
                return true;
            case 'f':
                if (!liesJsonWort("false")) return false;
                ergebnis = JsonWert(false);
                return true;
            case 'n':
                if (!liesJsonWort("null")) return false;
                ergebnis = JsonWert();
                return true;
            default:
                if (s_[pos_] == '-' || istZiffer(s_[pos_])) return liesZahl(ergebnis);
                return false;
        }
    }

    bool liesJsonWort(std::string_view wort) {
        if (s_.substr(pos_, wort.size()) != wort) return false;
        pos_ += wort.size();
        return true;
    }

    bool liesZahl(JsonWert& ergebnis) {
        const std::size_t anfang = pos_;
        if (s_[pos_] == '-') ++pos_;
        auto ziffern = [&] {
            const std::size_t a = pos_;
            while (pos_ < s_.size() && istZiffer(s_[pos_])) ++pos_;
            return pos_ - a;
        };
        const std::size_t ganzAnfang = pos_;
        const std::size_t ganzZiffern = ziffern();
        if (ganzZiffern == 0) return false;
        if (s_[ganzAnfang] == '0' && ganzZiffern > 1) return false;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (ziffern() == 0) return false;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (ziffern() == 0) return false;
        }
        const std::string_view text = s_.substr(anfang, pos_ - anfang);
        // An underflow is accepted as zero with its sign, an overflow refused.
        const Dezimalwert d = dezimalWert(text);
        if (d.art != Dezimalwert::Art::zahl && d.art != Dezimalwert::Art::zuKlein) return false;
        ergebnis = JsonWert(JsonWert::Zahl{std::string(text), d.wert});
        return true;
    }

    // After the opening quote, up to and including the closing one.
    bool liesJsonText(std::string& text) {
        while (true) {
            // Copy the plain run up to the next quote, backslash or control character.
            const std::size_t anfang = pos_;
            while (pos_ < s_.size()) {
                const auto b = static_cast<unsigned char>(s_[pos_]);
                if (b == '"' || b == '\\' || b < 0x20) break;
                ++pos_;
            }
            text.append(s_.data() + anfang, pos_ - anfang);
            if (pos_ >= s_.size()) return false;
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') return false;  // a raw control character
            if (pos_ >= s_.size()) return false;
            switch (s_[pos_++]) {
                case '"': text.push_back('"'); break;
                case '\\': text.push_back('\\'); break;
                case '/': text.push_back('/'); break;
                case 'b': text.push_back('\b'); break;
                case 'f': text.push_back('\f'); break;
                case 'n': text.push_back('\n'); break;
                case 'r': text.push_back('\r'); break;
                case 't': text.push_back('\t'); break;
                case 'u': {
                    char32_t c1 = 0;
                    if (!liesHex4(c1)) return false;
                    if (c1 >= 0xDC00 && c1 <= 0xDFFF) return false;
                    if (c1 >= 0xD800 && c1 <= 0xDBFF) {
                        char32_t c2 = 0;
                        if (s_.substr(pos_, 2) != "\\u") return false;
                        pos_ += 2;
                        if (!liesHex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
                        c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                    }
                    haengeUtf8An(text, c1);
                    break;
                }
                default: return false;
            }
        }
    }

    bool liesHex4(char32_t& wert) {
        if (s_.size() - pos_ < 4) return false;
        wert = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            int ziffer;
            if (c >= '0' && c <= '9') ziffer = c - '0';
            else if (c >= 'a' && c <= 'f') ziffer = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') ziffer = c - 'A' + 10;
            else return false;
            wert = (wert << 4) | static_cast<char32_t>(ziffer);
        }
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::vector<Rahmen> offen_;
    std::vector<JsonWert> elemente_;
    std::vector<JsonMitglied> mitglieder_;
};

}  // namespace

std::optional<JsonWert> liesJson(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!istGueltigesUtf8(bytes)) return std::nullopt;
    JsonWert ergebnis;
    Leser leser(bytes);
    if (!leser.liesDokument(ergebnis)) return std::nullopt;
    return ergebnis;
}

// ---------------------------------------------------------------------------
// Writer

JsonAusgabe& JsonAusgabe::element(JsonAusgabe wert) {
    if (art() != Art::feld) wert_ = Feld{};
    Feld& f = std::get<Feld>(wert_);
    f.push_back(std::move(wert));
    return f.back();
}

JsonAusgabe& JsonAusgabe::mitglied(std::string schluessel, JsonAusgabe wert) {
    if (art() != Art::objekt) wert_ = Objekt{};
    Objekt& o = std::get<Objekt>(wert_);
    o.push_back(AusgabeMitglied{std::move(schluessel), std::move(wert)});
    return o.back().wert;
}

void maskiereJson(std::string_view s, std::string& aus, bool schraegstrichMaskieren) {
    static constexpr char HEX[] = "0123456789abcdef";
    aus.push_back('"');
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t anfang = pos;
        while (pos < s.size()) {
            const auto b = static_cast<unsigned char>(s[pos]);
            if (b < 0x20 || b == '"' || b == '\\' || (b == '/' && schraegstrichMaskieren) || b >= 0x80) break;
            ++pos;
        }
        aus.append(s.data() + anfang, pos - anfang);
        if (pos >= s.size()) break;
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b >= 0x80) {
            // Passed through as UTF-8; a broken sequence becomes U+FFFD so
            // that the answer is always valid JSON.
            haengeUtf8An(aus, naechstesZeichen(s, pos));
            continue;
        }
        ++pos;
        switch (b) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '/': aus += "\\/"; break;
            case '\b': aus += "\\b"; break;
            case '\t': aus += "\\t"; break;
            case '\n': aus += "\\n"; break;
            case '\f': aus += "\\f"; break;
            case '\r': aus += "\\r"; break;
            default:
                aus += "\\u00";
                aus.push_back(HEX[b >> 4]);
                aus.push_back(HEX[b & 0xF]);
        }
    }
    aus.push_back('"');
}

namespace {

// The key as the member order compares it: lower-cased, or the key itself
// when lower-casing leaves it unchanged (the usual case, without allocation).
std::string_view kleinSchluessel(std::string_view s, std::string& puffer) {
    bool aendert = false;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || (b >= 'A' && b <= 'Z')) {
            aendert = true;
            break;
        }
    }
    if (!aendert) return s;
    puffer = inKleinbuchstaben(s);
    return puffer;
}

void schreibeWert(const JsonAusgabe& w, std::string& aus) {
    switch (w.art()) {
        case JsonAusgabe::Art::wahrheit: aus += w.wahrheit() ? "true" : "false"; break;
        case JsonAusgabe::Art::zahl: {
            char puffer[24];
            const auto r = std::to_chars(puffer, puffer + sizeof puffer, w.zahl());
            aus.append(puffer, r.ptr);
            break;
        }
        case JsonAusgabe::Art::text: maskiereJson(w.text(), aus); break;
        case JsonAusgabe::Art::feld: {
            aus.push_back('[');
            bool erstes = true;
            for (const JsonAusgabe& e : w.feld()) {
                if (!erstes) aus.push_back(',');
                erstes = false;
                schreibeWert(e, aus);
            }
            aus.push_back(']');
            break;
        }
        case JsonAusgabe::Art::objekt: {
            const auto& mitglieder = w.objekt();
            const std::size_t n = mitglieder.size();
            std::vector<std::string> puffer(n);
            std::vector<std::string_view> klein(n);
            for (std::size_t i = 0; i < n; ++i) klein[i] = kleinSchluessel(mitglieder[i].schluessel, puffer[i]);
            // p before q when its lower-cased key is smaller; on equal
            // lower-cased keys the greater original key comes first.
            const auto vergleicheSchluessel = [&](std::uint32_t p, std::uint32_t q) {
                const int k = klein[p].compare(klein[q]);
                if (k != 0) return k < 0;
                return mitglieder[q].schluessel < mitglieder[p].schluessel;
            };
            std::vector<std::uint32_t> reihe;
            stabileReihenfolge(reihe, n, vergleicheSchluessel);
            aus.push_back('{');
            bool erstes = true;
            for (std::uint32_t i : reihe) {
                if (!erstes) aus.push_back(',');
                erstes = false;
                maskiereJson(mitglieder[i].schluessel, aus);
                aus.push_back(':');
                schreibeWert(mitglieder[i].wert, aus);
            }
            aus.push_back('}');
            break;
        }
    }
}

}  // namespace

void schreibeJson(const JsonAusgabe& wert, std::string& ausgabe) { schreibeWert(wert, ausgabe); }

std::string schreibeJson(const JsonAusgabe& wert) {
    std::string aus;
    schreibeWert(wert, aus);
    return aus;
}

// ---------------------------------------------------------------------------
// Number texts

std::string jsonZahlText(double x) {
    if (x == 0) return std::signbit(x) ? "-0" : "0";
    const double betrag = std::fabs(x);
    // Large enough for any fixed text from 1e-4 up to 1e16 and any exponent form.
    char puffer[64];
    const auto format = (betrag >= 1e-4 && betrag < 1e16) ? std::chars_format::fixed : std::chars_format::scientific;
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, format);
    return std::string(puffer, r.ptr);
}

}  // namespace velk
