// LZWDecode: codes of 9 to 12 bits, most significant bit first, with the
// clear (256) and end-of-data (257) codes.
//
// Every table entry beyond the single bytes is the string of an earlier code
// plus one byte, and that string already stands in the output followed by
// that byte. So an entry is kept as an (offset, length) slice of the output
// and costs nothing to add.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "parser/filters/filters.hpp"

namespace folivant::parser::filters {

namespace {

constexpr unsigned clear_code = 256;
constexpr unsigned end_code = 257;
constexpr unsigned first_free = 258;
constexpr unsigned max_entries = 4096;
constexpr unsigned min_width = 9;
constexpr unsigned max_width = 12;

struct Slice {
    std::size_t offset = 0;
    std::size_t length = 0;
};

class BitReader {
public:
    explicit BitReader(cos::ByteView data) : data_(data) {}

    // The next `width` bits, or nothing when the input runs out.
    std::optional<unsigned> read(unsigned width) {
        while (bits_ < width) {
            if (pos_ >= data_.size()) return std::nullopt;
            buffer_ = (buffer_ << 8) | data_[pos_++];
            bits_ += 8;
        }
        bits_ -= width;
        const unsigned code = (buffer_ >> bits_) & ((1u << width) - 1);
        buffer_ &= (1u << bits_) - 1;
        return code;
    }

private:
    cos::ByteView data_;
    std::size_t pos_ = 0;
    std::uint32_t buffer_ = 0;
    unsigned bits_ = 0;
};

// Appends out[from, from + length) to the end of `out`.
void append_own(cos::Bytes& out, std::size_t from, std::size_t length) {
    const std::size_t end = out.size();
    out.resize(end + length);
    std::memcpy(out.data() + end, out.data() + from, length);
}

}  // namespace

error::Result<cos::Bytes> lzw_decode(cos::ByteView data, int early_change, std::size_t limit) {
    cos::Bytes out;
    out.reserve(std::min(limit, data.size() * 3));
    std::vector<Slice> table;  // codes from 258 on
    table.reserve(max_entries - first_free);
    unsigned width = min_width;
    bool has_prev = false;
    Slice prev;  // where the previous code's string stands in the output

    BitReader bits(data);
    while (const auto read = bits.read(width)) {
        const unsigned code = *read;
        if (code == clear_code) {
            table.clear();
            width = min_width;
            has_prev = false;
            continue;
        }
        if (code == end_code) break;

        const std::size_t size = first_free + table.size();
        const std::size_t start = out.size();
        if (code < 256) {
            out.push_back(static_cast<std::uint8_t>(code));
        } else if (code < size) {
            const Slice entry = table[code - first_free];
            append_own(out, entry.offset, entry.length);
        } else {
            // The one code not yet in the table: the previous string and its
            // first byte. A code past it is impossible: readers stop there.
            if (!has_prev || code > size) break;
            append_own(out, prev.offset, prev.length);
            out.push_back(out[prev.offset]);
        }
        if (out.size() > limit) {
            return std::unexpected(error::PdfError::filter_limit("lzw output exceeds size limit"));
        }

        // The new entry is the previous string plus the first byte written
        // now, which is exactly the output from prev.offset on.
        if (has_prev && size < max_entries) table.push_back({prev.offset, prev.length + 1});
        const std::size_t new_size = first_free + table.size();
        if (width < max_width && (std::size_t{1} << width) <= new_size + early_change) ++width;

        has_prev = true;
        prev = {start, out.size() - start};
    }
    return out;
}

}  // namespace folivant::parser::filters
