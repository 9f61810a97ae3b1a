#include "pdf/verify/filter_ends.hpp"

#include <array>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <span>

#include "parser/filters/filters.hpp"

namespace folivant::pdf::verify {

namespace {

// Bits of the data in the order a format packs them: deflate takes each
// byte's least significant bit first, LZW its most significant.
class Bits {
public:
    Bits(cos::ByteView data, std::size_t byte, bool low_first)
        : data_(data), bit_(byte * 8), low_first_(low_first) {}

    // The next `n` bits (16 at most); none past the data's end.
    std::optional<std::uint32_t> take(unsigned n) {
        if (n > data_.size() * 8 - bit_) {
            ran_out_ = true;
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (unsigned i = 0; i < n; ++i, ++bit_) {
            const std::uint32_t bit = low_first_ ? (data_[bit_ >> 3] >> (bit_ & 7)) & 1u
                                                 : (data_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1u;
            value = low_first_ ? value | bit << i : value << 1 | bit;
        }
        return value;
    }

    // Bits left.
    std::size_t left() const { return data_.size() * 8 - bit_; }

    // The next `n` bits (24 at most, deflate's order) without taking them,
    // zeros past the data's end.
    std::uint32_t peek(unsigned n) const {
        std::uint64_t window = 0;
        const std::size_t first = bit_ >> 3;
        for (std::size_t i = 0; i < 4 && first + i < data_.size(); ++i) {
            window |= std::uint64_t{data_[first + i]} << (8 * i);
        }
        return static_cast<std::uint32_t>(window >> (bit_ & 7)) & ((1u << n) - 1);
    }

    void drop(unsigned n) { bit_ += n; }

    // The byte after the current one.
    std::size_t byte() const { return (bit_ + 7) / 8; }

    // Past the rest of the current byte, then `n` whole bytes.
    bool skip_bytes(std::size_t n) {
        bit_ = (bit_ + 7) / 8 * 8;
        if (n > data_.size() - bit_ / 8) {
            ran_out_ = true;
            bit_ = data_.size() * 8;
            return false;
        }
        bit_ += n * 8;
        return true;
    }

    // Some read wanted more bits than there are.
    bool ran_out() const { return ran_out_; }

    // Where a reader stops: just past the byte it read last, the end of
    // the bytes where it wanted more.
    FilterReach reach(bool ended) const { return {ran_out_ ? data_.size() : byte(), ended}; }

private:
    cos::ByteView data_;
    std::size_t bit_;
    bool low_first_;
    bool ran_out_ = false;
};

constexpr unsigned max_bits = 15;

// Codes this short are decoded by one look into a table.
constexpr unsigned fast_bits = 9;

// A canonical Huffman code given by its code lengths; a bit pattern that no
// symbol has decodes to none, as one past the data's end does.
class Huffman {
public:
    constexpr explicit Huffman(std::span<const std::uint8_t> lengths) {
        for (const std::uint8_t length : lengths) ++counts_[length];
        counts_[0] = 0;
        std::int32_t left = 1;
        for (unsigned len = 1; len <= max_bits; ++len) {
            left = left * 2 - counts_[len];
            over_subscribed_ = over_subscribed_ || left < 0;
            if (counts_[len] != 0) longest_ = len;
        }
        incomplete_ = left > 0;
        std::array<std::uint16_t, max_bits + 2> offsets{};
        for (unsigned len = 1; len <= max_bits; ++len) offsets[len + 1] = offsets[len] + counts_[len];
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0) symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
        if (!over_subscribed_) fill_table(lengths);
    }

    bool over_subscribed() const { return over_subscribed_; }
    // Codes left unused, as zlib refuses them but for a code of one symbol
    // (or none at all) in a literal or distance code.
    bool refused(bool lone_allowed) const {
        return over_subscribed_ || (incomplete_ && !(lone_allowed && longest_ <= 1));
    }

    std::optional<std::uint16_t> decode(Bits& in) const {
        const std::uint16_t entry = table_[in.peek(fast_bits)];
        if (entry != 0 && (entry & 0x0F) <= in.left()) {
            in.drop(entry & 0x0F);
            return static_cast<std::uint16_t>(entry >> 4);
        }
        return decode_slowly(in);
    }

private:
    // Each short code, its bits in the order they are read, under every
    // index that begins with them: symbol and length.
    constexpr void fill_table(std::span<const std::uint8_t> lengths) {
        std::array<std::uint32_t, max_bits + 2> next{};
        std::uint32_t code = 0;
        for (unsigned len = 1; len <= max_bits; ++len) {
            code = (code + counts_[len - 1]) << 1;
            next[len] = code;
        }
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            const unsigned len = lengths[s];
            if (len == 0) continue;
            const std::uint32_t value = next[len]++;
            if (len > fast_bits) continue;
            std::uint32_t reversed = 0;
            for (unsigned i = 0; i < len; ++i) reversed |= ((value >> i) & 1u) << (len - 1 - i);
            for (std::uint32_t high = 0; high < (1u << (fast_bits - len)); ++high) {
                table_[reversed | high << len] = static_cast<std::uint16_t>(s << 4 | len);
            }
        }
    }

