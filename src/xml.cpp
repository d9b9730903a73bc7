#include "xml.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <type_traits>
#include <utility>

#include "unicode.h"

namespace velk {

// Children are moved, never copied, when a parent's list grows.
static_assert(std::is_nothrow_move_constructible_v<MVXmlKnoten>);

namespace {

// ---------------------------------------------------------------------------
// From bytes to one UTF-8 text.

// The 32 characters that windows-1252 puts at 0x80..0x9F; its five holes
// keep the code point of the byte, as ISO-8859-1 does.
constexpr std::array<char16_t, 32> CP1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char kleinAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool beginntMit(BytesView d, std::string_view s) {
    return d.size() >= s.size() && std::memcmp(d.data(), s.data(), s.size()) == 0;
}

// The encoding named in the XML declaration, lower-cased; empty when none is
// named. Only ASCII matters for the names we know, and the replacement of
// invalid UTF-8 never swallows an ASCII byte, so the raw bytes serve as well
// as their decoded form.
std::string kodierungsName(BytesView d) {
    if (d.size() <= 4 || !beginntMit(d, "<?xml")) return {};
    std::string_view dekl = alsText(d);
    const auto gt = dekl.find('>');
    dekl = gt != std::string_view::npos ? dekl.substr(0, gt) : dekl.substr(0, 200);
    constexpr std::string_view wort = "encoding";
    std::size_t pos = std::string_view::npos;
    for (std::size_t i = 0; i + wort.size() <= dekl.size(); ++i) {
        std::size_t k = 0;
        while (k < wort.size() && kleinAscii(dekl[i + k]) == wort[k]) ++k;
        if (k == wort.size()) {
            pos = i + wort.size();
            break;
        }
    }
    if (pos == std::string_view::npos) return {};
    while (pos < dekl.size() && (dekl[pos] == ' ' || dekl[pos] == '=' || dekl[pos] == '"' || dekl[pos] == '\'')) ++pos;
    std::size_t ende = pos;
    while (ende < dekl.size() && dekl[ende] != '"' && dekl[ende] != '\'') ++ende;
    std::string name;
    for (char c : dekl.substr(pos, ende - pos)) name.push_back(kleinAscii(c));
    return name;
}

bool istEinByteKodierung(std::string_view name) {
    return name == "latin1" || name == "cp1252" || name == "iso-8859-1" || name == "iso_8859-1" ||
           name == "iso-8859-15" || name == "windows-1252";
}

std::string ausEinemByteJeZeichen(BytesView d, bool cp1252) {
    std::string t;
    t.reserve(d.size() + d.size() / 8);
    for (const std::uint8_t b : d) {
        if (b < 0x80) {
            t.push_back(static_cast<char>(b));
        } else if (cp1252 && b < 0xA0) {
            haengeUtf8An(t, CP1252[b - 0x80]);
        } else {
            t.push_back(static_cast<char>(0xC0 | (b >> 6)));
            t.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return t;
}

std::optional<std::string> ausUtf16(BytesView d, bool kleinesEnde) {
    std::string t;
    t.reserve(d.size() / 2 + d.size() / 4);
    const std::size_t n = d.size() / 2;  // a final odd byte is no unit
    auto einheit = [&](std::size_t i) -> char32_t {
        return kleinesEnde ? static_cast<char32_t>(d[2 * i] | d[2 * i + 1] << 8)
                           : static_cast<char32_t>(d[2 * i] << 8 | d[2 * i + 1]);
    };
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = einheit(i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c >= 0xDC00 || i + 1 >= n) return std::nullopt;
            const char32_t tief = einheit(i + 1);
            if (tief < 0xDC00 || tief > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (tief - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            t.push_back(static_cast<char>(c));
        } else {
            haengeUtf8An(t, c);
        }
    }
    return t;
}

// CR LF and every lone CR become LF, in one pass.
void zeilenendenZuLf(std::string_view quelle, std::string& ziel) {
    std::string t;
    t.reserve(quelle.size());
    for (std::size_t i = 0; i < quelle.size(); ++i) {
        const char c = quelle[i];
        if (c != '\r') {
            t.push_back(c);
            continue;
        }
        t.push_back('\n');
        if (i + 1 < quelle.size() && quelle[i + 1] == '\n') ++i;
    }
    ziel = std::move(t);
}

// ---------------------------------------------------------------------------
// Characters.

bool istXmlZeichen(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool istLeerzeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Byte classes for scanning character data of valid UTF-8: everything not
// plain needs a second look.
enum : std::uint8_t { SCHLICHT = 0, KLEINER = 1, UND = 2, GROESSER = 3, STEUER = 4, EF = 5 };

constexpr std::array<std::uint8_t, 256> zeichenKlassen() {
    std::array<std::uint8_t, 256> k{};
    for (unsigned c = 0; c < 0x20; ++c) k[c] = STEUER;
    k['\t'] = k['\n'] = k['\r'] = SCHLICHT;
    k['<'] = KLEINER;
    k['&'] = UND;
    k['>'] = GROESSER;
    k[0xEF] = EF;  // lead byte of U+FFFE and U+FFFF
    return k;
}
constexpr std::array<std::uint8_t, 256> KLASSE = zeichenKlassen();

// In valid UTF-8 the only code points outside the XML Char production are
// C0 controls and U+FFFE/U+FFFF: surrogates and values past U+10FFFF cannot
// be encoded.
bool sindXmlZeichen(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto k = KLASSE[static_cast<unsigned char>(s[i])];
        if (k == STEUER) return false;
        if (k == EF && i + 2 < s.size() && s[i + 1] == '\xBF' && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF')) {
            return false;
        }
    }
    return true;
}

// Characters that end a name besides white space.
constexpr std::array<bool, 128> namensEnden() {
    std::array<bool, 128> e{};
    for (char c : std::string_view("\t\n\v\f\r !\"&'/<=>?")) e[static_cast<unsigned char>(c)] = true;
    return e;
}
constexpr std::array<bool, 128> NAMENSENDE = namensEnden();

bool hexZiffer(char c, std::uint32_t& wert) {
    if (c >= '0' && c <= '9') wert = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') wert = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') wert = static_cast<std::uint32_t>(c - 'A' + 10);
    else return false;
    return true;
}

// The character of a reference (the text between "&" and ";"); none for
// anything but the five predefined names and numeric references to XML
// characters. No DTD is read, so no other entity exists.
std::optional<char32_t> referenz(std::string_view r) {
    if (r == "amp") return U'&';
    if (r == "lt") return U'<';
    if (r == "gt") return U'>';
    if (r == "quot") return U'"';
    if (r == "apos") return U'\'';
    if (r.size() < 2 || r[0] != '#') return std::nullopt;
    std::uint32_t basis = 10;
    std::size_t i = 1;
    if (r[1] == 'x') {
        basis = 16;
        i = 2;
    }
    if (i < r.size() && r[i] == '+') ++i;
    if (i >= r.size()) return std::nullopt;
    std::uint64_t wert = 0;
    for (; i < r.size(); ++i) {
        std::uint32_t ziffer;
        if (basis == 16) {
            if (!hexZiffer(r[i], ziffer)) return std::nullopt;
        } else {
            if (r[i] < '0' || r[i] > '9') return std::nullopt;
            ziffer = static_cast<std::uint32_t>(r[i] - '0');
        }
        wert = wert * basis + ziffer;
        if (wert > 0xFFFFFFFFu) return std::nullopt;
    }
    const auto c = static_cast<char32_t>(wert);
    if (!istXmlZeichen(c)) return std::nullopt;  // also refuses surrogates and values past U+10FFFF
    return c;
}

// Appends `text` with its references replaced; false for a reference that is
// not acceptable. Replacements are not scanned again.
bool haengeMitReferenzenAn(std::string_view text, std::string& ziel) {
    std::size_t i = 0;
    for (;;) {
        const auto und = text.find('&', i);
        if (und == std::string_view::npos) {
            ziel.append(text.substr(i));
            return true;
        }
        ziel.append(text.substr(i, und - i));
        const auto semikolon = text.find(';', und + 1);
        if (semikolon == std::string_view::npos) return false;
        const auto c = referenz(text.substr(und + 1, semikolon - und - 1));
        if (!c) return false;
        haengeUtf8An(ziel, *c);
        i = semikolon + 1;
    }
}

// ---------------------------------------------------------------------------
// The reader: one forward pass with an explicit stack of open elements, so a
// deep document costs heap, never the host's stack.

constexpr std::size_t MAX_TIEFE = 255;  // depth of the deepest element; the root has 0

class Leser {
public:
    explicit Leser(std::string_view text) : t_(text) {}

    std::optional<MVXmlKnoten> dokument() {
        if (beginnt("<?xml")) {
            const auto ende = t_.find("?>");
            if (ende == std::string_view::npos) return std::nullopt;
            if (ende > 5 && t_[5] != ' ' && t_[5] != '\t' && t_[5] != '\n') return std::nullopt;
            p_ = ende + 2;
        }
        std::optional<MVXmlKnoten> wurzel;
        for (;;) {
            ueberspringeLeerraum();
            if (p_ >= t_.size()) return wurzel;
            if (beginnt("<!--")) {
                if (!kommentar()) return std::nullopt;
            } else if (beginnt("<?")) {
                if (!verarbeitungsanweisung()) return std::nullopt;
            } else if (beginnt("<!DOCTYPE")) {
                if (wurzel || !doctype()) return std::nullopt;
            } else if (t_[p_] == '<') {
                if (wurzel) return std::nullopt;
                wurzel = element();
                if (!wurzel) return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
    }

private:
    struct Offen {
        MVXmlKnoten knoten;
        std::string_view vollerName;
        std::size_t ersteKind;  // where its finished children begin in `fertige_`
    };

    bool beginnt(std::string_view s) const {
        return p_ <= t_.size() && t_.size() - p_ >= s.size() && std::memcmp(t_.data() + p_, s.data(), s.size()) == 0;
    }

    bool ueberspringeLeerraum() {
        const std::size_t start = p_;
        while (p_ < t_.size() && istLeerzeichen(t_[p_])) ++p_;
        return p_ != start;
    }

    std::optional<std::string_view> liesName() {
        const std::size_t start = p_;
        while (p_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[p_]);
            if (c < 0x80) {
                if (NAMENSENDE[c]) break;
                ++p_;
                continue;
            }
            std::size_t q = p_;
            if (istWeissraum(naechstesZeichen(t_, q))) break;
            p_ = q;
        }
        if (p_ == start) return std::nullopt;
        const char erstes = t_[start];
        if ((erstes >= '0' && erstes <= '9') || erstes == '-' || erstes == '.') return std::nullopt;
        return t_.substr(start, p_ - start);
    }

    bool kommentar() {
        p_ += 4;
        const auto ende = t_.find("-->", p_);
        if (ende == std::string_view::npos) return false;
        if (t_.substr(p_, ende - p_).find("--") != std::string_view::npos) return false;
        p_ = ende + 3;
        return true;
    }

    bool verarbeitungsanweisung() {
        p_ += 2;
        const auto ende = t_.find("?>", p_);
        if (ende == std::string_view::npos) return false;
        const std::string_view anweisung = t_.substr(p_, ende - p_);
        std::size_t z = 0;
        while (z < anweisung.size()) {
            std::size_t q = z;
            if (istWeissraum(naechstesZeichen(anweisung, q))) break;
            z = q;
        }
        const std::string_view ziel = anweisung.substr(0, z);
        if (ziel.empty()) return false;
        if (ziel.size() == 3 && kleinAscii(ziel[0]) == 'x' && kleinAscii(ziel[1]) == 'm' && kleinAscii(ziel[2]) == 'l') {
            return false;  // a declaration anywhere but at the very start
        }
        p_ = ende + 2;
        return true;
    }

    // The internal subset is skipped, not read: quotes and brackets only
    // decide where the declaration ends.
    bool doctype() {
        p_ += 9;
        char anfuehrung = 0;
        long klammern = 0;
        for (; p_ < t_.size(); ++p_) {
            const char c = t_[p_];
            if (anfuehrung != 0) {
                if (c == anfuehrung) anfuehrung = 0;
            } else if (c == '"' || c == '\'') {
                anfuehrung = c;
            } else if (c == '[') {
                ++klammern;
            } else if (c == ']') {
                --klammern;
            } else if (c == '>' && klammern == 0) {
                ++p_;
                return true;
            }
        }
        return false;
    }

    // Attributes of a start tag up to "/>" or ">"; sets `leer` for "/>".
    bool attribute(MVXmlKnoten& knoten, bool& leer) {
        for (;;) {
            const bool raum = ueberspringeLeerraum();
            if (p_ < t_.size() && t_[p_] == '/' && beginnt("/>")) {
                p_ += 2;
                leer = true;
                return true;
            }
            if (p_ < t_.size() && t_[p_] == '>') {
                ++p_;
                leer = false;
                return true;
            }
            if (!raum) return false;
            const auto name = liesName();
            if (!name) return false;
            ueberspringeLeerraum();
            if (p_ >= t_.size() || t_[p_] != '=') return false;
            ++p_;
            ueberspringeLeerraum();
            if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) return false;
            const char anfuehrung = t_[p_++];
            const auto ende = t_.find(anfuehrung, p_);
            if (ende == std::string_view::npos) return false;
            const std::string_view roh = t_.substr(p_, ende - p_);
            p_ = ende + 1;
            if (roh.find('<') != std::string_view::npos) return false;

            std::string wert;
            if (!haengeMitReferenzenAn(roh, wert)) return false;
            for (char& c : wert) {
                if (c == '\t' || c == '\n' || c == '\r') c = ' ';
            }
            // Namespace declarations are dropped, but a repeated one is still
            // a duplicate.
            const bool namensraum = *name == "xmlns" || name->substr(0, 6) == "xmlns:";
            if (namensraum) {
                if (!namensraeume_.insert(*name).second) return false;
            } else if (!knoten.attr.try_emplace(std::string(*name), std::move(wert)).second) {
                return false;
            }
        }
    }

    // Character data up to the next "<": no C0 control, no U+FFFE/U+FFFF,
    // no "]]>", and only acceptable references.
    bool zeichendaten(std::string& inhalt) {
        const std::size_t start = p_;
        bool referenzen = false;
        for (;;) {
            while (p_ < t_.size() && KLASSE[static_cast<unsigned char>(t_[p_])] == SCHLICHT) ++p_;
            if (p_ >= t_.size()) return false;  // the text ends inside an element
            switch (KLASSE[static_cast<unsigned char>(t_[p_])]) {
                case KLEINER: {
                    const std::string_view text = t_.substr(start, p_ - start);
                    if (!referenzen) {
                        inhalt.append(text);
                        return true;
                    }
                    return haengeMitReferenzenAn(text, inhalt);
                }
                case UND:
                    referenzen = true;
                    break;
                case GROESSER:
                    if (p_ - start >= 2 && t_[p_ - 1] == ']' && t_[p_ - 2] == ']') return false;
                    break;
                case STEUER:
                    return false;
                default:  // EF
                    if (p_ + 2 < t_.size() && t_[p_ + 1] == '\xBF' && (t_[p_ + 2] == '\xBE' || t_[p_ + 2] == '\xBF')) {
                        return false;
                    }
                    break;
            }
            ++p_;
        }
    }

    // One element from its "<", children included. Finished children wait
    // on one shared stack until their parent closes and takes them all into
    // a list of exactly their number: no list grows child by child.
    std::optional<MVXmlKnoten> element() {
        std::vector<Offen> stapel;
        fertige_.clear();
        for (;;) {
            // At the "<" of a start tag; its depth is the number of open
            // elements around it.
            if (stapel.size() > MAX_TIEFE) return std::nullopt;
            ++p_;
            const auto vollerName = liesName();
            if (!vollerName) return std::nullopt;
            MVXmlKnoten knoten;
            const auto doppelpunkt = vollerName->rfind(':');
            knoten.name = doppelpunkt == std::string_view::npos ? *vollerName : vollerName->substr(doppelpunkt + 1);
            namensraeume_.clear();
            bool leer = false;
            if (!attribute(knoten, leer)) return std::nullopt;
            if (leer) {
                if (stapel.empty()) return knoten;
                fertige_.push_back(std::move(knoten));
            } else {
                stapel.push_back(Offen{std::move(knoten), *vollerName, fertige_.size()});
            }

            // Content of the innermost open element, until a child starts.
            for (;;) {
                if (p_ >= t_.size()) return std::nullopt;
                if (t_[p_] != '<') {
                    if (!zeichendaten(stapel.back().knoten.inhalt)) return std::nullopt;
                    continue;
                }
                const char naechstes = p_ + 1 < t_.size() ? t_[p_ + 1] : 0;
                if (naechstes == '/') {
                    p_ += 2;
                    const auto name = liesName();
                    if (!name) return std::nullopt;
                    ueberspringeLeerraum();
                    if (p_ >= t_.size() || t_[p_] != '>') return std::nullopt;
                    ++p_;
                    Offen& offen = stapel.back();
                    if (*name != offen.vollerName) return std::nullopt;
                    if (offen.ersteKind == 0) {
                        // All that waits are its children: hand over the
                        // stack itself rather than hold every node twice,
                        // which for the root of a huge document would be
                        // the peak of the whole parse.
                        offen.knoten.kinderListe = std::move(fertige_);
                        fertige_ = {};
                    } else {
                        const auto erste = fertige_.begin() + static_cast<std::ptrdiff_t>(offen.ersteKind);
                        offen.knoten.kinderListe.assign(std::make_move_iterator(erste),
                                                        std::make_move_iterator(fertige_.end()));
                        fertige_.erase(erste, fertige_.end());
                    }
                    MVXmlKnoten fertig = std::move(offen.knoten);
                    stapel.pop_back();
                    if (stapel.empty()) return fertig;
                    fertige_.push_back(std::move(fertig));
                } else if (naechstes == '!' && beginnt("<!--")) {
                    if (!kommentar()) return std::nullopt;
                } else if (naechstes == '!' && beginnt("<![CDATA[")) {
                    p_ += 9;
                    const auto ende = t_.find("]]>", p_);
                    if (ende == std::string_view::npos) return std::nullopt;
                    const std::string_view text = t_.substr(p_, ende - p_);
                    if (!sindXmlZeichen(text)) return std::nullopt;
                    stapel.back().knoten.inhalt.append(text);
                    p_ = ende + 3;
                } else if (naechstes == '?') {
                    if (!verarbeitungsanweisung()) return std::nullopt;
                } else {
                    break;  // a child element
                }
            }
        }
    }

    std::string_view t_;
    std::size_t p_ = 0;
    std::set<std::string_view> namensraeume_;  // xmlns names of the current start tag
    std::vector<MVXmlKnoten> fertige_;
};

}  // namespace

std::string normalisiereZeilenenden(std::string_view text) {
    std::string t;
    t.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        t.push_back(text[i]);
    }
    return t;
}

std::optional<MVXmlKnoten> liesXml(BytesView daten) {
    try {
        std::string eigen;  // the decoded text, when it differs from the input
        std::string_view text;
        if (beginntMit(daten, "\xFF\xFE") || beginntMit(daten, "\xFE\xFF")) {
            auto t = ausUtf16(daten.subspan(2), daten[0] == 0xFF);
            if (!t) return std::nullopt;
            eigen = std::move(*t);
            text = eigen;
        } else {
            if (beginntMit(daten, "\xEF\xBB\xBF")) daten = daten.subspan(3);
            const std::string kodierung = kodierungsName(daten);
            if (istEinByteKodierung(kodierung)) {
                eigen = ausEinemByteJeZeichen(daten, kodierung.find("1252") != std::string::npos);
                text = eigen;
            } else {
                text = alsText(daten);
                if (!istGueltigesUtf8(text)) return std::nullopt;
            }
        }
        if (text.find('\r') != std::string_view::npos) {
            zeilenendenZuLf(text, eigen);
            text = eigen;
        }
        return Leser(text).dokument();
    } catch (const std::bad_alloc&) {
        // A document too large for this process to hold as a tree is refused
        // like any other it cannot read.
        return std::nullopt;
    }
}

std::vector<const MVXmlKnoten*> kinder(const MVXmlKnoten& knoten, std::string_view name) {
    std::vector<const MVXmlKnoten*> gefunden;
    for (const auto& kind : knoten.kinderListe) {
        if (kind.name == name) gefunden.push_back(&kind);
    }
    return gefunden;
}

std::vector<const MVXmlKnoten*> alleKinder(const MVXmlKnoten& knoten) {
    std::vector<const MVXmlKnoten*> alle;
    alle.reserve(knoten.kinderListe.size());
    for (const auto& kind : knoten.kinderListe) alle.push_back(&kind);
    return alle;
}

std::string_view knotenName(const MVXmlKnoten& knoten) { return knoten.name; }
std::string_view knotenText(const MVXmlKnoten& knoten) { return knoten.inhalt; }

const MVXmlKnoten* finde(const MVXmlKnoten& knoten, std::string_view pfad) {
    const MVXmlKnoten* aktuell = &knoten;
    std::size_t pos = 0;
    while (pos <= pfad.size()) {
        auto ende = pfad.find('/', pos);
        if (ende == std::string_view::npos) ende = pfad.size();
        const std::string_view schritt = pfad.substr(pos, ende - pos);
        pos = ende + 1;
        if (schritt.empty()) continue;
        const MVXmlKnoten* naechster = nullptr;
        for (const auto& kind : aktuell->kinderListe) {
            if (kind.name == schritt) {
                naechster = &kind;
                break;
            }
        }
        if (!naechster) return nullptr;
        aktuell = naechster;
    }
    return aktuell;
}

std::optional<std::string> attribut(const MVXmlKnoten* knoten, std::string_view name) {
    if (!knoten) return std::nullopt;
    const auto it = knoten->attr.find(name);
    if (it == knoten->attr.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> attribut(const MVXmlKnoten& knoten, std::string_view name) {
    return attribut(&knoten, name);
}

}  // namespace velk
