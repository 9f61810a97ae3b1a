/*
 * Reads the fields the font loader needs from the head, hhea, maxp, OS/2, post and name tables of
 * an sfnt directory, each at a fixed offset through sfnt's big-endian readers. Each reader first
 * checks that the table is at least as long as the last field it reads, so every offset read stays
 * inside it. The three required tables fail with a message, the optional ones give nothing, and
 * the PostScript name is turned from UTF-16BE into UTF-8.
 */
#include "fonts/tables.hpp"

#include "cos/utf8.hpp"

namespace folivant::fonts::tables {

using sfnt::i16;
using sfnt::i32;
using sfnt::tag;
using sfnt::u16;
using sfnt::u32;

namespace {

// The full fixed length of head; indexToLocFormat, the last field read, sits at 50.
constexpr std::size_t kHeadLength = 54;
// numberOfHMetrics, read at 34, ends the 36-byte hhea table.
constexpr std::size_t kHheaLength = 36;
// The 4-byte version and the 2-byte numGlyphs, the whole of a version 0.5 maxp.
constexpr std::size_t kMaxpLength = 6;
constexpr std::size_t kPostLength = 32;

// The bytes each OS/2 version needs: version 0 ends with usWinDescent at 76, hence 78; versions 2
// to 4 need 96, which covers sCapHeight at 88; any version above 4 is held to 100.
std::size_t os2_length(std::uint16_t version) {
    switch (version) {
        case 0: return 78;
        case 1: return 86;
        case 2:
        case 3:
        case 4: return 96;
        default: return 100;
    }
}

// An odd length, an unpaired low surrogate, or a high surrogate without a low one after it gives
// nothing. For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::optional<std::string> decode_utf16be(cos::ByteView bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = u16(bytes, i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = u16(bytes, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            cos::utf8::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low unit just used; the loop step then moves past it.
            i += 2;
        } else {
            cos::utf8::append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::expected<Head, std::string> read_head(const sfnt::Directory& dir) {
    const auto t = dir.table(tag("head"));
    const std::string error = "the head table is missing or malformed";
    if (!t || t->size() < kHeadLength) return std::unexpected(error);
    Head h;
    h.units_per_em = u16(*t, 18);
    h.x_min = i16(*t, 36);
    h.y_min = i16(*t, 38);
    h.x_max = i16(*t, 40);
    h.y_max = i16(*t, 42);
    h.index_to_loc_format = i16(*t, 50);
    if (h.units_per_em < 16 || h.units_per_em > 16384) return std::unexpected(error);
    if (h.index_to_loc_format != 0 && h.index_to_loc_format != 1) return std::unexpected(error);
    return h;
}

std::expected<Hhea, std::string> read_hhea(const sfnt::Directory& dir) {
    const auto t = dir.table(tag("hhea"));
    if (!t || t->size() < kHheaLength) {
        return std::unexpected("the hhea table is missing or malformed");
    }
    return Hhea{i16(*t, 4), i16(*t, 6), i16(*t, 8), u16(*t, 34)};
}

std::expected<std::uint16_t, std::string> read_num_glyphs(const sfnt::Directory& dir) {
    const auto t = dir.table(tag("maxp"));
    const std::string error = "the maxp table is missing or malformed";
    if (!t || t->size() < kMaxpLength) return std::unexpected(error);
    const std::uint32_t version = u32(*t, 0);
    // Only versions 0.5 and 1.0 are accepted.
    if (version != 0x00005000 && version != 0x00010000) return std::unexpected(error);
    const std::uint16_t glyphs = u16(*t, 4);
    // Glyph 0 (.notdef) must exist.
    if (glyphs == 0) return std::unexpected(error);
    return glyphs;
}

std::optional<Os2> read_os2(const sfnt::Directory& dir) {
    const auto t = dir.table(tag("OS/2"));
    if (!t || t->size() < 2) return std::nullopt;
    Os2 o;
    o.version = u16(*t, 0);
    if (t->size() < os2_length(o.version)) return std::nullopt;
    o.weight = u16(*t, 4);
    o.fs_selection = u16(*t, 62);
    o.typo_ascender = i16(*t, 68);
    o.typo_descender = i16(*t, 70);
    o.typo_line_gap = i16(*t, 72);
    o.win_ascent = u16(*t, 74);
    o.win_descent = u16(*t, 76);
    if (o.version >= 2) {
        o.x_height = i16(*t, 86);
        o.cap_height = i16(*t, 88);
    }
    return o;
}

std::optional<Post> read_post(const sfnt::Directory& dir) {
    const auto t = dir.table(tag("post"));
    if (!t || t->size() < kPostLength) return std::nullopt;
    // italicAngle is 16.16 fixed-point, so 0xFFF40000 becomes -12.0; isFixedPitch counts as set
    // for any nonzero value.
    return Post{static_cast<float>(i32(*t, 4)) / 65536.0f, u32(*t, 12) != 0};
}

std::optional<std::string> read_postscript_name(const sfnt::Directory& dir) {
    const auto t = dir.table(tag("name"));
    if (!t || t->size() < 6) return std::nullopt;
    // Records of 12 bytes start at offset 6; each string offset is relative to the storage offset
    // read here.
    const std::size_t count = u16(*t, 2);
    const std::size_t storage = u16(*t, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + i * 12;
        // A record array running past the table ends the search; records before it have already
        // been tried.
        if (at + 12 > t->size()) break;
        const std::uint16_t platform = u16(*t, at);
        const std::uint16_t encoding = u16(*t, at + 2);
        const std::uint16_t name_id = u16(*t, at + 6);
        const std::size_t length = u16(*t, at + 8);
        const std::size_t offset = storage + u16(*t, at + 10);
        if (name_id != 6) continue;
        if (!(platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1)))) continue;
        // Written as a subtraction so that offset plus length cannot overflow; a record pointing
        // outside the table is skipped and the search goes on.
        if (offset > t->size() || length > t->size() - offset) continue;
        // A record whose text fails to decode lets later records be tried.
        if (auto text = decode_utf16be(t->subspan(offset, length))) return text;
    }
    return std::nullopt;
}

}  // namespace folivant::fonts::tables
