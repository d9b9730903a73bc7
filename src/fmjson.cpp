/*
 * Reads JSON text into a tree of Wert values, changes that tree at key paths and writes it back
 * either compact or indented, for three calls that aufruf picks by number. Reading goes through
 * Leser: it first decodes the whole input into code points, then builds values using explicit
 * stacks instead of recursion. Setting goes through liesPfad, which turns a key such as
 * "a.b[2][+]" into steps, and setzeWert, which walks those steps and creates containers as it
 * goes. Writing goes through Schreiber, which stops once the output passes a size limit. Objects
 * keep their members sorted by key with no repeated keys, so lookup and insertion can use binary
 * search. Numbers stay as text and are never converted, and every error reaches the caller as an
 * answer that starts with "? ".
 */
#include "fmjson.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "json.h"
#include "unicode.h"

namespace velk::fmjson {

namespace {

// Writes n in decimal. 24 bytes are enough because the largest 64-bit value has 20 digits, and the
// string is built up to r.ptr, so no terminator is needed.
std::string zahlText(std::uint64_t n) {
    char puffer[24];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, n);
    return std::string(puffer, r.ptr);
}

bool istZiffer(char32_t c) { return c >= '0' && c <= '9'; }

// Only the four whitespace characters JSON allows are skipped; other Unicode spaces count as
// unexpected characters.
bool istLeerraum(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Also true for an empty string, so every caller checks for emptiness on its own.
bool nurZiffern(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view gekuerzt(std::string_view s) { return ohneWeissraum(s); }

}  // namespace

// ---------------------------------------------------------------------------
// Wert

Wert::Wert(Objekt objekt) {
    // finde and mitglied search by binary search, so members must be sorted by key and unique. The
    // sort runs only when the input is out of order or has a repeated key; for example, keys b, a,
    // b become a, b, and the b kept is the first one.
    const auto kleiner = [](const Mitglied& a, const Mitglied& b) { return a.schluessel < b.schluessel; };
    if (!std::is_sorted(objekt.begin(), objekt.end(), kleiner) ||
        std::adjacent_find(objekt.begin(), objekt.end(), [](const Mitglied& a, const Mitglied& b) {
            return a.schluessel == b.schluessel;
        }) != objekt.end()) {
        // Stable, so of equal keys the first in input order stays.
        std::stable_sort(objekt.begin(), objekt.end(), kleiner);
        // std::unique keeps the first of each run of equal keys, which after the stable sort is
        // the earliest one in input order.
        objekt.erase(std::unique(objekt.begin(), objekt.end(),
                                 [](const Mitglied& a, const Mitglied& b) { return a.schluessel == b.schluessel; }),
                     objekt.end());
    }
    wert_ = std::move(objekt);
}

// Answers null both when this value is not an object and when the key is absent.
const Wert* Wert::finde(std::string_view schluessel) const {
    const Objekt* o = std::get_if<Objekt>(&wert_);
    if (!o) return nullptr;
    auto it = std::lower_bound(o->begin(), o->end(), schluessel,
                               [](const Mitglied& m, std::string_view s) { return m.schluessel < s; });
    return (it != o->end() && it->schluessel == schluessel) ? &it->wert : nullptr;
}

// The value must already be an object, because std::get throws otherwise. A missing key is
// inserted as a null member at its sorted position, so the order that finde relies on holds.
Wert& Wert::mitglied(std::string_view schluessel) {
    Objekt& o = std::get<Objekt>(wert_);
    auto it = std::lower_bound(o.begin(), o.end(), schluessel,
                               [](const Mitglied& m, std::string_view s) { return m.schluessel < s; });
    if (it == o.end() || it->schluessel != schluessel) it = o.insert(it, Mitglied{std::string(schluessel), Wert()});
    return it->wert;
}

// ---------------------------------------------------------------------------
// Parser

namespace {

// Holds the decoded input, the read position and the three stacks that liesWert shares with
// liesSchluessel and schliesse. Each instance reads one document.
class Leser {
public:
    // The whole input is decoded up front with naechstesZeichen, so positions, including the ones
    // in error messages, count code points rather than bytes.
    explicit Leser(std::string_view text) {
        z_.reserve(text.size());
        std::size_t pos = 0;
        while (pos < text.size()) z_.push_back(naechstesZeichen(text, pos));
    }

    // The text must hold exactly one value, with only whitespace around it. ebenen gets the
    // deepest depth at which any value started, plus one: "5" and "[]" give 1, "[1]" gives 2, and
    // "[[1]]" gives 3.
    std::optional<Fehler> liesDokument(Wert& ergebnis, int* ebenen) {
        ueberspringeLeerraum();
        if (!liesWert(ergebnis)) return fehler_;
        ueberspringeLeerraum();
        if (pos_ < z_.size()) return lesefehler("Zeichen nach dem Ende");
        if (ebenen) *ebenen = static_cast<int>(tiefsteEbene_) + 1;
        return std::nullopt;
    }

private:
    // Records the failure at the current position and answers false.
    bool scheitere(std::string_view grund) {
        // Kept in fehler_ so that liesDokument can return it after liesWert has unwound with
        // false.
        fehler_ = lesefehler(grund);
        return false;
    }

    Fehler lesefehler(std::string_view grund) const {
        // The position is reported one-based: a failure at the first code point says "Zeichen 1".
        return Fehler{"JSON nicht lesbar (" + std::string(grund) + ", Zeichen " + zahlText(pos_ + 1) + ")"};
    }

    bool amEnde() const { return pos_ >= z_.size(); }

    void ueberspringeLeerraum() {
        while (!amEnde() && istLeerraum(z_[pos_])) ++pos_;
    }

    // One value with everything inside it. Open arrays and objects live on
    // an explicit stack rather than the call stack, which the host keeps
    // small; the elements and members read so far wait on two shared stacks
    // and move into their container when it closes.
    bool liesWert(Wert& ergebnis) {
        // wert holds the value that was just completed, and the outer loop runs once per value
        // started.
        Wert wert;
        while (true) {
            // A value starts here; its depth is the number of open containers.
            const std::size_t tiefe = offen_.size();
            // Checked before anything opens, so a value may start at most at depth MAX_EBENEN - 1,
            // and the levels liesDokument reports never exceed MAX_EBENEN.
            if (tiefe >= static_cast<std::size_t>(MAX_EBENEN)) return scheitere("zu tief verschachtelt");
            if (amEnde()) return scheitere("Ende unerwartet");
            tiefsteEbene_ = std::max(tiefsteEbene_, tiefe);
            const char32_t c = z_[pos_];
            // An empty array is completed at once. Otherwise a frame records where its elements
            // will begin on elemente_, and the next pass of the loop reads the first element.
            if (c == '[') {
                ++pos_;
                ueberspringeLeerraum();
                // Whitespace is skipped first, so "[ ]" also counts as empty.
                if (amEnde() || z_[pos_] != ']') {
                    offen_.push_back(Rahmen{false, elemente_.size()});
                    continue;
                }
                ++pos_;
                wert = Wert(Wert::Feld{});
            } else if (c == '{') {
                ++pos_;
                ueberspringeLeerraum();
                if (amEnde() || z_[pos_] != '}') {
                    // The first key and colon are read now, so the next pass of the loop reads
                    // that member's value.
                    offen_.push_back(Rahmen{true, mitglieder_.size()});
                    if (!liesSchluessel()) return false;
                    continue;
                }
                ++pos_;
                wert = Wert(Wert::Objekt{});
            } else if (!liesSkalar(wert)) {
                return false;
            }
            // The value is complete: hand it to its container, and close every
            // container that ends right after it.
            while (true) {
                // With no container open, the finished value is the whole document.
                if (offen_.empty()) {
                    ergebnis = std::move(wert);
                    return true;
                }
                const Rahmen r = offen_.back();
                // For an object, the member whose key liesSchluessel already pushed is waiting for
                // this value.
                if (r.objekt) mitglieder_.back().wert = std::move(wert);
                else elemente_.push_back(std::move(wert));
                ueberspringeLeerraum();
                if (amEnde()) return scheitere("Ende unerwartet");
                const char32_t t = z_[pos_];
                // The closing character must match the innermost frame; "[1}" fails with the
                // message for arrays.
                if (t == (r.objekt ? U'}' : U']')) {
                    ++pos_;
                    // The closed container becomes the value that the next pass of this inner loop
                    // hands to the enclosing frame. r is a copy, so popping the frame afterwards
                    // does not affect it.
                    wert = schliesse(r);
                    offen_.pop_back();
                    continue;
                }
                if (t != ',')
                    return scheitere(r.objekt ? "\u201E,\u201C oder \u201E}\u201C erwartet"
                                              : "\u201E,\u201C oder \u201E]\u201C erwartet");
                ++pos_;
                ueberspringeLeerraum();
                // No comma before the closing bracket or brace: after it comes
                // a value (else "Wert erwartet") or a key.
                if (r.objekt && !liesSchluessel()) return false;
                // Leaves the inner loop so that the outer loop reads the next element or member
                // value.
                break;
            }
        }
    }

    // A member's key and colon; the member waits on the stack for its value.
    bool liesSchluessel() {
        // Called with whitespace already skipped. The member is pushed before its key is read so
        // that the key can be written in place; if anything fails, the whole read stops.
        if (amEnde() || z_[pos_] != '"') return scheitere("Schl\u00FCssel erwartet");
        ++pos_;
        mitglieder_.emplace_back();
        if (!liesText(mitglieder_.back().schluessel)) return false;
        ueberspringeLeerraum();
        if (amEnde() || z_[pos_] != ':') return scheitere("\u201E:\u201C erwartet");
        ++pos_;
        ueberspringeLeerraum();
        return true;
    }

    // objekt picks which stack holds the contents and which character closes the container.
    struct Rahmen {
        bool objekt;
        std::size_t anfang;  // of its elements or members on their stack
    };

    // Inner containers remove their items from the shared stacks when they close, so everything
    // from anfang to the top belongs to this frame. For objects, Wert(Objekt) then sorts the
    // members and drops repeated keys.
    Wert schliesse(const Rahmen& r) {
        const auto von = static_cast<std::ptrdiff_t>(r.anfang);
        if (r.objekt) {
            Wert::Objekt objekt(std::make_move_iterator(mitglieder_.begin() + von),
                                std::make_move_iterator(mitglieder_.end()));
            mitglieder_.resize(r.anfang);
            return Wert(std::move(objekt));
        }
        Wert::Feld feld(std::make_move_iterator(elemente_.begin() + von), std::make_move_iterator(elemente_.end()));
        elemente_.resize(r.anfang);
        return Wert(std::move(feld));
    }

    // Called only when not at the end, because liesWert checks that first.
    bool liesSkalar(Wert& ergebnis) {
        const char32_t c = z_[pos_];
        switch (c) {
            case '"': {
                ++pos_;
                std::string text;
                if (!liesText(text)) return false;
                ergebnis = Wert(std::move(text));
                return true;
            }
            case 't': return liesWort(U"true", ergebnis, Wert(true));
            case 'f': return liesWort(U"false", ergebnis, Wert(false));
            case 'n': return liesWort(U"null", ergebnis, Wert());
            default:
                if (c == '-' || istZiffer(c)) return liesZahl(ergebnis);
                return scheitere("Wert erwartet");
        }
    }

    // Checks the JSON number grammar and stores the exact text, so no precision is lost. The
    // caller guarantees a '-' or a digit at pos_. "-0.5e+3" is accepted, while "1." and "1e" fail
    // with "Ziffer erwartet".
    bool liesZahl(Wert& ergebnis) {
        const std::size_t anfang = pos_;
        auto ziffer = [&] { return !amEnde() && istZiffer(z_[pos_]); };
        auto ziffern = [&] {
            while (ziffer()) ++pos_;
        };
        if (z_[pos_] == '-') {
            ++pos_;
            // A lone "-" or "-x" is rejected here; after this check z_[pos_] is known to be a
            // digit.
            if (!ziffer()) return scheitere("Wert erwartet");
        }
        // A leading 0 ends the integer part; a digit after it is left to the caller.
        if (z_[pos_] == '0') ++pos_;
        else ziffern();
        if (!amEnde() && z_[pos_] == '.') {
            ++pos_;
            if (!ziffer()) return scheitere("Ziffer erwartet");
            ziffern();
        }
        if (!amEnde() && (z_[pos_] == 'e' || z_[pos_] == 'E')) {
            ++pos_;
            if (!amEnde() && (z_[pos_] == '+' || z_[pos_] == '-')) ++pos_;
            if (!ziffer()) return scheitere("Ziffer erwartet");
            ziffern();
        }
        std::string text;
        text.reserve(pos_ - anfang);
        // Narrowing to char loses nothing, because every character accepted above is ASCII.
        for (std::size_t i = anfang; i < pos_; ++i) text.push_back(static_cast<char>(z_[i]));
        ergebnis = Wert(Wert::Zahl{std::move(text)});
        return true;
    }

    bool liesWort(std::u32string_view wort, Wert& ergebnis, Wert wert) {
        // substr clamps at the end of the text, so a cut-off "tru" compares unequal instead of
        // reading past it. "trueX" passes here, and the X then fails in the caller.
        if (std::u32string_view(z_).substr(pos_, wort.size()) != wort) return scheitere("unbekanntes Wort");
        pos_ += wort.size();
        ergebnis = std::move(wert);
        return true;
    }

    // After the opening quote, up to and including the closing one.
    bool liesText(std::string& text) {
        while (true) {
            if (amEnde()) return scheitere("Text nicht abgeschlossen");
            const char32_t c = z_[pos_++];
            if (c == '"') return true;
            if (c < 0x20) return scheitere("Steuerzeichen im Text");
            if (c != '\\') {
                haengeUtf8An(text, c);
                continue;
            }
            if (amEnde()) return scheitere("Text nicht abgeschlossen");
            const char32_t e = z_[pos_++];
            switch (e) {
                case '"': text.push_back('"'); break;
                case '\\': text.push_back('\\'); break;
                case '/': text.push_back('/'); break;
                case 'b': text.push_back('\b'); break;
                case 'f': text.push_back('\f'); break;
                case 'n': text.push_back('\n'); break;
                case 'r': text.push_back('\r'); break;
                case 't': text.push_back('\t'); break;
                case 'u': {
                    char32_t hoch = 0;
                    if (!liesUnicode(hoch)) return false;
                    // A low surrogate with no high surrogate before it is rejected.
                    if (hoch >= 0xDC00 && hoch <= 0xDFFF) return scheitere("Ersatzzeichen unvollst\u00E4ndig");
                    if (hoch >= 0xD800 && hoch <= 0xDBFF) {
                        if (pos_ + 1 >= z_.size() || z_[pos_] != '\\' || z_[pos_ + 1] != 'u')
                            return scheitere("Ersatzzeichen unvollst\u00E4ndig");
                        pos_ += 2;
                        char32_t tief = 0;
                        if (!liesUnicode(tief)) return false;
                        if (tief < 0xDC00 || tief > 0xDFFF) return scheitere("Ersatzzeichen unvollst\u00E4ndig");
                        hoch = 0x10000 + ((hoch - 0xD800) << 10) + (tief - 0xDC00);
                    }
                    haengeUtf8An(text, hoch);
                    break;
                }
                default: {
                    // The message names the character that follows the backslash.
                    std::string grund = "unbekanntes Escape \\";
                    haengeUtf8An(grund, e);
                    return scheitere(grund);
                }
            }
        }
    }

    // Reads exactly four hex digits of either case, most significant first; "00e9" gives 0xE9.
    // Fewer digits, or a non-hex character, fail.
    bool liesUnicode(char32_t& wert) {
        wert = 0;
        for (int i = 0; i < 4; ++i) {
            if (amEnde()) return scheitere("\\u unvollst\u00E4ndig");
            const char32_t c = z_[pos_];
            char32_t ziffer;
            if (c >= '0' && c <= '9') ziffer = c - '0';
            else if (c >= 'a' && c <= 'f') ziffer = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') ziffer = c - 'A' + 10;
            else return scheitere("\\u unvollst\u00E4ndig");
            wert = (wert << 4) | ziffer;
            ++pos_;
        }
        return true;
    }

    // The decoded input, indexed by pos_.
    std::u32string z_;
    std::size_t pos_ = 0;
    // The deepest depth at which any value started; liesDokument turns it into the level count.
    std::size_t tiefsteEbene_ = 0;
    Fehler fehler_;
    // The open containers, innermost last; elemente_ and mitglieder_ hold the finished items of
    // all open arrays and objects, one after another.
    std::vector<Rahmen> offen_;
    std::vector<Wert> elemente_;
    std::vector<Mitglied> mitglieder_;
};

}  // namespace

// Each call uses a new Leser, so no state carries over between documents. ebenen may be null.
std::optional<Fehler> liesDokument(std::string_view text, Wert& ergebnis, int* ebenen) {
    Leser leser(text);
    return leser.liesDokument(ergebnis, ebenen);
}

// ---------------------------------------------------------------------------
// Key paths and setting

std::optional<Fehler> liesPfad(std::string_view schluessel, std::vector<Schritt>& schritte) {
    // Dots separate names, and brackets hold an index or "+" for appending: "a.b[2][+]" gives name
    // a, name b, index 2, append. Empty names are skipped, so "a..b" reads like "a.b", and "a[1]b"
    // gives a, 1, b. A ']' outside brackets becomes part of a name.
    schritte.clear();
    auto fehler = [&](std::string_view rest) {
        return Fehler{"Schl\u00FCssel \u201E" + std::string(schluessel) + "\u201C: " + std::string(rest)};
    };
    // '.', '[' and ']' are ASCII, so the UTF-8 bytes can be scanned directly.
    std::string name;
    auto nameEnde = [&] {
        if (!name.empty()) schritte.push_back(Schritt{Schritt::Art::name, std::move(name), 0, {}});
        name.clear();
    };
    std::size_t i = 0;
    while (i < schluessel.size()) {
        const char c = schluessel[i];
        if (c == '.') {
            nameEnde();
            ++i;
        } else if (c == '[') {
            nameEnde();
            // The first ']' after the '[' closes it, so brackets inside an index make it fail the
            // digit check.
            const std::size_t zu = schluessel.find(']', i + 1);
            if (zu == std::string_view::npos) return fehler("] fehlt");
            const std::string_view innen = gekuerzt(schluessel.substr(i + 1, zu - i - 1));
            if (innen == "+") {
                schritte.push_back(Schritt{Schritt::Art::anhaengen, {}, 0, {}});
            } else if (!innen.empty() && nurZiffern(innen)) {
                Schritt s{Schritt::Art::index, {}, 0, {}};
                // Leading zeros are dropped but at least one digit stays: "007" gives "7", and
                // "000" gives "0" because the npos is clamped to the last position.
                const std::size_t erste = std::min(innen.find_first_not_of('0'), innen.size() - 1);
                s.indexText = std::string(innen.substr(erste));
                for (char d : s.indexText) {
                    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
                    const auto ziffer = static_cast<std::uint64_t>(d - '0');
                    // Saturates at the largest 64-bit value instead of wrapping, so an index that
                    // is too long still exceeds MAX_INDEX in setzeWert and misses in holen.
                    s.index = (s.index > (max - ziffer) / 10) ? max : s.index * 10 + ziffer;
                }
                schritte.push_back(std::move(s));
            } else {
                return fehler("Index \u201E" + std::string(innen) + "\u201C ist keine Zahl");
            }
            i = zu + 1;
        } else {
            name.push_back(c);
            ++i;
        }
    }
    nameEnde();
    return std::nullopt;
}

// Walks in place and creates containers along the path; any value of the wrong kind on the way is
// replaced, so setting "a.b" when a is a number turns a into an object. aufgefuellt sums the null
// elements added by index steps across calls; for example, index 3 on an empty array adds four.
std::optional<Fehler> setzeWert(Wert& wert, const std::vector<Schritt>& schritte, Wert neu, std::size_t& aufgefuellt) {
    // Walks down in place rather than recursing: a key path can be as long as
    // the host allows a text to be.
    Wert* ziel = &wert;
    for (const Schritt& s : schritte) {
        switch (s.art) {
            case Schritt::Art::name:
                if (ziel->art() != Wert::Art::objekt) *ziel = Wert(Wert::Objekt{});
                ziel = &ziel->mitglied(s.name);
                break;
            case Schritt::Art::index: {
                // Checked before any resize, so an oversized index never causes an allocation.
                if (s.index > MAX_INDEX) return Fehler{"Index " + s.indexText + " zu gro\u00DF"};
                if (ziel->art() != Wert::Art::feld) *ziel = Wert(Wert::Feld{});
                Wert::Feld& f = ziel->feld();
                const auto noetig = static_cast<std::size_t>(s.index) + 1;
                if (f.size() < noetig) {
                    const std::size_t dazu = noetig - f.size();
                    // Written as a subtraction so that the sum cannot overflow; aufgefuellt only
                    // grows under this check, so it never exceeds MAX_AUFGEFUELLT.
                    if (dazu > MAX_AUFGEFUELLT - aufgefuellt)
                        return Fehler{"Index " + s.indexText + " zu gro\u00DF (insgesamt zu viele Elemente)"};
                    aufgefuellt += dazu;
                    f.resize(noetig);
                }
                ziel = &f[static_cast<std::size_t>(s.index)];
                break;
            }
            case Schritt::Art::anhaengen: {
                if (ziel->art() != Wert::Art::feld) *ziel = Wert(Wert::Feld{});
                Wert::Feld& f = ziel->feld();
                // Always appends a new null element, which is not counted in aufgefuellt.
                f.emplace_back();
                ziel = &f.back();
                break;
            }
        }
    }
    *ziel = std::move(neu);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Writing

void maskiereText(std::string_view s, std::string& aus) { maskiereJson(s, aus, false); }

namespace {

// Appends to the caller's string. It recurses once per level of nesting, so the depth is bounded
// by how deeply the tree is nested.
class Schreiber {
public:
    Schreiber(std::optional<std::string_view> einzug, std::string& aus, std::size_t grenze)
        : einzug_(einzug), aus_(aus), grenze_(grenze) {}

    // False once the answer has grown beyond the limit.
    bool schreibeWert(const Wert& w, int tiefe) {
        // The limit is checked only when each value starts, so the output can pass grenze by up to
        // one value before the call fails; schreibe checks again at the end.
        if (aus_.size() > grenze_) return false;
        switch (w.art()) {
            case Wert::Art::null: aus_ += "null"; return true;
            case Wert::Art::wahrheit: aus_ += w.wahrheit() ? "true" : "false"; return true;
            case Wert::Art::zahl: aus_ += w.zahlText(); return true;
            case Wert::Art::text: maskiereText(w.text(), aus_); return true;
            case Wert::Art::feld: {
                const auto& f = w.feld();
                if (f.empty()) {
                    aus_ += "[]";
                    return true;
                }
                aus_.push_back('[');
                for (std::size_t i = 0; i < f.size(); ++i) {
                    if (i > 0) aus_.push_back(',');
                    // In compact mode neueZeile writes nothing, so the output is "[1,2]"; with "
                    // " as the indent it is "[\r  1,\r  2\r]".
                    neueZeile(tiefe + 1);
                    if (!schreibeWert(f[i], tiefe + 1)) return false;
                }
                neueZeile(tiefe);
                aus_.push_back(']');
                return true;
            }
            case Wert::Art::objekt: {
                const auto& o = w.objekt();
                if (o.empty()) {
                    aus_ += "{}";
                    return true;
                }
                aus_.push_back('{');
                for (std::size_t i = 0; i < o.size(); ++i) {
                    if (i > 0) aus_.push_back(',');
                    neueZeile(tiefe + 1);
                    maskiereText(o[i].schluessel, aus_);
                    // The space after the colon appears only in indented output.
                    aus_ += einzug_ ? ": " : ":";
                    if (!schreibeWert(o[i].wert, tiefe + 1)) return false;
                }
                neueZeile(tiefe);
                aus_.push_back('}');
                return true;
            }
        }
        return true;
    }

private:
    void neueZeile(int tiefe) {
        if (!einzug_) return;
        // Lines are separated by '\r' alone.
        aus_.push_back('\r');
        for (int i = 0; i < tiefe; ++i) aus_ += *einzug_;
    }

    std::optional<std::string_view> einzug_;
    std::string& aus_;
    std::size_t grenze_;
};

}  // namespace

// If the output exceeds grenze the call fails, and the partly written text stays in ausgabe; every
// caller here then discards it.
std::optional<Fehler> schreibe(const Wert& wert, std::optional<std::string_view> einzug, std::string& ausgabe,
                               std::size_t grenze) {
    Schreiber schreiber(einzug, ausgabe, grenze);
    if (!schreiber.schreibeWert(wert, 0) || ausgabe.size() > grenze) return Fehler{"Ergebnis zu gro\u00DF"};
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

// text is a valid JSON number; mantisseNichtNull tells whether any digit before the exponent is
// nonzero.
struct FMZahl {
    std::string text;
    bool mantisseNichtNull = false;
};

// Turns a number typed by a user into JSON number text. "007,50" gives "7.50", ".5" gives "0.5",
// "5." gives "5", "-0.0" gives "0.0", and "+3e2" gives "3e2". Blank input gives "0", and a
// malformed exponent, a second point or a non-digit gives nullopt.
std::optional<FMZahl> zerlegeFMZahl(std::string_view eingabe) {
    std::string t(gekuerzt(eingabe));
    if (t.empty()) return FMZahl{"0", false};
    // A comma counts as the decimal point only when no '.' is present; "1,000.5" keeps its comma
    // and then fails the digit check.
    if (t.find(',') != std::string::npos && t.find('.') == std::string::npos)
        std::replace(t.begin(), t.end(), ',', '.');
    std::string_view rest = t;
    bool negativ = false;
    if (!rest.empty() && rest[0] == '-') {
        negativ = true;
        rest.remove_prefix(1);
    } else if (!rest.empty() && rest[0] == '+') {
        rest.remove_prefix(1);
    }
    std::string_view mantisse = rest, exponent;
    const std::size_t e = rest.find_first_of("eE");
    const bool mitExponent = e != std::string_view::npos;
    if (mitExponent) {
        mantisse = rest.substr(0, e);
        exponent = rest.substr(e + 1);
        std::string_view ziffern = exponent;
        if (!ziffern.empty() && (ziffern[0] == '+' || ziffern[0] == '-')) ziffern.remove_prefix(1);
        // The exponent is kept exactly as written, sign and leading zeros included, since JSON
        // allows both: "1e+05" stays "1e+05".
        if (ziffern.empty() || !nurZiffern(ziffern)) return std::nullopt;
    }
    const std::size_t punkt = mantisse.find('.');
    std::string_view ganz = mantisse.substr(0, punkt), bruch;
    if (punkt != std::string_view::npos) {
        bruch = mantisse.substr(punkt + 1);
        if (bruch.find('.') != std::string_view::npos) return std::nullopt;
    }
    if (!nurZiffern(ganz) || !nurZiffern(bruch) || (ganz.empty() && bruch.empty())) return std::nullopt;
    const std::size_t erste = ganz.find_first_not_of('0');
    // JSON forbids leading zeros, so they are dropped; an empty or all-zero integer part becomes
    // "0".
    ganz = erste == std::string_view::npos ? std::string_view("0") : ganz.substr(erste);

    FMZahl z;
    auto nichtNull = [](std::string_view s) { return s.find_first_not_of('0') != std::string_view::npos; };
    z.mantisseNichtNull = nichtNull(ganz) || nichtNull(bruch);
    // The sign is dropped when every mantissa digit is zero, so "-0.00" becomes "0.00".
    if (negativ && z.mantisseNichtNull) z.text = "-";
    z.text += ganz;
    // "5." has an empty fraction; writing its point would make no JSON number.
    if (!bruch.empty()) {
        z.text += '.';
        z.text += bruch;
    }
    if (mitExponent) {
        z.text += 'e';
        z.text += exponent;
    }
    return z;
}

enum class Typ { raw, string, number, object, array, boolean, null };

// Accepts a digit from 0 to 6, the word, or the word with a "json" prefix, such as "2", "number"
// or "jsonnumber". The text is compared after gekuerzt and inKleinbuchstaben.
std::optional<Typ> typAusText(std::string_view text) {
    static constexpr std::pair<std::string_view, Typ> WOERTER[] = {
        {"0", Typ::raw},         {"raw", Typ::raw},         {"jsonraw", Typ::raw},
        {"1", Typ::string},      {"string", Typ::string},   {"jsonstring", Typ::string},
        {"2", Typ::number},      {"number", Typ::number},   {"jsonnumber", Typ::number},
        {"3", Typ::object},      {"object", Typ::object},   {"jsonobject", Typ::object},
        {"4", Typ::array},       {"array", Typ::array},     {"jsonarray", Typ::array},
        {"5", Typ::boolean},     {"boolean", Typ::boolean}, {"jsonboolean", Typ::boolean},
        {"6", Typ::null},        {"null", Typ::null},       {"jsonnull", Typ::null},
    };
    const std::string wort = inKleinbuchstaben(gekuerzt(text));
    for (const auto& [w, typ] : WOERTER)
        if (wort == w) return typ;
    return std::nullopt;
}

// The new value of one triple, and how many levels it nests.
std::optional<Fehler> neuerWert(Typ typ, const std::string& text, Wert& neu, int& ebenen) {
    // Scalars and empty containers count as one level.
    ebenen = 1;
    switch (typ) {
        case Typ::raw:
            // Text that reads as JSON is stored as the parsed value; anything else is stored as a
            // string. "[1]" therefore becomes an array and "abc" becomes the string "abc".
            if (liesDokument(text, neu, &ebenen)) {
                neu = Wert(text);
                ebenen = 1;
            }
            return std::nullopt;
        case Typ::string: neu = Wert(text); return std::nullopt;
        case Typ::number: {
            auto z = zerlegeFMZahl(text);
            if (!z) return Fehler{"\u201E" + text + "\u201C ist keine Zahl"};
            neu = Wert(Wert::Zahl{std::move(z->text)});
            return std::nullopt;
        }
        case Typ::object:
        case Typ::array: {
            const bool objekt = typ == Typ::object;
            // Blank text gives an empty container of the requested kind.
            if (gekuerzt(text).empty()) {
                neu = objekt ? Wert(Wert::Objekt{}) : Wert(Wert::Feld{});
                return std::nullopt;
            }
            // A value of the other kind is an error: "[1]" given as an object fails.
            if (auto f = liesDokument(text, neu, &ebenen)) return f;
            if (objekt && neu.art() != Wert::Art::objekt) return Fehler{"Wert ist kein JSON-Objekt"};
            if (!objekt && neu.art() != Wert::Art::feld) return Fehler{"Wert ist kein JSON-Feld (Array)"};
            return std::nullopt;
        }
        case Typ::boolean: {
            // "true" in any letter case is true. Otherwise the value is true only for a number
            // whose mantissa is nonzero: "0,5" is true, while "0", "false", "yes" and blank text
            // are false.
            if (inKleinbuchstaben(gekuerzt(text)) == "true") {
                neu = Wert(true);
            } else {
                // Judged by the digits before any exponent: 0e5 is zero.
                const auto z = zerlegeFMZahl(text);
                neu = Wert(z && z->mantisseNichtNull);
            }
            return std::nullopt;
        }
        case Typ::null: neu = Wert(); return std::nullopt;
    }
    return std::nullopt;
}

// Every error answer starts with "? ", followed by the message.
std::string antwort(const Fehler& f) { return "? " + f.text; }

// texte[0] is the JSON and is followed by key, value, type triples, applied in order. A blank
// document starts as null, which the first step replaces with a container. The first error aborts
// the whole call, and the result is written compact.
std::string setzen(const std::vector<std::string>& texte) {
    // Needs at least one triple and only whole triples: 4, 7, 10 and so on.
    if (texte.size() < 4 || (texte.size() - 1) % 3 != 0)
        return antwort(Fehler{"Parameter: JSON, dann je Angabe Schl\u00FCssel ; Wert ; Typ"});
    Wert dokument;
    if (!gekuerzt(texte[0]).empty()) {
        if (auto f = liesDokument(texte[0], dokument)) return antwort(*f);
    }
    std::size_t aufgefuellt = 0;
    std::vector<Schritt> schritte;
    for (std::size_t i = 1; i + 2 < texte.size(); i += 3) {
        const std::string& schluessel = texte[i];
        const std::string& wert = texte[i + 1];
        const std::string& typText = texte[i + 2];
        const auto typ = typAusText(typText);
        if (!typ) return antwort(Fehler{"Unbekannter Typ \u201E" + typText + "\u201C"});
        if (auto f = liesPfad(schluessel, schritte)) return antwort(*f);
        // A path with no steps, such as "" or "..", is refused; setzeWert would otherwise replace
        // the whole document.
        if (schritte.empty()) return antwort(Fehler{"Schl\u00FCssel fehlt"});
        Wert neu;
        int ebenen = 1;
        if (auto f = neuerWert(*typ, wert, neu, ebenen)) return antwort(*f);
        // Keeps every answer within what the parser reads back, and the
        // writer's recursion within the same bound.
        if (schritte.size() + static_cast<std::size_t>(ebenen) > static_cast<std::size_t>(MAX_EBENEN))
            return antwort(Fehler{"Schl\u00FCssel \u201E" + schluessel + "\u201C: zu tief verschachtelt"});
        // aufgefuellt is shared by all triples, so the padding limit applies to the whole call.
        if (auto f = setzeWert(dokument, schritte, std::move(neu), aufgefuellt)) return antwort(*f);
    }
    std::string aus;
    if (auto f = schreibe(dokument, std::nullopt, aus)) return antwort(*f);
    return aus;
}

// Answers with the value at the key. A missing member, an index out of range or a step into the
// wrong kind answers empty, just as null does. Booleans answer "1" or "0", numbers their stored
// text, strings their decoded text, and containers compact JSON. An empty path answers the whole
// document.
std::string holen(const std::vector<std::string>& texte) {
    if (texte.size() != 2) return antwort(Fehler{"Parameter: JSON ; Schl\u00FCssel"});
    Wert dokument;
    if (auto f = liesDokument(texte[0], dokument)) return antwort(*f);
    std::vector<Schritt> schritte;
    if (auto f = liesPfad(texte[1], schritte)) return antwort(*f);
    const Wert* w = &dokument;
    for (const Schritt& s : schritte) {
        switch (s.art) {
            case Schritt::Art::name:
                w = w->finde(s.name);
                break;
            case Schritt::Art::index:
                w = (w->art() == Wert::Art::feld && s.index < w->feld().size())
                        ? &w->feld()[static_cast<std::size_t>(s.index)]
                        : nullptr;
                break;
            case Schritt::Art::anhaengen: return antwort(Fehler{"[+] geht nur beim Setzen"});
        }
        if (!w) return {};
    }
    switch (w->art()) {
        case Wert::Art::null: return {};
        case Wert::Art::wahrheit: return w->wahrheit() ? "1" : "0";
        case Wert::Art::zahl: return w->zahlText();
        case Wert::Art::text: return w->text();
        case Wert::Art::feld:
        case Wert::Art::objekt: break;
    }
    std::string aus;
    if (auto f = schreibe(*w, std::nullopt, aus)) return antwort(*f);
    return aus;
}

// Rewrites the JSON indented by two spaces. Because it is read through Wert, object keys come out
// sorted, and only the first of any repeated key is kept.
std::string formatieren(const std::vector<std::string>& texte) {
    if (texte.size() != 1) return antwort(Fehler{"Parameter: JSON"});
    Wert dokument;
    if (auto f = liesDokument(texte[0], dokument)) return antwort(*f);
    std::string aus;
    if (auto f = schreibe(dokument, "  ", aus)) return antwort(*f);
    return aus;
}

}  // namespace

// Answers nullopt for text that zerlegeFMZahl rejects.
std::optional<std::string> zahlAusFMText(std::string_view text) {
    auto z = zerlegeFMZahl(text);
    if (!z) return std::nullopt;
    return std::move(z->text);
}

// 1 sets, 2 gets and 3 formats; any other number answers an empty string.
std::string aufruf(int art, const std::vector<std::string>& texte) {
    switch (art) {
        case 1: return setzen(texte);
        case 2: return holen(texte);
        case 3: return formatieren(texte);
        default: return {};
    }
}

}  // namespace velk::fmjson
