// DEFLATE decoding (RFC 1951) with the zlib (RFC 1950) and gzip (RFC 1952)
// wrappers, for the host's compressed container stream and for PDF streams.
#pragma once

#include <cstddef>
#include <optional>

#include "bytes.h"

namespace velk {

// Compressed blocks may not make the output longer than this: a few bytes of
// hostile input could otherwise ask for gigabytes. Stored blocks cannot
// amplify, so they are not held to it.
inline constexpr std::size_t ENTPACKT_HOECHSTENS = 268435456;

// Decompresses a gzip member (when the data begin with 1F 8B) or a zlib
// stream; none when the data cannot be decompressed. Checksums and anything
// after the last block are not looked at.
std::optional<Bytes> entpacke(BytesView daten);

// The same as entpacke into a buffer the caller keeps, e.g. to decode many
// streams one after another without fresh memory each time: its capacity is
// reused and it holds exactly the output afterwards, or nothing when the data
// cannot be decompressed (then false).
bool entpackeIn(BytesView daten, Bytes& ziel);

// The zlib stream alone; none for a wrong header, a preset dictionary or
// broken DEFLATE data.
std::optional<Bytes> entpackeZlib(BytesView daten);

// The FlateDecode form of PDF streams: a zlib header is skipped when present,
// raw DEFLATE data is taken as well, and a stream broken off after some output
// still yields that output, as PDF readers are expected to salvage it. None
// only when nothing at all could be decoded. Compressed blocks stop once the
// output passes `hoechstens` (never more than ENTPACKT_HOECHSTENS), and what
// was decoded up to there is handed out: a result longer than `hoechstens`
// tells that the data hold more.
std::optional<Bytes> entpackeFlate(BytesView daten, std::size_t hoechstens = ENTPACKT_HOECHSTENS);

}  // namespace velk
