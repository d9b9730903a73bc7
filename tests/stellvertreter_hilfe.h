// Building calls through the stand-in host in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stellvertreter.h"

// One call's parameter vector and result object, freed with the owner.
class TestAufruf {
public:
    // Allocates the parameter vector and the result object together, so every builder call and
    // every getter below works on the same pair for the owner's lifetime.
    TestAufruf() : v_(sh_parameterNeu()), e_(sh_ergebnisNeu()) {}
    // Frees the result before the parameters, the reverse of the order in which the constructor
    // created them.
    ~TestAufruf() {
        sh_ergebnisFrei(e_);
        sh_parameterFrei(v_);
    }
    // Copying is deleted because two copies would free the same parameter vector and result object
    // twice.
    TestAufruf(const TestAufruf&) = delete;
    TestAufruf& operator=(const TestAufruf&) = delete;

    TestAufruf& text(std::string_view s) {
        sh_parameterText(v_, s.data(), s.size());
        return *this;
    }
    TestAufruf& roh(std::string_view s) {
        sh_parameterRoh(v_, s.data(), s.size());
        return *this;
    }
    // A container with its streams in the given order; no name when name is empty.
    TestAufruf& container(std::optional<std::string> name,
                          std::vector<std::pair<std::string, std::string>> stroeme = {}) {
        // An absent name is passed as a null pointer with length 0, so an empty but present name
        // stays distinct from no name at all.
        sh_parameterContainer(v_, name ? name->data() : nullptr, name ? name->size() : 0);
        for (auto& [typ, daten] : stroeme) sh_containerStrom(v_, typ.c_str(), daten.data(), daten.size());
        return *this;
    }

    FMDataVect* parameter() const { return v_; }
    FMData* ergebnisObjekt() const { return e_; }
    int art() const { return sh_ergebnisArt(e_); }
    std::string ergebnis() const {
        size_t n = 0;
        const char* t = sh_ergebnisText(e_, &n);
        return std::string(t, n);
    }
    std::string containerName() const {
        size_t n = 0;
        const char* t = sh_ergebnisName(e_, &n);
        // A null name text becomes the marker "<kein Name>", so a test can tell a missing name
        // from an empty one.
        return t ? std::string(t, n) : std::string("<kein Name>");
    }
    // Reads only stream 0 of the result; typ, when given, receives the four bytes of the stream's
    // type code, and a null data pointer gives an empty string.
    std::string containerStrom(std::string* typ = nullptr) const {
        char t[4];
        size_t n = 0;
        const void* d = sh_ergebnisStrom(e_, 0, t, &n);
        if (typ) *typ = std::string(t, 4);
        return d ? std::string(static_cast<const char*>(d), n) : std::string();
    }

private:
    FMDataVect* v_;
    FMData* e_;
};
