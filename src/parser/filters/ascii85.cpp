// ASCII85Decode: groups of five digits '!' to 'u' give four bytes, 'z'
// between groups gives four zero bytes, '~' ends the data.

#include <algorithm>
#include <array>

#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

namespace {

// Appends the first `count` bytes of a group's value, most significant first.
bool append_group(cos::Bytes& out, std::uint32_t value, std::size_t count, std::size_t limit) {
    if (count > limit || out.size() > limit - count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * i)));
    }
    return true;
}

std::uint32_t group_value(const std::array<std::uint8_t, 5>& digits) {
    std::uint64_t value = 0;
    for (const std::uint8_t d : digits) value = value * 85 + d;
    return static_cast<std::uint32_t>(value);  // modulo 2^32, as overlong groups wrap
}

}  // namespace

error::Result<cos::Bytes> ascii85_decode(cos::ByteView data, std::size_t limit) {
    const auto too_large = [] {
        return std::unexpected(error::PdfError::filter_limit("ascii85 output exceeds size limit"));
    };
    std::size_t pos = data.size() >= 2 && data[0] == '<' && data[1] == '~' ? 2 : 0;
    cos::Bytes out;
    out.reserve(std::min(limit, data.size()));
    std::array<std::uint8_t, 5> digits{};
    std::size_t pending = 0;
    for (; pos < data.size(); ++pos) {
        const std::uint8_t b = data[pos];
        if (b == '~') break;
        if (b == 'z') {
            if (pending == 0 && !append_group(out, 0, 4, limit)) return too_large();
            continue;  // inside a group, a 'z' is skipped
        }
        if (b < '!' || b > 'u') continue;
        digits[pending++] = static_cast<std::uint8_t>(b - '!');
        if (pending == 5) {
            if (!append_group(out, group_value(digits), 4, limit)) return too_large();
            pending = 0;
        }
    }
    // A final group of k digits is padded with 'u' and gives k - 1 bytes.
    if (pending >= 2) {
        for (std::size_t i = pending; i < 5; ++i) digits[i] = 84;
        if (!append_group(out, group_value(digits), pending - 1, limit)) return too_large();
    }
    return out;
}

}  // namespace folivant::parser::filters
