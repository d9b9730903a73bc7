// Host-style JSON functions (velk_JSONSetElement, velk_JSONGetElement,
// velk_JSONFormatElements) for runtime solutions that lack the host's own.
// They have their own value type and parser, separate from json.h: numbers
// stay the text that was written, and every parse failure names its reason
// and the position in characters, for the person who wrote the JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk::fmjson {

// art: 1 set element, 2 get element, 3 format elements; texte: every
// parameter of the call as UTF-8. Answers the function's text; failures are
// answered as "? " followed by the message.
std::string aufruf(int art, const std::vector<std::string>& texte);

struct Mitglied;

class Wert {
public:
    enum class Art : std::uint8_t { null, wahrheit, zahl, text, feld, objekt };
    struct Zahl {
        std::string text;  // as written, e.g. 1.50 or 1E3
    };
    using Feld = std::vector<Wert>;
    // Ordered by the keys' UTF-8 bytes, each key once.
    using Objekt = std::vector<Mitglied>;

    // Defined below Mitglied: the variant needs it complete.
    Wert();  // null
    explicit Wert(bool b);
    explicit Wert(Zahl z);
    explicit Wert(std::string text);
    explicit Wert(Feld feld);
    // Sorts the members; of members with the same key the first one stays.
    explicit Wert(Objekt objekt);

    Art art() const { return static_cast<Art>(wert_.index()); }
    bool wahrheit() const { return std::get<bool>(wert_); }
    const std::string& zahlText() const { return std::get<Zahl>(wert_).text; }
    const std::string& text() const { return std::get<std::string>(wert_); }
    const Feld& feld() const { return std::get<Feld>(wert_); }
    Feld& feld() { return std::get<Feld>(wert_); }
    const Objekt& objekt() const { return std::get<Objekt>(wert_); }

    // The member with this key, or none (also when this is no objekt).
    const Wert* finde(std::string_view schluessel) const;
    // The member with this key, inserted as null when missing; only for an objekt.
    Wert& mitglied(std::string_view schluessel);

private:
    std::variant<std::monostate, bool, Zahl, std::string, Feld, Objekt> wert_;
};

struct Mitglied {
    std::string schluessel;
    Wert wert;
};

inline Wert::Wert() = default;
inline Wert::Wert(bool b) : wert_(b) {}
inline Wert::Wert(Zahl z) : wert_(std::move(z)) {}
inline Wert::Wert(std::string text) : wert_(std::move(text)) {}
inline Wert::Wert(Feld feld) : wert_(std::move(feld)) {}

struct Fehler {
    std::string text;
};

// One step of a key path: a.b[2][+] is name a, name b, index 2, anhaengen.
struct Schritt {
    enum class Art : std::uint8_t { name, index, anhaengen };
    Art art = Art::name;
    std::string name;
    // Saturated at the largest value; indexText keeps the digits without
    // leading zeros for the messages.
    std::uint64_t index = 0;
    std::string indexText;
};

// A document nests at most this many levels, counting the root.
constexpr int MAX_EBENEN = 500;
// The largest index that setting may use.
constexpr std::uint64_t MAX_INDEX = 1'000'000;
// Elements that setting may add to fill arrays up to an index, over all
// triples of one call, so that a few parameters cannot demand gigabytes.
constexpr std::size_t MAX_AUFGEFUELLT = 2'000'000;
// The longest answer in bytes; indenting a deeply nested document can
// otherwise multiply its size several hundred times.
constexpr std::size_t MAX_ANTWORT = std::size_t{1} << 28;

// The whole text as one JSON value with optional white space around it.
// ebenen, when given, receives how many levels the value nests (1 for a
// value without elements).
std::optional<Fehler> liesDokument(std::string_view text, Wert& ergebnis, int* ebenen = nullptr);

std::optional<Fehler> liesPfad(std::string_view schluessel, std::vector<Schritt>& schritte);

// Sets neu at the path below wert. aufgefuellt counts the elements added to
// reach an index so far in this call.
std::optional<Fehler> setzeWert(Wert& wert, const std::vector<Schritt>& schritte, Wert neu,
                                std::size_t& aufgefuellt);

// JSON text of the value: compact without einzug, else one element or member
// per line, each line begun by CR and einzug once per level.
std::optional<Fehler> schreibe(const Wert& wert, std::optional<std::string_view> einzug, std::string& ausgabe,
                               std::size_t grenze = MAX_ANTWORT);

void maskiereText(std::string_view text, std::string& ausgabe);

// The host's number text (decimal comma or point, sign, exponent) as a JSON
// number text, or none.
std::optional<std::string> zahlAusFMText(std::string_view text);

}  // namespace velk::fmjson
