/*
 * Converts between bytes and hexadecimal text, and reports a bad digit in unhex as a googletest
 * failure.
 */
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace fvtest {

std::string hex(cos::ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

cos::Bytes unhex(std::string_view digits) {
    auto value = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        return static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    };
    cos::Bytes out;
    // Holds the first digit of a pair until its second arrives. -1 means none is pending, so a
    // lone last digit is never written out.
    int high = -1;
    for (const char c : digits) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            // Records a non-fatal test failure and returns the bytes decoded so far.
            ADD_FAILURE() << "not a hexadecimal digit in " << digits;
            return out;
        }
        if (high < 0) {
            high = value(c);
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | value(c)));
            high = -1;
        }
    }
    return out;
}

}  // namespace fvtest
