#include "xml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "unicode.h"

namespace velk {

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

// The text with CR LF and every lone CR as LF, copied in stretches between
// CRs.
void kopiereMitLf(std::string_view quelle, std::string& ziel) {
    ziel.clear();
    ziel.reserve(quelle.size());
    std::size_t i = 0;
    while (i < quelle.size()) {
        const void* cr = std::memchr(quelle.data() + i, '\r', quelle.size() - i);
        const std::size_t bis = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - quelle.data()) : quelle.size();
        ziel.append(quelle.data() + i, bis - i);
        if (bis == quelle.size()) break;
        ziel.push_back('\n');
        i = bis + 1;
        if (i < quelle.size() && quelle[i] == '\n') ++i;
    }
}

// The same in place: the text only shrinks.
void zeilenendenZuLf(std::string& t) {
    const auto erstes = t.find('\r');
    if (erstes == std::string::npos) return;
    char* const s = t.data();
    const std::size_t n = t.size();
    std::size_t w = erstes;
    std::size_t i = erstes;
    while (i < n) {
        // s[i] is a CR
        s[w++] = '\n';
        ++i;
        if (i < n && s[i] == '\n') ++i;
        const void* cr = std::memchr(s + i, '\r', n - i);
        const std::size_t bis = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s) : n;
        std::memmove(s + w, s + i, bis - i);
        w += bis - i;
        i = bis;
    }
    t.resize(w);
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

