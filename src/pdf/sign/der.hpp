#pragma once
// A small DER writer: just what signature containers and timestamp requests
// need. Values are built bottom-up as byte strings and wrapped in their
// tag and length.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::sign {

namespace der_tag {
inline constexpr std::uint8_t integer = 0x02;
inline constexpr std::uint8_t octet_string = 0x04;
inline constexpr std::uint8_t null = 0x05;
inline constexpr std::uint8_t oid = 0x06;
inline constexpr std::uint8_t ia5_string = 0x16;
inline constexpr std::uint8_t sequence = 0x30;
inline constexpr std::uint8_t set = 0x31;
inline constexpr std::uint8_t context0 = 0xA0;  // [0], constructed
}  // namespace der_tag

// The tag, the definite length (short form below 128, else 0x80 + n and n
// big-endian bytes without leading zeros) and the content.
cos::Bytes tlv(std::uint8_t tag, cos::ByteView content);

// The concatenation of the pieces wrapped in one tag.
cos::Bytes tlv_of(std::uint8_t tag, std::initializer_list<cos::ByteView> pieces);

// The elements of a SET OF in DER order (ascending by their encodings),
// wrapped in `tag`.
cos::Bytes set_of(std::vector<cos::Bytes> elements, std::uint8_t tag = der_tag::set);

// A non-negative INTEGER.
cos::Bytes der_uint(std::uint64_t value);

// An OBJECT IDENTIFIER from its dotted form ("1.2.840.113549.1.7.2"): at
// least two arcs, the first 0 to 2, the second below 40 unless the first is
// 2. The error says what is wrong.
std::expected<cos::Bytes, std::string> der_oid(std::string_view dotted);

// One DER header at the start of `data`: (header length, tag, content
// length). None for fewer than two bytes, for a long form with no or more
// than four length bytes, and for length bytes that are missing. Whether
// the content is all there is not checked.
struct DerHeader {
    std::size_t header_len = 0;
    std::uint8_t tag = 0;
    std::size_t content_len = 0;
};
std::optional<DerHeader> der_header(cos::ByteView data);

}  // namespace folivant::pdf::sign
