// Reading files through the real platform: the bytes straight into the
// caller's buffer, whatever room the caller reserved for appending kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plattform.h"

using namespace velk;

namespace {

std::string tempDatei(const std::string& name, const std::string& inhalt) {
    const auto pfad = std::filesystem::temp_directory_path() / ("velk-lesen-" + name);
    std::ofstream(pfad, std::ios::binary).write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    return pfad.string();
}

}  // namespace

TEST(PlattformLesen, InhaltUndReservierterPlatz) {
    std::string gross(70000 + 123, '\0');  // longer than one read through a small buffer
    for (std::size_t i = 0; i < gross.size(); ++i) gross[i] = static_cast<char>(i * 7 + i / 251);
    for (const std::string& inhalt : {std::string(), std::string("x"), gross}) {
        SCOPED_TRACE(inhalt.size());
        const std::string pfad = tempDatei("inhalt", inhalt);
        for (const bool reserviert : {false, true}) {
            Bytes puffer = {'a', 'l', 't'};  // earlier contents are replaced, not extended
            if (reserviert) reserviereGross(puffer, inhalt.size() + (8u << 20));
            const std::size_t platz = puffer.capacity();
            const std::uint8_t* vorher = puffer.data();
            SystemFehler fehler;
            ASSERT_TRUE(systemPlattform().liesDatei(pfad, puffer, fehler));
            EXPECT_EQ(std::string(puffer.begin(), puffer.end()), inhalt);
            if (reserviert) {
                EXPECT_EQ(puffer.capacity(), platz);
                EXPECT_EQ(puffer.data(), vorher);
            }
        }
        std::remove(pfad.c_str());
    }
}

TEST(PlattformLesen, FehlendeDatei) {
    Bytes puffer;
    SystemFehler fehler;
    const auto pfad = (std::filesystem::temp_directory_path() / "velk-lesen-gibt-es-nicht").string();
    EXPECT_FALSE(systemPlattform().liesDatei(pfad, puffer, fehler));
    EXPECT_NE(fehler.nummer, 0);
#ifndef _WIN32
    // The system's own text, whichever form of strerror_r the C library has
    // (the libc++ build takes the XSI form, the native one the GNU form).
    EXPECT_EQ(fehler.nummer, ENOENT);
    EXPECT_EQ(fehler.beschreibung, std::strerror(ENOENT));
#endif
}
