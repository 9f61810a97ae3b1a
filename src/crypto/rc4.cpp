/*
 * Implements RC4 in place: the key schedule permutes a 256-byte state, then each data byte is
 * XORed with the next keystream byte. Every call starts from a fresh state, so one key always
 * gives the same keystream from its first byte.
 */
#include "crypto/rc4.hpp"

#include <array>
#include <numeric>
#include <utility>

namespace folivant::crypto {

void rc4_apply(cos::ByteView key, std::span<std::uint8_t> data) {
    if (key.empty() || data.empty()) return;
    std::array<std::uint8_t, 256> s;
    std::iota(s.begin(), s.end(), std::uint8_t{0});
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (auto& byte : data) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

cos::Bytes rc4(cos::ByteView key, cos::ByteView data) {
    cos::Bytes out(data.begin(), data.end());
    rc4_apply(key, out);
    return out;
}

}  // namespace folivant::crypto
