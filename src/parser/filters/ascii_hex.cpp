// ASCIIHexDecode: pairs of hexadecimal digits up to '>', anything else skipped.

#include <algorithm>

#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

namespace {

// Maps a hexadecimal digit of either case to 0 to 15; -1 marks bytes the decoder skips, such as
// white space.
int hex_value(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

}  // namespace

error::Result<cos::Bytes> ascii_hex_decode(cos::ByteView data, std::size_t limit) {
    cos::Bytes out;
    // Two digits make one byte; the extra byte leaves room for an odd final digit.
    out.reserve(std::min(limit, data.size() / 2 + 1));
    int high = -1;  // a first digit waiting for its pair
    for (const std::uint8_t b : data) {
        if (b == '>') break;
        const int v = hex_value(b);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
            continue;
        }
        // The check runs before each append, so the output never passes limit bytes.
        if (out.size() >= limit) {
            return std::unexpected(error::PdfError::filter_limit("asciihex output exceeds size limit"));
        }
        out.push_back(static_cast<std::uint8_t>(high << 4 | v));
        high = -1;
    }
    // An odd final digit is completed with 0: "7>" gives 0x70.
    if (high >= 0) {
        if (out.size() >= limit) {
            return std::unexpected(error::PdfError::filter_limit("asciihex output exceeds size limit"));
        }
        out.push_back(static_cast<std::uint8_t>(high << 4));
    }
    return out;
}

}  // namespace folivant::parser::filters
