// RunLengthDecode: a length byte 0-127 copies that many plus one bytes,
// 129-255 repeats the next byte 257 minus it times, 128 ends the data.

#include <algorithm>

#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

// Output stops at length byte 128 or when the input runs out. A literal run cut short copies only
// the bytes that remain, and a repeat byte with nothing after it ends the data. The limit is
// checked before each append, so the output never grows past it.
error::Result<cos::Bytes> run_length_decode(cos::ByteView data, std::size_t limit) {
    const auto too_large = [] {
        return std::unexpected(error::PdfError::filter_limit("run length output exceeds size limit"));
    };
    cos::Bytes out;
    out.reserve(std::min(limit, data.size() * 2));
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::uint8_t b = data[pos++];
        if (b == 128) break;
        if (b < 128) {
            const std::size_t count = std::min<std::size_t>(b + 1, data.size() - pos);
            if (out.size() + count > limit) return too_large();
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                       data.begin() + static_cast<std::ptrdiff_t>(pos + count));
            pos += count;
            continue;
        }
        if (pos >= data.size()) break;
        // Length byte 129 gives 128 copies and 255 gives 2.
        const std::size_t count = 257 - b;
        if (out.size() + count > limit) return too_large();
        out.insert(out.end(), count, data[pos++]);
    }
    return out;
}

}  // namespace folivant::parser::filters
