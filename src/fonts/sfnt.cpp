/*
 * Reads and writes the sfnt container. Readers and Directory::parse check every range with fits,
 * and out-of-range reads give 0. parse finds the face's directory (in a collection, through its
 * offset table) and keeps the table records; table() checks a record's range only when asked.
 * build writes the tables sorted by tag with the directory's search fields, pads each table to
 * four bytes, and fixes the head checksum adjustment last.
 */
#include "fonts/sfnt.hpp"

#include <algorithm>

namespace folivant::fonts::sfnt {

namespace {

constexpr std::size_t kDirectoryHeader = 12;
constexpr std::size_t kRecordSize = 16;

// Written as length <= size - offset so that offset + length can never overflow.
bool fits(cos::ByteView data, std::size_t offset, std::size_t length) {
    return offset <= data.size() && length <= data.size() - offset;
}

bool known_magic(std::uint32_t magic) {
    return magic == kTrueType || magic == kAppleTrueType || magic == kOpenTypeCff;
}

// Sums the data as big-endian 32-bit words modulo 2^32, the last word padded with zeros: bytes 01
// 02 03 04 05 give 0x01020304 + 0x05000000.
std::uint32_t checksum(cos::ByteView data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < data.size() ? data[i + k] : 0);
        }
        sum += word;
    }
    return sum;
}

}  // namespace

std::uint8_t u8(cos::ByteView data, std::size_t offset) {
    return offset < data.size() ? data[offset] : 0;
}

std::uint16_t u16(cos::ByteView data, std::size_t offset) {
    if (!fits(data, offset, 2)) return 0;
    return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
}

std::int16_t i16(cos::ByteView data, std::size_t offset) {
    return static_cast<std::int16_t>(u16(data, offset));
}

std::uint32_t u32(cos::ByteView data, std::size_t offset) {
    if (!fits(data, offset, 4)) return 0;
    return (std::uint32_t(data[offset]) << 24) | (std::uint32_t(data[offset + 1]) << 16) |
           (std::uint32_t(data[offset + 2]) << 8) | std::uint32_t(data[offset + 3]);
}

std::int32_t i32(cos::ByteView data, std::size_t offset) {
    return static_cast<std::int32_t>(u32(data, offset));
}

void put_u16(cos::Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u32(cos::Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

void set_u16(cos::Bytes& data, std::size_t offset, std::uint16_t value) {
    // Writes nothing when the field would not fit, as the readers give 0 outside the view.
    if (!fits(data, offset, 2)) return;
    data[offset] = static_cast<std::uint8_t>(value >> 8);
    data[offset + 1] = static_cast<std::uint8_t>(value);
}

void set_u32(cos::Bytes& data, std::size_t offset, std::uint32_t value) {
    set_u16(data, offset, static_cast<std::uint16_t>(value >> 16));
    set_u16(data, offset + 2, static_cast<std::uint16_t>(value));
}

std::expected<Directory, std::string> Directory::parse(cos::ByteView file,
                                                       std::uint32_t face_index) {
    // Four bytes are needed to tell a collection from a single face.
    if (file.size() < 4) return std::unexpected("malformed font");
    std::size_t start = 0;
    const std::uint32_t magic = u32(file, 0);
    if (magic == kCollection) {
        // tag, version, numFonts, then one offset per face
        if (file.size() < 12) return std::unexpected("malformed font");
        const std::uint32_t faces = u32(file, 8);
        // Faces are numbered from 0, so face_index must be below numFonts.
        if (face_index >= faces) return std::unexpected("face index is out of bounds");
        const std::size_t entry = 12 + std::size_t(face_index) * 4;
        if (!fits(file, entry, 4)) return std::unexpected("malformed font");
        start = u32(file, entry);
        // The face's offset must leave room for its magic, which must be a single-face one.
        if (!fits(file, start, 4)) return std::unexpected("malformed font");
        if (!known_magic(u32(file, start))) return std::unexpected("unknown magic");
    } else if (!known_magic(magic)) {
        return std::unexpected("unknown magic");
    } else if (face_index != 0) {
        return std::unexpected("face index is out of bounds");
    }

    if (!fits(file, start, kDirectoryHeader)) return std::unexpected("malformed font");
    // numTables sits at 4 in the 12-byte header; the records follow it, 16 bytes each.
    const std::size_t count = u16(file, start + 4);
    const std::size_t first = start + kDirectoryHeader;
    // All records must lie in the file before any is read.
    if (!fits(file, first, count * kRecordSize)) return std::unexpected("malformed font");

    Directory dir;
    dir.file_ = file;
    dir.sfnt_version_ = u32(file, start);
    dir.records_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = first + i * kRecordSize;
        // A record is tag, checksum, offset and length; the checksum at 4 is skipped. Offsets are
        // kept as read and counted from the start of the file, in a collection too.
        dir.records_.push_back({u32(file, at), u32(file, at + 8), u32(file, at + 12)});
    }
    return dir;
}

std::optional<cos::ByteView> Directory::table(Tag t) const {
    for (const TableRecord& r : records_) {
        if (r.tag != t) continue;
        // Only the first record with the tag is used; if it lies outside the file, the answer is
        // none even if a later record with the same tag would fit.
        if (!fits(file_, r.offset, r.length)) return std::nullopt;
        return file_.subspan(r.offset, r.length);
    }
    return std::nullopt;
}

cos::Bytes build(std::uint32_t sfnt_version, std::vector<Table> tables) {
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.tag < b.tag; });
    const auto count = static_cast<std::uint16_t>(tables.size());
    // power is the largest power of two not above the table count: 11 tables give power 8, log2 3,
    // searchRange 128 and rangeShift 176 - 128 = 48.
    std::uint16_t power = 1, log2 = 0;
    while (power * 2u <= count) {
        power = static_cast<std::uint16_t>(power * 2);
        ++log2;
    }

    cos::Bytes out;
    put_u32(out, sfnt_version);
    put_u16(out, count);
    put_u16(out, static_cast<std::uint16_t>(power * 16));
    put_u16(out, log2);
    put_u16(out, static_cast<std::uint16_t>(count * 16 - power * 16));

    // Table data starts right after the header and records; each offset grows by the padded
    // length, matching the padding added as the data is appended.
    std::size_t offset = kDirectoryHeader + kRecordSize * tables.size();
    std::size_t head_offset = 0;
    for (Table& t : tables) {
        // head's checkSumAdjustment at 8 is zeroed before head's own checksum and the file's
        // checksum are taken.
        if (t.tag == tag("head") && t.data.size() >= 12) set_u32(t.data, 8, 0);
        put_u32(out, t.tag);
        put_u32(out, checksum(t.data));
        put_u32(out, static_cast<std::uint32_t>(offset));
        put_u32(out, static_cast<std::uint32_t>(t.data.size()));
        if (t.tag == tag("head")) head_offset = offset;
        offset += (t.data.size() + 3) & ~std::size_t(3);
    }
    for (const Table& t : tables) {
        cos::append(out, t.data);
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
    }
    // head_offset is never 0 when head exists, since tables follow the header. The adjustment is
    // the constant minus the file's checksum taken with the field still zero. head starts on a
    // four-byte boundary, so the field is a whole word and the file's checksum then equals that
    // constant.
    if (head_offset != 0 && fits(out, head_offset, 12)) {
        set_u32(out, head_offset + 8, 0xB1B0AFBAu - checksum(out));
    }
    return out;
}

}  // namespace folivant::fonts::sfnt
