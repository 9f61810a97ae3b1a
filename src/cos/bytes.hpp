/*
 * Helpers for the shared Bytes buffer: append copies text or a byte span onto its end, as_bytes
 * and as_text reinterpret storage without copying, and to_bytes makes an owning copy.
 */
#pragma once
// Byte buffers shared by every layer: stream data, file contents, output.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace folivant::cos {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

inline void append(Bytes& out, ByteView data) {
    out.insert(out.end(), data.begin(), data.end());
}

// The returned view borrows the text's storage and must not outlive it.
inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view as_text(ByteView data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

inline Bytes to_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace folivant::cos
