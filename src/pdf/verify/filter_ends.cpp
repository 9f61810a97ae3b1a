#include "pdf/verify/filter_ends.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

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
        if (n > data_.size() * 8 - bit_) return std::nullopt;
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

    // Whole bytes after the current one.
    std::size_t whole_bytes_left() const { return data_.size() - (bit_ + 7) / 8; }
    // The byte after the current one.
    std::size_t byte() const { return (bit_ + 7) / 8; }

    // Past the rest of the current byte, then `n` whole bytes.
    bool skip_bytes(std::size_t n) {
        bit_ = (bit_ + 7) / 8 * 8;
        if (n > data_.size() - bit_ / 8) return false;
        bit_ += n * 8;
        return true;
    }

private:
    cos::ByteView data_;
    std::size_t bit_;
    bool low_first_;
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
        }
        std::array<std::uint16_t, max_bits + 2> offsets{};
        for (unsigned len = 1; len <= max_bits; ++len) offsets[len + 1] = offsets[len] + counts_[len];
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0) symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
        if (!over_subscribed_) fill_table(lengths);
    }

    bool over_subscribed() const { return over_subscribed_; }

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
};

constexpr std::array<std::uint8_t, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The symbols of one block up to its end code; false where they do not
// end within the data or are not as deflate wants them.
bool block_ends(Bits& in, const Huffman& literals, const Huffman& distances) {
    for (;;) {
        const auto symbol = literals.decode(in);
        if (!symbol) return false;
        if (*symbol < 256) continue;
        if (*symbol == 256) return true;
        const std::size_t length = *symbol - 257u;
        if (length >= length_extra.size() || !in.take(length_extra[length])) return false;
        const auto distance = distances.decode(in);
        if (!distance || *distance >= distance_extra.size() || !in.take(distance_extra[*distance])) return false;
    }
}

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

bool fixed_block_ends(Bits& in) {
    static constexpr Huffman literals(fixed_literal_lengths);
    static constexpr Huffman distances(fixed_distance_lengths);
    return block_ends(in, literals, distances);
}

