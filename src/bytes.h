// Byte buffers and views shared by every module.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

using Bytes = std::vector<std::uint8_t>;
using BytesView = std::span<const std::uint8_t>;

// Reinterprets the characters as bytes without copying; the view borrows the string's storage and
// must not outlive it.
inline BytesView alsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view alsText(BytesView b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}
// Unlike the two views, copies the bytes into a buffer of its own.
inline Bytes bytesAus(std::string_view s) {
    auto b = alsBytes(s);
    return Bytes(b.begin(), b.end());
}

}  // namespace velk
