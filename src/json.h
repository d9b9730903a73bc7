// The JSON reader for the invoice JSON and the writer for the JSON that the
// reading functions answer. The reader is strict and gives no reasons (its
// callers word their own failure); the writer writes compact JSON with the
// members of every object in a fixed order.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bytes.h"

namespace velk {

struct JsonMitglied;

// A value read by liesJson.
class JsonWert {
public:
    enum class Art : std::uint8_t { null, wahrheit, zahl, text, feld, objekt };

    // A number keeps the text it was written with, so that callers can tell
    // 1.50 from 1.5 and read amounts without a detour through binary.
    struct Zahl {
        std::string text;
        double wert = 0;
    };
    using Feld = std::vector<JsonWert>;
    // Ordered by the keys' UTF-8 bytes, each key once.
    using Objekt = std::vector<JsonMitglied>;

    // Defined below JsonMitglied: the variant needs it complete.
    JsonWert();  // null
    explicit JsonWert(bool b);
    explicit JsonWert(Zahl z);
    explicit JsonWert(std::string text);
    explicit JsonWert(Feld feld);
    // Sorts the members; of members with the same key the first one stays.
    explicit JsonWert(Objekt objekt);

    Art art() const { return static_cast<Art>(wert_.index()); }
    bool istNull() const { return art() == Art::null; }

    // Each accessor answers an empty value (false, 0, "", no elements) when
    // the value is of another kind, which is how the invoice reader treats
    // members of the wrong type.
    bool wahrheit() const;
    double zahl() const;
    const std::string& zahlText() const;
    const std::string& text() const;
    const Feld& feld() const;
    const Objekt& objekt() const;

    // The member with this key, or none when there is none or this is no objekt.
    const JsonWert* finde(std::string_view schluessel) const;

private:
    std::variant<std::monostate, bool, Zahl, std::string, Feld, Objekt> wert_;
};

struct JsonMitglied {
    std::string schluessel;
    JsonWert wert;
};

inline JsonWert::JsonWert() = default;
inline JsonWert::JsonWert(bool b) : wert_(b) {}
inline JsonWert::JsonWert(Zahl z) : wert_(std::move(z)) {}
inline JsonWert::JsonWert(std::string text) : wert_(std::move(text)) {}
inline JsonWert::JsonWert(Feld feld) : wert_(std::move(feld)) {}

// The whole input must be one JSON document (RFC 8259, plus a leading UTF-8
// byte-order mark and a comma before a closing bracket or brace) whose root is
// an array or an object. Nesting deeper than 512 levels below the root fails.
std::optional<JsonWert> liesJson(std::string_view bytes);
inline std::optional<JsonWert> liesJson(BytesView bytes) { return liesJson(alsText(bytes)); }

struct AusgabeMitglied;

// A value to be written by schreibeJson. There is no null and no fraction:
// fractions are written as scaled integers or as texts.
class JsonAusgabe {
public:
    enum class Art : std::uint8_t { wahrheit, zahl, text, feld, objekt };
    using Feld = std::vector<JsonAusgabe>;
    // In the order they were added; the writer sorts them.
    using Objekt = std::vector<AusgabeMitglied>;

    // Implicit, so that builders can write o.mitglied("anzahl", 3). Defined
    // below AusgabeMitglied: the variant needs it complete.
    JsonAusgabe(bool b);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonAusgabe(T zahl);
    JsonAusgabe(std::string text);
    JsonAusgabe(std::string_view text);
    JsonAusgabe(const char* text);
    JsonAusgabe(Feld feld);
    JsonAusgabe(Objekt objekt);

    static JsonAusgabe neuesFeld();
    static JsonAusgabe neuesObjekt();

    Art art() const { return static_cast<Art>(wert_.index()); }
    bool wahrheit() const { return std::get<bool>(wert_); }
    std::int64_t zahl() const { return std::get<std::int64_t>(wert_); }
    const std::string& text() const { return std::get<std::string>(wert_); }
    const Feld& feld() const { return std::get<Feld>(wert_); }
    const Objekt& objekt() const { return std::get<Objekt>(wert_); }

    // Appends to a feld or objekt (and turns any other value into one) and
    // answers the value as stored, so that nested values can be filled in place.
    JsonAusgabe& element(JsonAusgabe wert);
    JsonAusgabe& mitglied(std::string schluessel, JsonAusgabe wert);

private:
    template <std::integral T>
    static std::int64_t alsInt64(T zahl) {
        if constexpr (std::unsigned_integral<T> && sizeof(T) >= sizeof(std::int64_t)) {
            constexpr auto max = static_cast<T>(std::numeric_limits<std::int64_t>::max());
            return static_cast<std::int64_t>(zahl > max ? max : zahl);
        } else {
            return static_cast<std::int64_t>(zahl);
        }
    }

    std::variant<bool, std::int64_t, std::string, Feld, Objekt> wert_;
};

struct AusgabeMitglied {
    std::string schluessel;
    JsonAusgabe wert;
};

inline JsonAusgabe::JsonAusgabe(bool b) : wert_(b) {}
template <std::integral T>
    requires(!std::same_as<T, bool>)
JsonAusgabe::JsonAusgabe(T zahl) : wert_(alsInt64(zahl)) {}
inline JsonAusgabe::JsonAusgabe(std::string text) : wert_(std::move(text)) {}
inline JsonAusgabe::JsonAusgabe(std::string_view text) : wert_(std::string(text)) {}
inline JsonAusgabe::JsonAusgabe(const char* text) : wert_(std::string(text)) {}
inline JsonAusgabe::JsonAusgabe(Feld feld) : wert_(std::move(feld)) {}
inline JsonAusgabe::JsonAusgabe(Objekt objekt) : wert_(std::move(objekt)) {}
inline JsonAusgabe JsonAusgabe::neuesFeld() { return JsonAusgabe(Feld{}); }
inline JsonAusgabe JsonAusgabe::neuesObjekt() { return JsonAusgabe(Objekt{}); }

// Appends the compact JSON text of the value. Object members are sorted by
// their lower-cased keys (full Unicode lower-casing, then UTF-8 bytes); of two
// keys that differ only in case the one with the greater bytes comes first.
void schreibeJson(const JsonAusgabe& wert, std::string& ausgabe);
std::string schreibeJson(const JsonAusgabe& wert);

// Appends the text as a JSON string: quoted, with \" \\ \/ \b \f \n \r \t and
// \u00XX for the other control characters; invalid UTF-8 becomes U+FFFD.
// The host-style functions write "/" as it is; the reader's writer escapes it.
void maskiereJson(std::string_view text, std::string& ausgabe, bool schraegstrichMaskieren = true);

// The text of a finite number as the invoice reader keeps it: whole numbers
// below 1e16 as integers, others from 1e-4 up without an exponent, the rest
// with one (1e+16, 1.5e-07); always the shortest text that reads back as the
// same number. Negative zero gives "-0".
std::string jsonZahlText(double x);

}  // namespace velk