bool dynamic_block_ends(Bits& in) {
    const auto hlit = in.take(5);
    const auto hdist = in.take(5);
    const auto hclen = in.take(4);
    if (!hlit || !hdist || !hclen || *hlit > 29 || *hdist > 29) return false;
    static constexpr std::array<std::uint8_t, 19> order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> code_lengths{};
    for (std::uint32_t i = 0; i < *hclen + 4; ++i) {
        const auto length = in.take(3);
        if (!length) return false;
        code_lengths[order[i]] = static_cast<std::uint8_t>(*length);
    }
    const Huffman lengths_code(code_lengths);
    if (lengths_code.over_subscribed()) return false;
    const std::size_t literal_count = *hlit + 257;
    const std::size_t total = literal_count + *hdist + 1;
    std::array<std::uint8_t, 320> lengths{};
    for (std::size_t i = 0; i < total;) {
        const auto symbol = lengths_code.decode(in);
        if (!symbol) return false;
        if (*symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(*symbol);
            continue;
        }
        if (*symbol == 16 && i == 0) return false;
        const std::uint8_t value = *symbol == 16 ? lengths[i - 1] : 0;
        const unsigned extra = *symbol == 16 ? 2 : *symbol == 17 ? 3 : 7;
        const auto more = in.take(extra);
        if (!more) return false;
        const std::size_t repeat = (*symbol == 18 ? 11 : 3) + *more;
        if (repeat > total - i) return false;
        for (std::size_t r = 0; r < repeat; ++r) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;
    const std::span<const std::uint8_t> all(lengths.data(), total);
    const Huffman literals(all.first(literal_count));
    const Huffman distances(all.subspan(literal_count));
    if (literals.over_subscribed() || distances.over_subscribed()) return false;
    return block_ends(in, literals, distances);
}

// How a zlib stream's blocks meet the end of the data: its last block ends
// within them (`end` just past its checksum); the data end where a block
// did, short of the last (as writers that only flush leave it: a reader
// then takes the bytes after the data, blanks and `endstream`, for the
// header of a block that is not there); its header is none readers take
// (a wrong check, a preset dictionary), so they read nothing; or they end
// inside a block, or hold what the format does not allow.
struct DeflateEnd {
    enum class Kind : std::uint8_t { Last, Flushed, Refused, Open } kind = Kind::Open;
    std::size_t end = 0;
};

DeflateEnd deflate_end(cos::ByteView data) {
    if (data.size() < 2) return {};
    const unsigned cmf = data[0];
    const unsigned flg = data[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) {
        return {DeflateEnd::Kind::Refused};
    }
    Bits in(data, 2, true);
    for (;;) {
        if (in.whole_bytes_left() == 0) return {DeflateEnd::Kind::Flushed, data.size()};
        const auto last = in.take(1);
        const auto type = in.take(2);
        if (!last || !type) return {};
        bool ended = false;
        if (*type == 0) {
            const auto length = in.skip_bytes(0) ? in.take(16) : std::nullopt;
            const auto complement = in.take(16);
            ended = length && complement && *length == (~*complement & 0xFFFF) && in.skip_bytes(*length);
        } else if (*type == 1) {
            ended = fixed_block_ends(in);
        } else if (*type == 2) {
            ended = dynamic_block_ends(in);
        }
        if (!ended) return {};
        if (*last == 1) {
            if (!in.skip_bytes(4)) return {};
            return {DeflateEnd::Kind::Last, in.byte()};
        }
    }
}

// Just past the end-of-data byte of RunLength data, none where no run
// ends with it within them.
std::optional<std::size_t> run_length_end(cos::ByteView data) {
    for (std::size_t p = 0; p < data.size();) {
        const std::uint8_t b = data[p++];
        if (b == 128) return p;
        const std::size_t run = b < 128 ? b + 1u : 1u;
        if (run > data.size() - p) return std::nullopt;
        p += run;
    }
    return std::nullopt;
}

// Just past LZW codes up to the end-of-data code within the data, each one
// the table holds, code widths growing `early` codes before the table
// fills them.
std::optional<std::size_t> lzw_end(cos::ByteView data, unsigned early) {
    constexpr std::uint32_t clear = 256;
    constexpr std::uint32_t end = 257;
    Bits in(data, 0, false);
    unsigned width = 9;
    std::uint32_t next = 258;
    bool fresh = true;  // right after a clear: the code adds no entry
    for (;;) {
        const auto code = in.take(width);
        if (!code) return std::nullopt;
        if (*code == end) return in.byte();
        if (*code == clear) {
            width = 9;
            next = 258;
            fresh = true;
            continue;
        }
        if (fresh ? *code > 255 : *code > next) return std::nullopt;
        if (!fresh && next < 4096) ++next;
        fresh = false;
        if (width < 12 && next + early >= (1u << width)) ++width;
    }
}

// Just past `mark` in the data.
std::optional<std::size_t> after_mark(cos::ByteView data, std::string_view mark) {
    const std::size_t at = cos::as_text(data).find(mark);
    if (at == std::string_view::npos) return std::nullopt;
    return at + mark.size();
}

}  // namespace

std::optional<std::size_t> filter_data_end(std::string_view filter, cos::ByteView data) {
    if (filter == "FlateDecode" || filter == "Fl") {
        const DeflateEnd end = deflate_end(data);
        if (end.kind != DeflateEnd::Kind::Last) return std::nullopt;
        return end.end;
    }
    if (filter == "RunLengthDecode" || filter == "RL") return run_length_end(data);
    if (filter == "LZWDecode" || filter == "LZW") {
        // Which width rule the data follow their parameters say: both must
        // end in the same place.
        const auto end = lzw_end(data, 1);
        return end == lzw_end(data, 0) ? end : std::nullopt;
    }
    if (filter == "ASCII85Decode" || filter == "A85") return after_mark(data, "~>");
    if (filter == "ASCIIHexDecode" || filter == "AHx") return after_mark(data, ">");
    // A JPEG's end-of-image mark: the first one may stand in a thumbnail.
    if (filter == "DCTDecode" || filter == "DCT") return after_mark(data, "\xFF\xD9");
    return std::nullopt;
}

bool filter_reads_on(std::string_view filter, cos::ByteView data) {
    if (filter == "FlateDecode" || filter == "Fl") {
        // Empty data leave the header to the bytes after them, blanks and
        // `endstream`, which no reader takes for one.
        return !data.empty() && deflate_end(data).kind == DeflateEnd::Kind::Open;
    }
    if (filter == "RunLengthDecode" || filter == "RL" || filter == "LZWDecode" || filter == "LZW" ||
        filter == "ASCII85Decode" || filter == "A85") {
        return !filter_data_end(filter, data);
    }
    // A crypt filter may pass the data on as they stand.
    return filter == "Crypt";
}

}  // namespace folivant::pdf::verify
