// Every input through all three entry points, checked against the plain
// bit-by-bit decoder of the unit tests and, wherever zlib accepts the input as
// a raw, zlib or gzip stream, against zlib's output.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_pruefe.h"
#include "inflate.h"
#include "inflate_referenz.h"

using velk::fuzz::pruefe;

namespace {

// zlib's result when it reads a complete stream (its own checks included),
// else none. windowBits: -15 raw, 15 zlib, 31 gzip.
std::optional<velk::Bytes> mitZlib(const std::uint8_t* d, std::size_t n, int fensterBits) {
    z_stream z{};
    if (inflateInit2(&z, fensterBits) != Z_OK) return std::nullopt;
    velk::Bytes aus;
    z.next_in = const_cast<Bytef*>(d);
    z.avail_in = static_cast<uInt>(n);
    int r = Z_OK;
    while (r == Z_OK) {
        const std::size_t alt = aus.size();
        aus.resize(alt + 65536);
        z.next_out = aus.data() + alt;
        z.avail_out = 65536;
        r = inflate(&z, Z_NO_FLUSH);
        aus.resize(alt + 65536 - z.avail_out);
        if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // more input needed: incomplete
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return aus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const velk::BytesView d(daten, groesse);
    const referenz::Bytes kopie(daten, daten + groesse);

    const auto ganz = velk::entpacke(d);
    const auto zlibForm = velk::entpackeZlib(d);
    const auto flate = velk::entpackeFlate(d);
    pruefe(ganz == referenz::entpacke(kopie), "entpacke gegen bitweise Referenz");
    pruefe(zlibForm == referenz::zlib(kopie), "entpackeZlib gegen bitweise Referenz");
    pruefe(flate == referenz::flate(kopie), "entpackeFlate gegen bitweise Referenz");

    if (const auto z = mitZlib(daten, groesse, 15)) pruefe(zlibForm == z, "entpackeZlib gegen zlib");
    if (const auto g = mitZlib(daten, groesse, 31)) pruefe(ganz == g, "entpacke gegen zlib (gzip)");
    // The lenient form reads raw DEFLATE after a zlib header when there is
    // one, else from the first byte.
    const std::size_t start = referenz::zlibKopf(kopie) ? 2 : 0;
    if (const auto r = mitZlib(daten + start, groesse - start, -15)) pruefe(flate == r, "entpackeFlate gegen zlib (roh)");
    return 0;
}
