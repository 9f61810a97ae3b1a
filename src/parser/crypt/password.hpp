#pragma once
// Passwords as the standard security handler takes them: raw bytes, cut to
// 127 bytes, and padded to 32 bytes for the MD5-based revisions.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::parser::crypt {

// Longer passwords are cut to this many bytes, as writers cut them too.
inline constexpr std::size_t max_password_length = 127;
// Up to this size an overlong password is also tried whole.
inline constexpr std::size_t max_whole_password_length = 1024;

// Fills a password up to 32 bytes in revisions 2 to 4.
inline constexpr std::array<std::uint8_t, 32> password_padding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

inline cos::ByteView cut_password(cos::ByteView password) {
    return password.first(std::min(password.size(), max_password_length));
}

// The password's first 32 bytes, completed with the start of the padding.
inline std::array<std::uint8_t, 32> pad_password(cos::ByteView password) {
    std::array<std::uint8_t, 32> out;
    const std::size_t n = std::min(password.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = password[i];
    for (std::size_t i = n; i < out.size(); ++i) out[i] = password_padding[i - n];
    return out;
}

}  // namespace folivant::parser::crypt