// Replaces the references in the `laenge` bytes at `s` where they stand and
// gives the new length; none for a reference that is not acceptable.
// Replacements are not scanned again. Every reference is longer than the
// UTF-8 of its character ("&#x10000;" is nine bytes for four), so the
// writing never overtakes the reading.
std::optional<std::size_t> ersetzeAnOrt(char* s, std::size_t laenge) {
    const void* erstes = std::memchr(s, '&', laenge);
    if (!erstes) return laenge;
    std::size_t i = static_cast<std::size_t>(static_cast<const char*>(erstes) - s);
    std::size_t w = i;
    while (i < laenge) {
        // s[i] is an "&"
        const void* sk = std::memchr(s + i + 1, ';', laenge - i - 1);
        if (!sk) return std::nullopt;
        const std::size_t semikolon = static_cast<std::size_t>(static_cast<const char*>(sk) - s);
        const auto c = referenz(std::string_view(s + i + 1, semikolon - i - 1));
        if (!c) return std::nullopt;
        w += schreibeUtf8(s + w, *c);
        i = semikolon + 1;
        const void* und = std::memchr(s + i, '&', laenge - i);
        const std::size_t bis = und ? static_cast<std::size_t>(static_cast<const char*>(und) - s) : laenge;
        std::memmove(s + w, s + i, bis - i);
        w += bis - i;
        i = bis;
    }
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// The store of one document.

namespace xml_intern {

struct Attr {
    std::uint32_t nameAnfang;
    std::uint32_t nameLaenge;
    std::uint32_t wertAnfang;
    std::uint32_t wertLaenge;
};

// Offsets into the joined texts carry this bit; all others point into the
// decoded text. The limit keeps both below it.
constexpr std::uint32_t ZUSATZ = 0x80000000u;
static_assert(XML_BAUM_GRENZE < ZUSATZ);

struct Dokument {
    // The decoded document. Character data and attribute values are
    // replaced where they stand, so names and texts are views into it.
    std::string text;
    // The texts of elements whose character data comes in several pieces
    // (around children, comments, CDATA), each joined once.
    std::string zusatz;
    // All elements in document order: an element's subtree follows it.
    std::vector<MVXmlKnoten> knoten;
    // All attributes in document order of their elements, each element's
    // ordered by name.
    std::vector<Attr> attr;
    std::atomic<std::uint32_t> anteile{1};

    std::string_view ansicht(std::uint32_t anfang, std::uint32_t laenge) const {
        if (anfang & ZUSATZ) return {zusatz.data() + (anfang & ~ZUSATZ), laenge};
        return {text.data() + anfang, laenge};
    }

    // What the tree holds, counted against the limit.
    std::size_t belegt() const {
        return text.size() + zusatz.size() + knoten.size() * sizeof(MVXmlKnoten) + attr.size() * sizeof(Attr);
    }
};

// The parser and the queries: the only code that sees an element's fields.
struct Bau {
    static void setze(MVXmlKnoten& k, Dokument* d, std::uint32_t index, std::uint32_t nameAnfang,
                      std::uint32_t nameLaenge, std::uint32_t attrAnfang) {
        k.dok_ = d;
        k.index_ = index;
        k.nameAnfang_ = nameAnfang;
        k.nameLaenge_ = nameLaenge;
        k.attrAnfang_ = attrAnfang;
    }
    static void schliesse(MVXmlKnoten& k, std::uint32_t umfang, std::uint32_t textAnfang, std::uint32_t textLaenge) {
        k.umfang_ = umfang;
        k.textAnfang_ = textAnfang;
        k.textLaenge_ = textLaenge;
    }
    static void kopiere(MVXmlKnoten& z, const MVXmlKnoten& q) {
        z.dok_ = q.dok_;
        z.index_ = q.index_;
        z.umfang_ = q.umfang_;
        z.nameAnfang_ = q.nameAnfang_;
        z.nameLaenge_ = q.nameLaenge_;
        z.textAnfang_ = q.textAnfang_;
        z.textLaenge_ = q.textLaenge_;
        z.attrAnfang_ = q.attrAnfang_;
        z.eigner_ = q.eigner_;
    }
    static void gibFrei(MVXmlKnoten& k) {
        if (k.eigner_ && k.dok_->anteile.fetch_sub(1, std::memory_order_acq_rel) == 1) delete k.dok_;
        loese(k);
    }
    static void teile(MVXmlKnoten& k) {
        if (k.eigner_) k.dok_->anteile.fetch_add(1, std::memory_order_relaxed);
    }
    static MVXmlKnoten eigner(std::unique_ptr<Dokument> d) {
        MVXmlKnoten w;
        kopiere(w, d->knoten.front());
        w.eigner_ = true;
        d.release();
        return w;
    }
    static void loese(MVXmlKnoten& k) {
        k.eigner_ = false;
        k.dok_ = nullptr;
    }

    static std::string_view name(const MVXmlKnoten& k) {
        return k.dok_ ? std::string_view(k.dok_->text.data() + k.nameAnfang_, k.nameLaenge_) : std::string_view();
    }
    static std::string_view text(const MVXmlKnoten& k) {
        return k.dok_ ? k.dok_->ansicht(k.textAnfang_, k.textLaenge_) : std::string_view();
    }
    static bool heisst(const Dokument& d, const MVXmlKnoten& k, std::string_view name) {
        return k.nameLaenge_ == name.size() &&
               (name.empty() || std::memcmp(d.text.data() + k.nameAnfang_, name.data(), name.size()) == 0);
    }

    // Walks the children: each is followed by its subtree, which the walk
    // steps over at once.
    template <typename F>
    static void jedesKind(const MVXmlKnoten& k, F&& f) {
        if (!k.dok_) return;
        const MVXmlKnoten* alle = k.dok_->knoten.data();
        const std::uint32_t ende = k.index_ + k.umfang_;
        for (std::uint32_t i = k.index_ + 1; i < ende; i += alle[i].umfang_) {
            if (!f(alle[i])) return;
        }
    }

    static std::pair<const Attr*, const Attr*> attribute(const MVXmlKnoten& k) {
        if (!k.dok_ || k.dok_->attr.empty()) return {nullptr, nullptr};
        const Dokument& d = *k.dok_;
        const std::size_t ende = k.index_ + 1u < d.knoten.size() ? d.knoten[k.index_ + 1u].attrAnfang_ : d.attr.size();
        return {d.attr.data() + k.attrAnfang_, d.attr.data() + ende};
    }

    static const Dokument* dokument(const MVXmlKnoten& k) { return k.dok_; }
};

}  // namespace xml_intern

using xml_intern::Attr;
using xml_intern::Bau;
using xml_intern::Dokument;

namespace {

// ---------------------------------------------------------------------------
// The reader: one forward pass with an explicit stack of open elements, so a
// deep document costs heap, never the host's stack.

constexpr std::size_t MAX_TIEFE = 255;  // depth of the deepest element; the root has 0

const Bau BAU{};

class Leser {
public:
    Leser(Dokument& d, std::size_t grenze) : d_(d), t_(d.text), roh_(d.text.data()), grenze_(grenze) {}

    // True when the document holds exactly one root, which is then the first
    // of the store's elements.
    bool dokument() {
        if (beginnt("<?xml")) {
            const auto ende = t_.find("?>");
            if (ende == std::string_view::npos) return false;
            if (ende > 5 && t_[5] != ' ' && t_[5] != '\t' && t_[5] != '\n') return false;
            p_ = ende + 2;
        }
        bool wurzel = false;
        for (;;) {
            ueberspringeLeerraum();
            if (p_ >= t_.size()) return wurzel;
            if (beginnt("<!--")) {
                if (!kommentar()) return false;
            } else if (beginnt("<?")) {
                if (!verarbeitungsanweisung()) return false;
            } else if (beginnt("<!DOCTYPE")) {
                if (wurzel || !doctype()) return false;
            } else if (t_[p_] == '<') {
                if (wurzel || !element()) return false;
                wurzel = true;
            } else {
                return false;
            }
        }
    }

private:
    struct Offen {
        std::string_view vollerName;
        std::uint32_t index;
        std::uint32_t textAnfang;  // its first piece of text, while it has only one
        std::uint32_t textLaenge;
        bool gesammelt;  // its pieces are being joined in sammel_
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

    std::uint32_t stelle(std::string_view teil) const { return static_cast<std::uint32_t>(teil.data() - t_.data()); }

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

    bool passt(std::size_t mehr) const { return d_.belegt() + mehr <= grenze_; }

    std::string_view attrName(const Attr& a) const { return {roh_ + a.nameAnfang, a.nameLaenge}; }

    // Attributes of a start tag up to "/>" or ">"; sets `leer` for "/>".
    bool attribute(bool& leer) {
        const std::size_t erstes = d_.attr.size();
        namensraeume_.clear();
        for (;;) {
            const bool raum = ueberspringeLeerraum();
            if (p_ < t_.size() && t_[p_] == '/' && beginnt("/>")) {
                p_ += 2;
                leer = true;
                return ordne(erstes);
            }
            if (p_ < t_.size() && t_[p_] == '>') {
                ++p_;
                leer = false;
                return ordne(erstes);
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
            const std::size_t anfang = p_;
            p_ = ende + 1;
            if (std::memchr(roh_ + anfang, '<', ende - anfang)) return false;

            const auto laenge = ersetzeAnOrt(roh_ + anfang, ende - anfang);
            if (!laenge) return false;
            for (char* c = roh_ + anfang; c != roh_ + anfang + *laenge; ++c) {
                if (*c == '\t' || *c == '\n' || *c == '\r') *c = ' ';
            }
            // Namespace declarations are dropped, but a repeated one is still
            // a duplicate.
            if (*name == "xmlns" || name->substr(0, 6) == "xmlns:") {
                namensraeume_.push_back(*name);
            } else {
                if (!passt(sizeof(Attr))) return false;
                d_.attr.push_back(Attr{stelle(*name), static_cast<std::uint32_t>(name->size()),
                                       static_cast<std::uint32_t>(anfang), static_cast<std::uint32_t>(*laenge)});
            }
        }
    }

    // Puts the attributes of the start tag just read in order of their names;
    // false for a name given twice.
    bool ordne(std::size_t erstes) {
        if (d_.attr.size() - erstes > 1) {
            const auto anfang = d_.attr.begin() + static_cast<std::ptrdiff_t>(erstes);
            std::sort(anfang, d_.attr.end(), [this](const Attr& a, const Attr& b) { return attrName(a) < attrName(b); });
            const auto doppelt = std::adjacent_find(
                anfang, d_.attr.end(), [this](const Attr& a, const Attr& b) { return attrName(a) == attrName(b); });
            if (doppelt != d_.attr.end()) return false;
        }
        if (namensraeume_.size() > 1) {
            std::sort(namensraeume_.begin(), namensraeume_.end());
            if (std::adjacent_find(namensraeume_.begin(), namensraeume_.end()) != namensraeume_.end()) return false;
        }
        return true;
    }

    // A piece of text directly inside the innermost open element. The first
    // stays a view where it stands; only an element with a second piece
    // gets its text joined.
    void stueck(std::size_t anfang, std::size_t laenge) {
        if (laenge == 0) return;
        Offen& o = stapel_.back();
        if (!o.gesammelt) {
            if (o.textLaenge == 0) {
                o.textAnfang = static_cast<std::uint32_t>(anfang);
                o.textLaenge = static_cast<std::uint32_t>(laenge);
                return;
            }
            if (sammel_.size() < stapel_.size()) sammel_.resize(stapel_.size());
            sammel_[stapel_.size() - 1].assign(roh_ + o.textAnfang, o.textLaenge);
            o.gesammelt = true;
        }
        sammel_[stapel_.size() - 1].append(roh_ + anfang, laenge);
    }

    // Character data up to the next "<": no C0 control, no U+FFFE/U+FFFF,
    // no "]]>", and only acceptable references.
    bool zeichendaten() {
        const std::size_t start = p_;
        bool referenzen = false;
        for (;;) {
            while (p_ < t_.size() && KLASSE[static_cast<unsigned char>(t_[p_])] == SCHLICHT) ++p_;
            if (p_ >= t_.size()) return false;  // the text ends inside an element
            switch (KLASSE[static_cast<unsigned char>(t_[p_])]) {
                case KLEINER: {
                    std::size_t laenge = p_ - start;
                    if (referenzen) {
                        const auto neu = ersetzeAnOrt(roh_ + start, laenge);
                        if (!neu) return false;
                        laenge = *neu;
                    }
                    stueck(start, laenge);
                    return true;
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

    // The end of the innermost open element: its subtree is complete, and
    // its text is known.
    bool schliesse() {
        const Offen& o = stapel_.back();
        std::uint32_t textAnfang = o.textAnfang;
        std::uint32_t textLaenge = o.textLaenge;
        if (o.gesammelt) {
            std::string& s = sammel_[stapel_.size() - 1];
            if (!passt(s.size())) return false;
            textAnfang = xml_intern::ZUSATZ | static_cast<std::uint32_t>(d_.zusatz.size());
            textLaenge = static_cast<std::uint32_t>(s.size());
            d_.zusatz.append(s);
            // A rare long text does not keep its room for the rest of the parse.
            if (s.capacity() > (std::size_t{1} << 16)) {
                std::string().swap(s);
            } else {
                s.clear();
            }
        }
        Bau::schliesse(d_.knoten[o.index], static_cast<std::uint32_t>(d_.knoten.size() - o.index), textAnfang,
                       textLaenge);
        stapel_.pop_back();
        return true;
    }

    // The root element from its "<", everything inside included.
    bool element() {
        stapel_.clear();
        for (;;) {
            // At the "<" of a start tag; its depth is the number of open
            // elements around it.
            if (stapel_.size() > MAX_TIEFE) return false;
            ++p_;
            const auto vollerName = liesName();
            if (!vollerName) return false;
            if (!passt(sizeof(MVXmlKnoten))) return false;
            const auto doppelpunkt = vollerName->rfind(':');
            const std::string_view name =
                doppelpunkt == std::string_view::npos ? *vollerName : vollerName->substr(doppelpunkt + 1);
            const auto index = static_cast<std::uint32_t>(d_.knoten.size());
            Bau::setze(d_.knoten.emplace_back(BAU), &d_, index, stelle(name), static_cast<std::uint32_t>(name.size()),
                       static_cast<std::uint32_t>(d_.attr.size()));
            bool leer = false;
            if (!attribute(leer)) return false;
            if (leer) {
                if (stapel_.empty()) return true;
            } else {
                stapel_.push_back(Offen{*vollerName, index, 0, 0, false});
            }

            // Content of the innermost open element, until a child starts.
            for (;;) {
                if (p_ >= t_.size()) return false;
                if (t_[p_] != '<') {
                    if (!zeichendaten()) return false;
                    continue;
                }
                const char naechstes = p_ + 1 < t_.size() ? t_[p_ + 1] : 0;
                if (naechstes == '/') {
                    p_ += 2;
                    const auto name = liesName();
                    if (!name) return false;
                    ueberspringeLeerraum();
                    if (p_ >= t_.size() || t_[p_] != '>') return false;
                    ++p_;
                    if (*name != stapel_.back().vollerName) return false;
                    if (!schliesse()) return false;
                    if (stapel_.empty()) return true;
                } else if (naechstes == '!' && beginnt("<!--")) {
                    if (!kommentar()) return false;
                } else if (naechstes == '!' && beginnt("<![CDATA[")) {
                    p_ += 9;
                    const auto ende = t_.find("]]>", p_);
                    if (ende == std::string_view::npos) return false;
                    if (!sindXmlZeichen(t_.substr(p_, ende - p_))) return false;
                    stueck(p_, ende - p_);
                    p_ = ende + 3;
                } else if (naechstes == '?') {
                    if (!verarbeitungsanweisung()) return false;
                } else {
                    break;  // a child element
                }
            }
        }
    }

    Dokument& d_;
    std::string_view t_;
    char* roh_;
    std::size_t grenze_;
    std::size_t p_ = 0;
    std::vector<Offen> stapel_;
    std::vector<std::string> sammel_;              // joined text per depth of open elements
    std::vector<std::string_view> namensraeume_;  // xmlns names of the current start tag
};

// The number of elements in the text if the reader accepts it: every "<"
// that opens no end tag, comment, CDATA section, declaration or processing
// instruction, those skipped as the reader skips them. For a text the reader
// refuses it may be anything.
std::size_t zaehleElemente(std::string_view t) {
    std::size_t n = 0;
    std::size_t p = 0;
    auto hinter = [&](std::string_view ende, std::size_t ab) {
        const auto e = t.find(ende, ab);
        return e == std::string_view::npos ? t.size() : e + ende.size();
    };
    while ((p = t.find('<', p)) != std::string_view::npos) {
        const std::string_view rest = t.substr(p);
        if (rest.size() < 2) break;
        const char c = rest[1];
        if (c == '/') {
            p += 2;
        } else if (c == '?') {
            p = hinter("?>", p + 2);
        } else if (c != '!') {
            ++n;
            ++p;
        } else if (rest.starts_with("<!--")) {
            p = hinter("-->", p + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            p = hinter("]]>", p + 9);
        } else if (rest.starts_with("<!DOCTYPE")) {
            char anfuehrung = 0;
            long klammern = 0;
            for (p += 9; p < t.size(); ++p) {
                const char z = t[p];
                if (anfuehrung != 0) {
                    if (z == anfuehrung) anfuehrung = 0;
                } else if (z == '"' || z == '\'') {
                    anfuehrung = z;
                } else if (z == '[') {
                    ++klammern;
                } else if (z == ']') {
                    --klammern;
                } else if (z == '>' && klammern == 0) {
                    break;
                }
            }
        } else {
            p += 2;
        }
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Elements as handles.

MVXmlKnoten::MVXmlKnoten(const MVXmlKnoten& anderer) noexcept {
    Bau::kopiere(*this, anderer);
    Bau::teile(*this);
}

MVXmlKnoten::MVXmlKnoten(MVXmlKnoten&& anderer) noexcept {
    Bau::kopiere(*this, anderer);
    if (eigner_) Bau::loese(anderer);
}

MVXmlKnoten& MVXmlKnoten::operator=(const MVXmlKnoten& anderer) noexcept {
    if (this != &anderer) {
        MVXmlKnoten kopie(anderer);
        *this = std::move(kopie);
    }
    return *this;
}

MVXmlKnoten& MVXmlKnoten::operator=(MVXmlKnoten&& anderer) noexcept {
    if (this != &anderer) {
        Bau::gibFrei(*this);
        Bau::kopiere(*this, anderer);
        if (eigner_) Bau::loese(anderer);
    }
    return *this;
}

MVXmlKnoten::~MVXmlKnoten() { Bau::gibFrei(*this); }

// ---------------------------------------------------------------------------

std::string normalisiereZeilenenden(std::string_view text) {
    std::string t;
    t.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        t.push_back(text[i]);
    }
    return t;
}

std::optional<MVXmlKnoten> liesXml(BytesView daten) { return liesXml(daten, XML_BAUM_GRENZE); }

std::optional<MVXmlKnoten> liesXml(BytesView daten, std::size_t grenze) {
    grenze = std::min(grenze, XML_BAUM_GRENZE);
    try {
        // Every decoding yields at least half as many bytes as it reads.
        if (daten.size() / 2 > grenze) return std::nullopt;
        auto dok = std::make_unique<Dokument>();
        std::string& text = dok->text;
        if (beginntMit(daten, "\xFF\xFE") || beginntMit(daten, "\xFE\xFF")) {
            auto t = ausUtf16(daten.subspan(2), daten[0] == 0xFF);
            if (!t) return std::nullopt;
            text = std::move(*t);
            zeilenendenZuLf(text);
        } else {
            if (beginntMit(daten, "\xEF\xBB\xBF")) daten = daten.subspan(3);
            const std::string kodierung = kodierungsName(daten);
            if (istEinByteKodierung(kodierung)) {
                text = ausEinemByteJeZeichen(daten, kodierung.find("1252") != std::string::npos);
                zeilenendenZuLf(text);
            } else {
                const std::string_view roh = alsText(daten);
                if (!istGueltigesUtf8(roh)) return std::nullopt;
                kopiereMitLf(roh, text);
            }
        }
        if (text.size() > grenze) return std::nullopt;
        // A tree that cannot fit is refused before it is built, and one that
        // can gets room for exactly its elements.
        const std::size_t elemente = zaehleElemente(text);
        if (elemente > (grenze - text.size()) / sizeof(MVXmlKnoten)) return std::nullopt;
        dok->knoten.reserve(elemente);
        if (!Leser(*dok, grenze).dokument()) return std::nullopt;
        if (dok->attr.capacity() - dok->attr.size() > dok->attr.size() / 4 + 64) dok->attr.shrink_to_fit();
        return Bau::eigner(std::move(dok));
    } catch (const std::bad_alloc&) {
        // A document too large for this process to hold as a tree is refused
        // like any other it cannot read.
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Queries.

std::vector<const MVXmlKnoten*> kinder(const MVXmlKnoten& knoten, std::string_view name) {
    std::vector<const MVXmlKnoten*> gefunden;
    const Dokument* d = Bau::dokument(knoten);
    Bau::jedesKind(knoten, [&](const MVXmlKnoten& kind) {
        if (Bau::heisst(*d, kind, name)) gefunden.push_back(&kind);
        return true;
    });
    return gefunden;
}

std::vector<const MVXmlKnoten*> alleKinder(const MVXmlKnoten& knoten) {
    std::vector<const MVXmlKnoten*> alle;
    Bau::jedesKind(knoten, [&](const MVXmlKnoten& kind) {
        alle.push_back(&kind);
        return true;
    });
    return alle;
}

std::string_view knotenName(const MVXmlKnoten& knoten) { return Bau::name(knoten); }
std::string_view knotenText(const MVXmlKnoten& knoten) { return Bau::text(knoten); }

const MVXmlKnoten* finde(const MVXmlKnoten& knoten, std::string_view pfad) {
    const MVXmlKnoten* aktuell = &knoten;
    const Dokument* d = Bau::dokument(knoten);
    std::size_t pos = 0;
    while (pos <= pfad.size()) {
        auto ende = pfad.find('/', pos);
        if (ende == std::string_view::npos) ende = pfad.size();
        const std::string_view schritt = pfad.substr(pos, ende - pos);
        pos = ende + 1;
        if (schritt.empty()) continue;
        const MVXmlKnoten* naechster = nullptr;
        Bau::jedesKind(*aktuell, [&](const MVXmlKnoten& kind) {
            if (!Bau::heisst(*d, kind, schritt)) return true;
            naechster = &kind;
            return false;
        });
        if (!naechster) return nullptr;
        aktuell = naechster;
    }
    return aktuell;
}

std::optional<std::string> attribut(const MVXmlKnoten* knoten, std::string_view name) {
    if (!knoten) return std::nullopt;
    const auto [anfang, ende] = Bau::attribute(*knoten);
    if (anfang == ende) return std::nullopt;
    const Dokument& d = *Bau::dokument(*knoten);
    auto nameVon = [&](const Attr& a) { return std::string_view(d.text.data() + a.nameAnfang, a.nameLaenge); };
    const Attr* a = std::lower_bound(anfang, ende, name, [&](const Attr& x, std::string_view n) { return nameVon(x) < n; });
    if (a == ende || nameVon(*a) != name) return std::nullopt;
    return std::string(d.text.data() + a->wertAnfang, a->wertLaenge);
}

std::optional<std::string> attribut(const MVXmlKnoten& knoten, std::string_view name) {
    return attribut(&knoten, name);
}

std::vector<std::pair<std::string_view, std::string_view>> alleAttribute(const MVXmlKnoten& knoten) {
    std::vector<std::pair<std::string_view, std::string_view>> alle;
    const auto [anfang, ende] = Bau::attribute(knoten);
    if (anfang == ende) return alle;
    const Dokument& d = *Bau::dokument(knoten);
    alle.reserve(static_cast<std::size_t>(ende - anfang));
    for (const Attr* a = anfang; a != ende; ++a) {
        alle.emplace_back(std::string_view(d.text.data() + a->nameAnfang, a->nameLaenge),
                          std::string_view(d.text.data() + a->wertAnfang, a->wertLaenge));
    }
    return alle;
}

std::size_t xmlBaumBytes(const MVXmlKnoten& knoten) {
    const Dokument* d = Bau::dokument(knoten);
    if (!d) return 0;
    return sizeof(Dokument) + d->text.capacity() + d->zusatz.capacity() + d->knoten.capacity() * sizeof(MVXmlKnoten) +
           d->attr.capacity() * sizeof(Attr);
}

}  // namespace velk