    std::optional<std::uint16_t> decode_slowly(Bits& in) const {
        std::int32_t code = 0;
        std::int32_t first = 0;
        std::int32_t index = 0;
        for (unsigned len = 1; len <= max_bits; ++len) {
            const auto bit = in.take(1);
            if (!bit) return std::nullopt;
            code |= static_cast<std::int32_t>(*bit);
            const std::int32_t count = counts_[len];
            if (code - first < count) return symbols_[static_cast<std::size_t>(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return std::nullopt;
    }

    std::array<std::uint16_t, max_bits + 1> counts_{};
    std::array<std::uint16_t, 320> symbols_{};
    std::array<std::uint16_t, 1u << fast_bits> table_{};
    bool over_subscribed_ = false;
    bool incomplete_ = false;
    unsigned longest_ = 0;
};

constexpr std::array<std::uint16_t, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distance_base{1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                                      33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr std::array<std::uint8_t, 288> fixed_literal_lengths = [] {
    std::array<std::uint8_t, 288> lengths{};
    for (std::size_t s = 0; s < lengths.size(); ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return lengths;
}();
constexpr std::array<std::uint8_t, 30> fixed_distance_lengths = [] {
    std::array<std::uint8_t, 30> lengths{};
    lengths.fill(5);
    return lengths;
}();

// A zlib stream read as zlib reads it, counting what it puts out but
// keeping none of it: where it stops, at the end of its last block and
// checksum, at the first thing zlib refuses, or where the bytes run out.
class Deflate {
public:
    explicit Deflate(cos::ByteView bytes) : bytes_(bytes), in_(bytes, 2, true) {}

    FilterReach read() {
        if (bytes_.size() < 2) return {bytes_.size(), false};
        const unsigned cmf = bytes_[0];
        const unsigned flg = bytes_[1];
        // A header zlib refuses (a wrong check, a preset dictionary): it
        // reads no further.
        if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) return {2, false};
        window_ = std::uint64_t{1} << ((cmf >> 4) + 8);
        for (;;) {
            const auto last = in_.take(1);
            const auto type = in_.take(2);
            if (!last || !type || !block(*type)) return in_.reach(false);
            if (*last == 1) {
                in_.skip_bytes(4);
                return in_.reach(!in_.ran_out());
            }
        }
    }

private:
    bool block(std::uint32_t type) {
        if (type == 0) {
            in_.skip_bytes(0);
            const auto length = in_.take(16);
            const auto complement = in_.take(16);
            if (!length || !complement || *length != (~*complement & 0xFFFF) || !in_.skip_bytes(*length)) return false;
            out_ += *length;
            return true;
        }
        if (type == 1) {
            static constexpr Huffman literals(fixed_literal_lengths);
            static constexpr Huffman distances(fixed_distance_lengths);
            return symbols(literals, distances);
        }
        return type == 2 && dynamic();
    }

    bool dynamic() {
        const auto hlit = in_.take(5);
        const auto hdist = in_.take(5);
        const auto hclen = in_.take(4);
        if (!hlit || !hdist || !hclen || *hlit > 29 || *hdist > 29) return false;
        static constexpr std::array<std::uint8_t, 19> order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 19> code_lengths{};
        for (std::uint32_t i = 0; i < *hclen + 4; ++i) {
            const auto length = in_.take(3);
            if (!length) return false;
            code_lengths[order[i]] = static_cast<std::uint8_t>(*length);
        }
        const Huffman lengths_code(code_lengths);
        if (lengths_code.refused(false)) return false;
        const std::size_t literal_count = *hlit + 257;
        const std::size_t total = literal_count + *hdist + 1;
        std::array<std::uint8_t, 320> lengths{};
        for (std::size_t i = 0; i < total;) {
            const auto symbol = lengths_code.decode(in_);
            if (!symbol) return false;
            if (*symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(*symbol);
                continue;
            }
            if (*symbol == 16 && i == 0) return false;
            const std::uint8_t value = *symbol == 16 ? lengths[i - 1] : 0;
            const unsigned extra = *symbol == 16 ? 2 : *symbol == 17 ? 3 : 7;
            const auto more = in_.take(extra);
            if (!more) return false;
            const std::size_t repeat = (*symbol == 18 ? 11 : 3) + *more;
            if (repeat > total - i) return false;
            for (std::size_t r = 0; r < repeat; ++r) lengths[i++] = value;
        }
        if (lengths[256] == 0) return false;
        const std::span<const std::uint8_t> all(lengths.data(), total);
        const Huffman literals(all.first(literal_count));
        const Huffman distances(all.subspan(literal_count));
        if (literals.refused(true) || distances.refused(true)) return false;
        return symbols(literals, distances);
    }

    // The symbols of one block up to its end code.
    bool symbols(const Huffman& literals, const Huffman& distances) {
        for (;;) {
            const auto symbol = literals.decode(in_);
            if (!symbol) return false;
            if (*symbol < 256) {
                ++out_;
                continue;
            }
            if (*symbol == 256) return true;
            const std::size_t length = *symbol - 257u;
            if (length >= length_extra.size()) return false;
            const auto extra = in_.take(length_extra[length]);
            const auto distance = extra ? distances.decode(in_) : std::nullopt;
            if (!distance || *distance >= distance_extra.size()) return false;
            const auto far = in_.take(distance_extra[*distance]);
            if (!far || distance_base[*distance] + *far > std::min(out_, window_)) return false;
            out_ += length_base[length] + *extra;
        }
    }

    cos::ByteView bytes_;
    Bits in_;
    std::uint64_t out_ = 0;     // bytes put out so far
    std::uint64_t window_ = 0;  // how far back a distance may reach
};

// RunLength data up to their end-of-data byte; runs take any byte.
FilterReach run_length_reach(cos::ByteView bytes) {
    for (std::size_t p = 0; p < bytes.size();) {
        const std::uint8_t b = bytes[p++];
        if (b == 128) return {p, true};
        const std::size_t run = b < 128 ? b + 1u : 1u;
        if (run > bytes.size() - p) return {bytes.size(), false};
        p += run;
    }
    return {bytes.size(), false};
}

// LZW codes up to the end-of-data code or the first one the table does not
// hold, code widths growing `early` codes before the table fills them.
FilterReach lzw_reach(cos::ByteView bytes, unsigned early) {
    constexpr std::uint32_t clear = 256;
    constexpr std::uint32_t end = 257;
    Bits in(bytes, 0, false);
    unsigned width = 9;
    std::uint32_t next = 258;
    bool fresh = true;  // right after a clear: the code adds no entry
    for (;;) {
        const auto code = in.take(width);
        if (!code) return in.reach(false);
        if (*code == end) return in.reach(true);
        if (*code == clear) {
            width = 9;
            next = 258;
            fresh = true;
            continue;
        }
        if (fresh ? *code > 255 : *code > next) return in.reach(false);
        if (!fresh && next < 4096) ++next;
        fresh = false;
        if (width < 12 && next + early >= (1u << width)) ++width;
    }
}

bool is_white(std::uint8_t b) { return b == 0 || b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' '; }

// ASCII text up to its end mark `~>` or `>`, or the first byte outside
// what the encoding allows.
FilterReach text_reach(cos::ByteView bytes, bool base85) {
    for (std::size_t p = 0; p < bytes.size(); ++p) {
        const std::uint8_t b = bytes[p];
        if (is_white(b)) continue;
        if (base85 && b == '~') {
            const bool closed = p + 1 < bytes.size() && bytes[p + 1] == '>';
            return {std::min(p + 2, bytes.size()), closed};
        }
        if (!base85 && b == '>') return {p + 1, true};
        const bool allowed = base85 ? (b >= '!' && b <= 'u') || b == 'z'
                                    : (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
        if (!allowed) return {p + 1, false};
    }
    return {bytes.size(), false};
}

// JPEG data read as a JPEG decoder reads them, segment by segment up to
// the end-of-image mark: a marker segment is passed by its length (an end
// mark inside one, as in an embedded thumbnail, ends nothing), scan data up
// to the next marker but a restart, and bytes between segments are passed
// over as decoders discard them. Data that break off before that mark, or
// whose segment lengths a decoder refuses, have not ended.
FilterReach jpeg_reach(cos::ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {std::min<std::size_t>(n, 2), false};
    std::size_t p = 2;
    for (;;) {
        // The next marker: past any other bytes, then past fill bytes.
        while (p < n && bytes[p] != 0xFF) ++p;
        while (p < n && bytes[p] == 0xFF) ++p;
        if (p >= n) return {n, false};
        const std::uint8_t marker = bytes[p++];
        if (marker == 0x00) continue;  // a stuffed byte, not a marker
        if (marker == 0xD9) return {p, true};
        if (marker == 0xD8) return {p, false};
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (n - p < 2) return {n, false};
        const std::size_t length = std::size_t{bytes[p]} << 8 | bytes[p + 1];
        if (length < 2) return {p + 2, false};
        if (length > n - p) return {n, false};
        p += length;
        if (marker != 0xDA) continue;
        // Scan data: up to a marker other than a restart.
        for (; p + 1 < n; ++p) {
            if (bytes[p] == 0xFF && bytes[p + 1] != 0x00 && !(bytes[p + 1] >= 0xD0 && bytes[p + 1] <= 0xD7)) break;
        }
    }
}

bool is(std::string_view filter, std::string_view name, std::string_view abbreviation) {
    return filter == name || filter == abbreviation;
}

}  // namespace

FilterReach filter_reach(std::string_view filter, cos::ByteView bytes) {
    if (is(filter, "FlateDecode", "Fl")) return Deflate(bytes).read();
    if (is(filter, "RunLengthDecode", "RL")) return run_length_reach(bytes);
    if (is(filter, "LZWDecode", "LZW")) {
        // Which width rule the data follow their parameters say: the
        // farther reach counts, and ends only where both end alike.
        const FilterReach one = lzw_reach(bytes, 1);
        const FilterReach zero = lzw_reach(bytes, 0);
        return {std::max(one.at, zero.at), one.ended && zero.ended && one.at == zero.at};
    }
    if (is(filter, "ASCII85Decode", "A85")) return text_reach(bytes, true);
    if (is(filter, "ASCIIHexDecode", "AHx")) return text_reach(bytes, false);
    if (is(filter, "DCTDecode", "DCT")) return jpeg_reach(bytes);
    return {bytes.size(), false};
}

bool read_as_content(std::string_view filter) {
    return is(filter, "FlateDecode", "Fl") || is(filter, "RunLengthDecode", "RL") || is(filter, "LZWDecode", "LZW") ||
           is(filter, "ASCII85Decode", "A85") || is(filter, "ASCIIHexDecode", "AHx") || filter == "Crypt";
}

bool is_image_filter(std::string_view filter) {
    // Ghostscript also takes the abbreviation CCF, which the decoding chain does not.
    return parser::filters::is_image_filter(filter) || filter == "CCF";
}

}  // namespace folivant::pdf::verify
