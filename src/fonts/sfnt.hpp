#pragma once
// A small, bounds-checked reader and writer of the sfnt container that
// TrueType and OpenType fonts share: the table directory of one face, the
// tables' bytes, and big-endian field access that never reads past a table.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::fonts::sfnt {

using Tag = std::uint32_t;

constexpr Tag tag(std::string_view four) {
    return (Tag(std::uint8_t(four[0])) << 24) | (Tag(std::uint8_t(four[1])) << 16) |
           (Tag(std::uint8_t(four[2])) << 8) | Tag(std::uint8_t(four[3]));
}

// Big-endian fields. Reads outside the view give 0: callers check lengths
// first, and a short read can then never touch memory it does not own.
std::uint8_t u8(cos::ByteView data, std::size_t offset);
std::uint16_t u16(cos::ByteView data, std::size_t offset);
std::int16_t i16(cos::ByteView data, std::size_t offset);
std::uint32_t u32(cos::ByteView data, std::size_t offset);
std::int32_t i32(cos::ByteView data, std::size_t offset);

void put_u16(cos::Bytes& out, std::uint16_t value);
void put_u32(cos::Bytes& out, std::uint32_t value);
void set_u16(cos::Bytes& data, std::size_t offset, std::uint16_t value);
void set_u32(cos::Bytes& data, std::size_t offset, std::uint32_t value);

struct TableRecord {
    Tag tag = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The table directory of one face of a font file or collection.
class Directory {
public:
    // Reads the directory of face `face_index`. The messages are those the
    // font loader reports: "malformed font", "unknown magic", "face index is
    // out of bounds".
    static std::expected<Directory, std::string> parse(cos::ByteView file,
                                                       std::uint32_t face_index);

    std::uint32_t sfnt_version() const { return sfnt_version_; }
    const std::vector<TableRecord>& records() const { return records_; }

    // The bytes of the first table with this tag; nothing when the font has
    // no such table or its record points outside the file.
    std::optional<cos::ByteView> table(Tag t) const;
    bool has(Tag t) const { return table(t).has_value(); }

private:
    cos::ByteView file_;
    std::uint32_t sfnt_version_ = 0;
    std::vector<TableRecord> records_;
};

struct Table {
    Tag tag = 0;
    cos::Bytes data;
};

// A complete single-face font file: tables in tag order, each padded to four
// bytes, with checksums and the head table's checksum adjustment filled in.
cos::Bytes build(std::uint32_t sfnt_version, std::vector<Table> tables);

constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kAppleTrueType = tag("true");
constexpr std::uint32_t kOpenTypeCff = tag("OTTO");
constexpr std::uint32_t kCollection = tag("ttcf");

}  // namespace folivant::fonts::sfnt
