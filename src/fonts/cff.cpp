/*
 * Rewrites a CFF font table: it can reorder its glyphs, turn a name-keyed font into a CID-keyed
 * one, or read the CID of each glyph. rebuild parses the header and the Name, Top DICT, String and
 * Global Subr INDEXes. It then follows the Top DICT's offsets to the CharStrings, charset,
 * FDArray, FDSelect and Private DICTs, and lays out a whole new table. Every offset it writes is a
 * five-byte integer, so sizes are known before any offset is: each part is measured with zero
 * offsets, given a position, written again, and the total is checked. renumber and both
 * to_cid_keyed overloads call rebuild; glyph_cids only reads.
 */
#include "fonts/cff.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "fonts/sfnt.hpp"

namespace folivant::fonts::cff {

namespace {

using sfnt::u16;
using sfnt::u32;
using sfnt::u8;

// Every failure of rebuild, and the empty-list case of to_cid_keyed, carries this one message. A
// caller learns that the table was refused, but not where.
const std::string kFailed = "processing CFF table failed";

// Operators of the Top DICT, Font DICTs and Private DICT that this pass
// reads or rewrites. Two-byte operators are 1200 + their second byte.
constexpr int kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18, kSubrs = 19;
// The two-byte operators follow the rule above. 1230 is escape 12 followed by 30, and the same
// holds for 1234, 1236 and 1237.
constexpr int kRos = 1230, kCidCount = 1234, kFdArray = 1236, kFdSelect = 1237;

// The check is written as two comparisons so that offset plus length is never computed and cannot
// overflow. With a size of 10: fits(8, 2) is true, fits(8, 3) is false and fits(11, 0) is false.
bool fits(cos::ByteView data, std::size_t offset, std::size_t length) {
    return offset <= data.size() && length <= data.size() - offset;
}

// One INDEX: its elements, and where it ends.
struct Index {
    // Views into the table that was read. They are valid only as long as those bytes are.
    std::vector<cos::ByteView> items;
    std::size_t end = 0;  // offset just past the INDEX
};

// An INDEX is a two-byte count, a one-byte offSize, count+1 offsets and then the data. The offsets
// start at 1 and count from the byte just before the data, so base sits one byte before the first
// data byte. Example: at 0 with count 2 and offSize 1, the offsets are at 3..5, base is 5, and
// offset 1 reaches byte 6.
std::optional<Index> read_index(cos::ByteView data, std::size_t at) {
    if (!fits(data, at, 2)) return std::nullopt;
    Index index;
    const std::size_t count = u16(data, at);
    // An empty INDEX is only its two count bytes, with no offSize and no offsets.
    if (count == 0) {
        index.end = at + 2;
        return index;
    }
    const std::size_t off_size = u8(data, at + 2);
    if (off_size < 1 || off_size > 4) return std::nullopt;
    const std::size_t offsets = at + 3;
    if (!fits(data, offsets, (count + 1) * off_size)) return std::nullopt;
    const std::size_t base = offsets + (count + 1) * off_size - 1;
    const auto offset_at = [&](std::size_t i) {
        std::size_t v = 0;
        for (std::size_t k = 0; k < off_size; ++k) v = (v << 8) | data[offsets + i * off_size + k];
        return v;
    };
    std::size_t previous = offset_at(0);
    // The first offset must be exactly 1; any other value refuses the INDEX.
    if (previous != 1) return std::nullopt;
    index.items.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t next = offset_at(i);
        // The offsets may not decrease, and each item must lie inside the table. Two equal offsets
        // give an empty item.
        if (next < previous || !fits(data, base + previous, next - previous)) return std::nullopt;
        index.items.push_back(data.subspan(base + previous, next - previous));
        previous = next;
    }
    // One byte past the last data byte: where the next structure starts.
    index.end = base + previous;
    return index;
}

// Picks the smallest offSize that holds the largest offset, which is 1 plus the total data size.
// Items of 100 and 200 bytes give 301; 301 >> 8 is 1, so offSize becomes 2.
void write_index(cos::Bytes& out, const std::vector<cos::ByteView>& items) {
    sfnt::put_u16(out, static_cast<std::uint16_t>(items.size()));
    // An empty list writes only the count 0, the same form read_index accepts.
    if (items.empty()) return;
    std::size_t total = 1;
    for (const auto& item : items) total += item.size();
    std::uint8_t off_size = 1;
    while (off_size < 4 && total >> (8 * off_size) != 0) ++off_size;
    out.push_back(off_size);
    const auto put_offset = [&](std::size_t v) {
        for (int k = off_size - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    std::size_t offset = 1;
    put_offset(offset);
    for (const auto& item : items) {
        offset += item.size();
        put_offset(offset);
    }
    for (const auto& item : items) cos::append(out, item);
}

// Counts the bytes write_index would produce for the same items, without writing them. It must
// follow the same offSize rule, because rebuild lays out the table from this size and checks the
// final length against it. Items of 100 and 200 bytes give 3 + 3*2 + 300 = 309.
std::size_t index_size(const std::vector<cos::ByteView>& items) {
    std::size_t data = 0;
    for (const auto& item : items) data += item.size();
    if (items.empty()) return 2;
    std::size_t total = data + 1;
    std::size_t off_size = 1;
    while (off_size < 4 && total >> (8 * off_size) != 0) ++off_size;
    return 3 + (items.size() + 1) * off_size + data;
}

// A DICT as a list of operators with their operands: the operands' bytes as
// written, and their values where they are integers.
struct Entry {
    int op = 0;
    cos::ByteView raw;
    std::vector<std::int64_t> ints;
};

// Operands pile up until an operator arrives. Each entry gets the raw bytes of its operands,
// without the operator, and their integer values.
std::optional<std::vector<Entry>> read_dict(cos::ByteView data) {
    std::vector<Entry> entries;
    std::size_t start = 0, i = 0;
    std::vector<std::int64_t> ints;
    while (i < data.size()) {
        const std::uint8_t b = data[i];
        // Bytes 0..21 are operators, and 12 escapes a second byte, so 12 followed by 36 becomes
        // 1236.
        if (b <= 21) {
            int op = b;
            const std::size_t raw_end = i;
            if (b == 12) {
                if (i + 1 >= data.size()) return std::nullopt;
                op = 1200 + data[i + 1];
                ++i;
            }
            ++i;
            // raw runs from the end of the last operator to this operator's first byte. The
            // operand list is moved into the entry and then cleared for the next one.
            entries.push_back({op, data.subspan(start, raw_end - start), std::move(ints)});
            ints.clear();
            start = i;
        } else if (b == 28) {
            if (!fits(data, i + 1, 2)) return std::nullopt;
            // A signed 16-bit value: bytes 0xFF 0xFF read as -1.
            ints.push_back(static_cast<std::int16_t>(u16(data, i + 1)));
            i += 3;
        } else if (b == 29) {
            if (!fits(data, i + 1, 4)) return std::nullopt;
            ints.push_back(static_cast<std::int32_t>(u32(data, i + 1)));
            i += 5;
        } else if (b == 30) {
            // A real: nibbles up to the end nibble 0xF.
            ++i;
            while (true) {
                if (i >= data.size()) return std::nullopt;
                const std::uint8_t v = data[i++];
                if ((v & 0x0F) == 0x0F || (v >> 4) == 0x0F) break;
            }
            // A real's value is not decoded. The 0 only holds its place, so the operand count
            // stays right.
            ints.push_back(0);
        } else if (b >= 32 && b <= 246) {
            // One byte stands for b - 139: byte 139 is 0, 32 is -107 and 246 is 107.
            ints.push_back(b - 139);
            ++i;
        } else if (b >= 247 && b <= 254) {
            if (i + 1 >= data.size()) return std::nullopt;
            const int w = data[i + 1];
            // Bytes 247, 0 read as 108, and 250, 255 as 3*256 + 255 + 108 = 1131. Bytes 251, 0
            // read as -108, and 254, 255 as -1131.
            ints.push_back(b <= 250 ? (b - 247) * 256 + w + 108 : -(b - 251) * 256 - w - 108);
            i += 2;
        } else {
            // The bytes 22..27, 31 and 255 are not read as operand or operator, so the whole DICT
            // is refused.
            return std::nullopt;
        }
    }
    if (start != data.size()) return std::nullopt;  // operands without operator
    return entries;
}

// Returns the first entry with that operator and ignores any later repeat. The result is nullptr
// when the operator is absent.
const Entry* find(const std::vector<Entry>& dict, int op) {
    for (const Entry& e : dict) {
        if (e.op == op) return &e;
    }
    return nullptr;
}

// Always five bytes, whatever the value, and the value is cut to 32 bits. This fixed width is what
// lets rebuild work out sizes before it knows any offset.
void put_int5(cos::Bytes& out, std::int64_t value) {
    out.push_back(29);
    sfnt::put_u32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

// Undoes read_dict's numbering: 1236 becomes bytes 12 and 36.
void put_op(cos::Bytes& out, int op) {
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<std::uint8_t>(op - 1200));
    } else {
        out.push_back(static_cast<std::uint8_t>(op));
    }
}

// Writes a DICT again; `replace` gives new integer operands for the
// operators that hold offsets (always five bytes each, so that sizes are
// known before the values), and operators it maps to nothing are dropped.
template <typename Replace>
cos::Bytes write_dict(const std::vector<Entry>& dict, Replace replace) {
    cos::Bytes out;
    for (const Entry& e : dict) {
        std::optional<std::vector<std::int64_t>> values;
        bool drop = false;
        // replace starts from no values and drop false. Leaving values unset keeps the operands'
        // raw bytes as they were read.
        replace(e.op, values, drop);
        if (drop) continue;
        if (values) {
            // Replaced operands are always written in five bytes, even small ones.
            for (std::int64_t v : *values) put_int5(out, v);
        } else {
            cos::append(out, e.raw);
        }
        put_op(out, e.op);
    }
    return out;
}

// A Private DICT with its local subroutines, rebuilt so that the subroutines
// follow the dictionary directly.
struct Private {
    std::vector<Entry> dict;
    cos::ByteView subrs;  // the whole INDEX, or empty

    // The Subrs offset counts from the start of the Private DICT, so subroutines written right
    // after it sit at the DICT's own size. The first pass measures the DICT with offset 0; because
    // put_int5 has a fixed width, the second pass has the same length. A 40-byte DICT gets Subrs
    // 40.
    cos::Bytes dict_bytes() const {
        const auto with_subrs_at = [&](std::int64_t offset) {
            return write_dict(dict, [&](int op, std::optional<std::vector<std::int64_t>>& v, bool&) {
                if (op == kSubrs) v = std::vector<std::int64_t>{offset};
            });
        };
        // The offset is written in five bytes whatever its value.
        return with_subrs_at(static_cast<std::int64_t>(with_subrs_at(0).size()));
    }
    // Writes the DICT anew on every call.
    std::size_t dict_size() const { return dict_bytes().size(); }
    // The room the new table gives it: the DICT plus the Subrs INDEX, whose bytes are copied
    // unchanged.
    std::size_t size() const { return dict_size() + subrs.size(); }
};

// A null entry gives an empty Private, for which nothing is written later. The Private operator's
// two operands are its size and then its offset. The Subrs operand counts from the Private DICT,
// hence offset plus ints[0].
std::optional<Private> read_private(cos::ByteView cff, const Entry* entry) {
    Private p;
    if (entry == nullptr) return p;
    if (entry->ints.size() != 2 || entry->ints[0] < 0 || entry->ints[1] < 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(entry->ints[0]);
    const auto offset = static_cast<std::size_t>(entry->ints[1]);
    if (!fits(cff, offset, size)) return std::nullopt;
    auto dict = read_dict(cff.subspan(offset, size));
    if (!dict) return std::nullopt;
    p.dict = std::move(*dict);
    if (const Entry* subrs = find(p.dict, kSubrs)) {
        if (subrs->ints.size() != 1 || subrs->ints[0] < 0) return std::nullopt;
        const std::size_t at = offset + static_cast<std::size_t>(subrs->ints[0]);
        const auto index = read_index(cff, at);
        if (!index) return std::nullopt;
        // The INDEX is kept whole, from its start to its end. Its offsets count from inside it, so
        // they still hold after it moves.
        p.subrs = cff.subspan(at, index->end - at);
    }
    return p;
}

// Glyph names (SIDs) or CIDs by glyph id; glyph 0 is always 0.
std::optional<std::vector<std::uint16_t>> read_charset(cos::ByteView cff, const Entry* entry,
                                                       std::size_t glyphs) {
    // ids[0] stays 0; every format below fills in from glyph 1.
    std::vector<std::uint16_t> ids(glyphs, 0);
    // A missing Charset entry means offset 0, the ISOAdobe charset. An entry with anything but one
    // operand is refused on the next line.
    const std::int64_t offset = entry && entry->ints.size() == 1 ? entry->ints[0] : 0;
    if (entry && entry->ints.size() != 1) return std::nullopt;
    if (offset == 0) {
        // The ISOAdobe charset names glyph i with SID i, up to SID 228.
        if (glyphs > 229) return std::nullopt;
        for (std::size_t g = 0; g < glyphs; ++g) ids[g] = static_cast<std::uint16_t>(g);
        return ids;
    }
    if (offset < 3) return std::nullopt;  // the expert charsets are not supported
    std::size_t at = static_cast<std::size_t>(offset);
    const std::uint8_t format = u8(cff, at++);
    std::size_t g = 1;
    if (format == 0) {
        // Format 0 is one two-byte SID for each glyph after glyph 0.
        if (!fits(cff, at, (glyphs - 1) * 2)) return std::nullopt;
        for (; g < glyphs; ++g, at += 2) ids[g] = u16(cff, at);
        return ids;
    }
    if (format != 1 && format != 2) return std::nullopt;
    const std::size_t range_size = format == 1 ? 3 : 4;
    // Formats 1 and 2 are ranges of a first id and a count left, each covering left + 1 glyphs.
    // First 100 with left 2 gives three glyphs 100, 101 and 102. A range that runs past the last
    // glyph is cut short.
    while (g < glyphs) {
        if (!fits(cff, at, range_size)) return std::nullopt;
        const std::uint32_t first = u16(cff, at);
        const std::size_t left = format == 1 ? u8(cff, at + 2) : u16(cff, at + 2);
        at += range_size;
        for (std::size_t k = 0; k <= left && g < glyphs; ++k, ++g) {
            ids[g] = static_cast<std::uint16_t>(first + k);
        }
    }
    return ids;
}

// Reads which Font DICT each glyph uses. Every index must be below fds, the number of Font DICTs.
std::optional<std::vector<std::uint8_t>> read_fd_select(cos::ByteView cff, std::int64_t offset,
                                                        std::size_t glyphs, std::size_t fds) {
    if (offset < 0) return std::nullopt;
    std::size_t at = static_cast<std::size_t>(offset);
    std::vector<std::uint8_t> fd(glyphs, 0);
    const std::uint8_t format = u8(cff, at++);
    if (format == 0) {
        if (!fits(cff, at, glyphs)) return std::nullopt;
        for (std::size_t g = 0; g < glyphs; ++g) fd[g] = cff[at + g];
    } else if (format == 3) {
        const std::size_t ranges = u16(cff, at);
        at += 2;
        // nRanges records of three bytes each, plus the two-byte sentinel after them.
        if (!fits(cff, at, ranges * 3 + 2)) return std::nullopt;
        for (std::size_t r = 0; r < ranges; ++r, at += 3) {
            const std::size_t first = u16(cff, at);
            const std::size_t last = u16(cff, at + 3);  // next range, or the sentinel
            // A range runs up to one before the next range's first glyph. Ranges (0, fd 0) and
            // (10, fd 1) with sentinel 20 give glyphs 0-9 fd 0 and glyphs 10-19 fd 1. A glyph no
            // range covers keeps 0.
            for (std::size_t g = first; g < last && g < glyphs; ++g) fd[g] = cff[at + 2];
        }
    } else {
        return std::nullopt;
    }
    // Every index must name an existing Font DICT.
    for (std::uint8_t f : fd) {
        if (f >= fds) return std::nullopt;
    }
    return fd;
}

// renumber() with `order`, or the glyphs in their order without; with
// `make_cid_keyed` a name-keyed font made CID-keyed. A CID-keyed result
// gives glyph j the CID cids[j] (glyphs past the list: CIDs above its
// highest), or CID j when `cids` is empty.
std::expected<cos::Bytes, std::string> rebuild(cos::ByteView cff,
                                               std::optional<std::span<const std::uint16_t>> order,
                                               bool make_cid_keyed,
                                               std::span<const std::uint16_t> cids = {}) {
    const auto fail = [] { return std::unexpected(kFailed); };
    // Needs at least the four header bytes and major version 1. Byte 2 is the header size, where
    // the Name INDEX starts.
    if (cff.size() < 4 || u8(cff, 0) != 1) return fail();
    const std::size_t header = u8(cff, 2);
    const auto names = read_index(cff, header);
    if (!names) return fail();
    const auto tops = read_index(cff, names->end);
    // Exactly one Top DICT, that is one font, is accepted.
    if (!tops || tops->items.size() != 1) return fail();
    const auto strings = read_index(cff, tops->end);
    if (!strings) return fail();
    const auto gsubrs = read_index(cff, strings->end);
    if (!gsubrs) return fail();
    const auto top = read_dict(tops->items[0]);
    if (!top) return fail();

    const Entry* cs_entry = find(*top, kCharStrings);
    if (!cs_entry || cs_entry->ints.size() != 1 || cs_entry->ints[0] < 0) return fail();
    const auto charstrings = read_index(cff, static_cast<std::size_t>(cs_entry->ints[0]));
    // At most 65536 glyphs, so that every glyph id fits in 16 bits.
    if (!charstrings || charstrings->items.size() > 0x10000) return fail();
    std::vector<std::uint16_t> same_order;
    if (!order) {
        same_order.resize(charstrings->items.size());
        for (std::size_t g = 0; g < same_order.size(); ++g) {
            same_order[g] = static_cast<std::uint16_t>(g);
        }
    }
    // old_at[j] is the old glyph that becomes new glyph j.
    const std::span<const std::uint16_t> old_at = order ? *order : same_order;
    const std::size_t glyphs = old_at.size();
    // The order must have exactly one entry per glyph, and each entry must be below the glyph
    // count, which the next loop checks. A repeated entry copies that glyph twice, and an old
    // glyph left out is dropped.
    if (charstrings->items.size() != glyphs || glyphs == 0) return fail();
    // `cid`: the new table is CID-keyed; `to_cid`: the old one was not.
    const bool to_cid = make_cid_keyed && find(*top, kRos) == nullptr;
    const bool cid = to_cid || find(*top, kRos) != nullptr;
    for (std::uint16_t old : old_at) {
        if (old >= glyphs) return fail();
    }

    // Everything the new table is made of, read before anything is written.
    std::vector<std::uint16_t> charset;
    std::size_t cid_count = glyphs;
    if (cid) {
        // cids may be no longer than the glyph count, and must start at 0 so that glyph 0 keeps
        // CID 0.
        if (cids.size() > glyphs || (!cids.empty() && cids[0] != 0)) return fail();
        std::vector<bool> taken(0x10000, false);
        std::size_t next = 0;
        for (const std::uint16_t c : cids) next = std::max<std::size_t>(next, std::size_t{c} + 1);
        for (std::size_t g = 0; g < glyphs; ++g) {
            // Example: 4 glyphs with cids {0, 7} make next 8, so glyphs 2 and 3 get CIDs 8 and 9.
            // A CID used twice fails through taken.
            const std::size_t c = cids.empty() ? g : g < cids.size() ? cids[g] : next++;
            if (c > 0xFFFF || taken[c]) return fail();
            taken[c] = true;
            charset.push_back(static_cast<std::uint16_t>(c));
        }
        // CIDCount is one past the highest CID handed out, and never below the glyph count. In the
        // example above it is max(10, 4) = 10.
        cid_count = std::max<std::size_t>(cids.empty() ? glyphs : next, glyphs);
    } else {
        auto old_names = read_charset(cff, find(*top, kCharset), glyphs);
        if (!old_names) return fail();
        // In a name-keyed result each glyph takes its old glyph's SID to its new position.
        for (std::uint16_t old : old_at) charset.push_back((*old_names)[old]);
    }
    std::vector<cos::ByteView> new_charstrings;
    // Views into the old table, copied into the new one in the new order.
    for (std::uint16_t old : old_at) new_charstrings.push_back(charstrings->items[old]);

    std::vector<std::vector<Entry>> fd_dicts;
    std::vector<Private> privates;
    std::vector<std::uint8_t> new_fd_select;
    if (to_cid) {
        // One Font DICT, holding the font's Private DICT, for every glyph.
        auto priv = read_private(cff, find(*top, kPrivate));
        if (!priv) return fail();
        privates.push_back(std::move(*priv));
        // A Font DICT with only a Private operator. Its {0, 0} operands are placeholders that
        // fd_bytes replaces.
        fd_dicts.push_back({Entry{kPrivate, {}, {0, 0}}});
        new_fd_select.assign(glyphs, 0);
    } else if (cid) {
        const Entry* fda = find(*top, kFdArray);
        const Entry* fds = find(*top, kFdSelect);
        if (!fda || !fds || fda->ints.size() != 1 || fds->ints.size() != 1 || fda->ints[0] < 0) {
            return fail();
        }
        const auto fd_index = read_index(cff, static_cast<std::size_t>(fda->ints[0]));
        // At least 1 and at most 255 Font DICTs, because FDSelect format 0 gives each glyph one
        // byte.
        if (!fd_index || fd_index->items.empty() || fd_index->items.size() > 255) return fail();
        for (const auto& item : fd_index->items) {
            auto dict = read_dict(item);
            if (!dict) return fail();
            auto priv = read_private(cff, find(*dict, kPrivate));
            if (!priv) return fail();
            fd_dicts.push_back(std::move(*dict));
            privates.push_back(std::move(*priv));
        }
        const auto old_fds = read_fd_select(cff, fds->ints[0], glyphs, fd_dicts.size());
        if (!old_fds) return fail();
        // Each new glyph takes the Font DICT of the old glyph it came from.
        for (std::uint16_t old : old_at) new_fd_select.push_back((*old_fds)[old]);
    } else {
        auto priv = read_private(cff, find(*top, kPrivate));
        if (!priv) return fail();
        privates.push_back(std::move(*priv));
    }

    // A font made CID-keyed names its registry and ordering in two new
    // strings, after the standard strings and the font's own.
    cos::Bytes strings_bytes(cff.begin() + static_cast<std::ptrdiff_t>(tops->end),
                             cff.begin() + static_cast<std::ptrdiff_t>(strings->end));
    // Stays 0 unless the font is being made CID-keyed.
    std::int64_t registry_sid = 0;
    if (to_cid) {
        static constexpr std::uint8_t kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
        static constexpr std::uint8_t kIdentity[] = {'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
        std::vector<cos::ByteView> items = strings->items;
        // SIDs 0..390 are the standard strings, so the font's own string i has SID 391 + i, and
        // the two new strings come right after. With 5 strings of its own, "Adobe" gets SID 396
        // and "Identity" gets 397.
        registry_sid = 391 + static_cast<std::int64_t>(items.size());
        items.push_back(kAdobe);
        items.push_back(kIdentity);
        strings_bytes.clear();
        write_index(strings_bytes, items);
    }

    // Layout: header, Name, Top DICT, String and Global Subr INDEXes as they
    // are (the String INDEX with the two strings above), then charset,
    // CharStrings, and FDSelect, FDArray and the Private DICTs with their
    // subroutines.
    std::size_t charset_at = 0, charstrings_at = 0, fd_select_at = 0, fd_array_at = 0;
    // Filled in during layout, and still all 0 while the probes are written.
    std::vector<std::size_t> private_at(privates.size(), 0);
    // Called twice: once with every offset at 0 to measure the Top DICT, and once after layout.
    // Its replaced operands are five bytes each, so both results have the same size.
    const auto top_bytes = [&] {
        bool cid_count_seen = false;
        cos::Bytes out;
        if (to_cid) {  // ROS comes first in the Top DICT of a CID-keyed font
            // The ROS operands: registry SID, ordering SID, and supplement 0.
            put_int5(out, registry_sid);
            put_int5(out, registry_sid + 1);
            put_int5(out, 0);
            put_op(out, kRos);
        }
        cos::append(out, write_dict(*top, [&](int op, std::optional<std::vector<std::int64_t>>& v,
                                              bool& drop) {
            const auto at = [](std::size_t x) { return static_cast<std::int64_t>(x); };
            switch (op) {
                case kCharset: v = std::vector{at(charset_at)}; break;
                // The new table holds no encoding data, so an Encoding offset would point at
                // nothing.
                case kEncoding: drop = true; break;
                case kCharStrings: v = std::vector{at(charstrings_at)}; break;
                case kPrivate:
                    // A CID-keyed font keeps its Private DICTs in the FDArray.
                    if (cid) drop = true;
                    else v = std::vector{at(privates[0].dict_size()), at(private_at[0])};
                    break;
                case kFdArray: v = std::vector{at(fd_array_at)}; break;
                case kFdSelect: v = std::vector{at(fd_select_at)}; break;
                case kCidCount:
                    cid_count_seen = true;
                    v = std::vector{at(cid_count)};
                    break;
                default: break;
            }
        }));
        if (to_cid) {
            put_int5(out, static_cast<std::int64_t>(fd_array_at));
            put_op(out, kFdArray);
            put_int5(out, static_cast<std::int64_t>(fd_select_at));
            put_op(out, kFdSelect);
        }
        // A CID-keyed result always has a CIDCount; an existing one was replaced by cid_count
        // above.
        if (cid && !cid_count_seen) {
            put_int5(out, static_cast<std::int64_t>(cid_count));
            put_op(out, kCidCount);
        }
        // The new table always writes its own charset. A Top DICT without a Charset entry would
        // read as ISOAdobe at offset 0, so one is added.
        if (!find(*top, kCharset)) {
            put_int5(out, static_cast<std::int64_t>(charset_at));
            put_op(out, kCharset);
        }
        return out;
    };
    // Font DICT k, with its Private operands pointing at Private DICT k.
    const auto fd_bytes = [&](std::size_t k) {
        return write_dict(fd_dicts[k], [&](int op, std::optional<std::vector<std::int64_t>>& v,
                                           bool&) {
            if (op == kPrivate) {
                v = std::vector{static_cast<std::int64_t>(privates[k].dict_size()),
                                static_cast<std::int64_t>(private_at[k])};
            }
        });
    };

    // Sizes do not depend on the offsets: compute them, place, then write.
    const cos::Bytes top_probe = top_bytes();
    // A 4-byte header, whatever the old header size was; then the copied Name INDEX, the one-item
    // Top DICT INDEX, the strings and the copied Global Subr INDEX.
    std::size_t at = 4 + (names->end - header) + index_size({top_probe}) +
                     strings_bytes.size() + (gsubrs->end - strings->end);
    charset_at = at;
    // Charset format 0: one format byte, then two bytes for each glyph after glyph 0.
    at += 1 + 2 * (glyphs - 1);
    charstrings_at = at;
    at += index_size(new_charstrings);
    std::vector<cos::Bytes> fd_probe;
    if (cid) {
        fd_select_at = at;
        // FDSelect format 0: one format byte, then one byte per glyph.
        at += 1 + glyphs;
        fd_array_at = at;
        for (std::size_t k = 0; k < fd_dicts.size(); ++k) fd_probe.push_back(fd_bytes(k));
        // The Font DICT probes use private_at values of 0, which is enough because the offsets
        // written are fixed-width.
        at += index_size(std::vector<cos::ByteView>(fd_probe.begin(), fd_probe.end()));
    }
    for (std::size_t k = 0; k < privates.size(); ++k) {
        private_at[k] = at;
        at += privates[k].size();
    }
    // Every offset is written as a signed 32-bit value, so a layout past that limit is refused.
    if (at > 0x7FFFFFFF) return fail();

    // Header: major 1, minor 0, header size 4, offSize 4.
    cos::Bytes out = {1, 0, 4, 4};
    cos::append(out, cff.subspan(header, names->end - header));
    const cos::Bytes top_final = top_bytes();
    write_index(out, {top_final});
    cos::append(out, strings_bytes);
    cos::append(out, cff.subspan(strings->end, gsubrs->end - strings->end));
    out.push_back(0);  // charset format 0
    // Glyph 0 is not stored; the charset starts at glyph 1.
    for (std::size_t g = 1; g < glyphs; ++g) sfnt::put_u16(out, charset[g]);
    write_index(out, new_charstrings);
    if (cid) {
        out.push_back(0);  // FDSelect format 0
        cos::append(out, new_fd_select);
        std::vector<cos::Bytes> fds;
        for (std::size_t k = 0; k < fd_dicts.size(); ++k) fds.push_back(fd_bytes(k));
        write_index(out, std::vector<cos::ByteView>(fds.begin(), fds.end()));
    }
    for (const Private& p : privates) {
        cos::append(out, p.dict_bytes());
        cos::append(out, p.subrs);
    }
    // The written size must equal the end of the layout. If they differ, some offset would be
    // wrong, so the result is refused.
    if (out.size() != at) return fail();
    return out;
}

}  // namespace

// Keeps the font's keying: glyph j of the result is old glyph old_at[j], and every entry must be
// below the glyph count.
std::expected<cos::Bytes, std::string> renumber(cos::ByteView cff,
                                                std::span<const std::uint16_t> old_at) {
    return rebuild(cff, old_at, false);
}

// Keeps the glyph order and gives glyph j CID j. An already CID-keyed font also gets this identity
// charset.
std::expected<cos::Bytes, std::string> to_cid_keyed(cos::ByteView cff) {
    return rebuild(cff, std::nullopt, true);
}

std::expected<cos::Bytes, std::string> to_cid_keyed(cos::ByteView cff, std::span<const std::uint16_t> cids) {
    // An empty list is refused, which keeps this overload apart from the one without CIDs.
    if (cids.empty()) return std::unexpected(kFailed);
    return rebuild(cff, std::nullopt, true, cids);
}

// Returns nullopt for a table it cannot read, an empty list for a name-keyed font, and otherwise
// one CID per glyph.
std::optional<std::vector<std::uint16_t>> glyph_cids(cos::ByteView cff) {
    if (cff.size() < 4 || u8(cff, 0) != 1) return std::nullopt;
    const auto names = read_index(cff, u8(cff, 2));
    if (!names) return std::nullopt;
    const auto tops = read_index(cff, names->end);
    // Only the first Top DICT is read here, while rebuild requires exactly one.
    if (!tops || tops->items.empty()) return std::nullopt;
    const auto top = read_dict(tops->items[0]);
    if (!top) return std::nullopt;
    if (find(*top, kRos) == nullptr) return std::vector<std::uint16_t>{};
    const Entry* cs_entry = find(*top, kCharStrings);
    if (!cs_entry || cs_entry->ints.size() != 1 || cs_entry->ints[0] < 0) return std::nullopt;
    const auto charstrings = read_index(cff, static_cast<std::size_t>(cs_entry->ints[0]));
    if (!charstrings || charstrings->items.empty() || charstrings->items.size() > 0x10000) return std::nullopt;
    // A CID-keyed font has no predefined charset: offset 0 would read as
    // ISOAdobe, which names glyphs.
    const Entry* charset = find(*top, kCharset);
    if (charset == nullptr || charset->ints.size() != 1 || charset->ints[0] < 3) return std::nullopt;
    return read_charset(cff, charset, charstrings->items.size());
}

}  // namespace folivant::fonts::cff
