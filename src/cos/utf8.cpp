/*
 * Decodes and checks UTF-8 one sequence at a time. decode_one is the core: is_valid loops it until
 * the first failure, and lossy loops it again, copying well-formed sequences and replacing each
 * failure. Both therefore follow its rule on where a bad sequence ends. append_utf8 goes the other
 * way, from a code point to one to four bytes.
 */
#include "cos/utf8.hpp"

namespace folivant::cos::utf8 {

// Callers must keep pos below s.size(), because the first byte is read unchecked.
std::optional<char32_t> decode_one(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    // The second-byte bounds reject what the lead-byte masks cannot: after E0, a byte below A0 is
    // overlong; after ED, above 9F is a surrogate; after F0, below 90 is overlong; after F4, above
    // 8F is beyond U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // C0, C1, F5–FF and lone continuation bytes fail here, consuming one byte.
        ++pos;
        return std::nullopt;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= s.size()) {
            pos = i;
            return std::nullopt;
        }
        const std::uint8_t b = byte(i);
        const std::uint8_t min = (k == 1) ? lo : 0x80;
        const std::uint8_t max = (k == 1) ? hi : 0xBF;
        if (b < min || b > max) {
            // pos stops at the offending byte, not past it: for E2 82 41 the failure covers E2 82,
            // and the next call reads 41 as 'A'.
            pos = i;
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos = i;
    return c;
}

bool is_valid(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!decode_one(bytes, pos)) return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string lossy(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (decode_one(bytes, pos)) {
            out.append(bytes.substr(start, pos - start));
        } else {
            out.append("\xEF\xBF\xBD");
        }
    }
    return out;
}

}  // namespace folivant::cos::utf8
