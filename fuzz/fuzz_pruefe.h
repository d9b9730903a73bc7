// The check of every fuzz target: a broken expectation is a finding, with its
// reason on standard error.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velk::fuzz {

inline void pruefe(bool bedingung, const char* was) {
    if (!bedingung) {
        std::fprintf(stderr, "Verletzt: %s\n", was);
        std::abort();
    }
}

}  // namespace velk::fuzz
