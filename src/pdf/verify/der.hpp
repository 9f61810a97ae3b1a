#pragma once
// Reading DER: the strict reader the signature containers are decoded with
// (in their DER form, see ber.hpp), and the lenient element reader that
// picks fields out of a timestamp token.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

// One element from the front of `bytes`, as loosely as timestamp tokens are
// read: any single-byte tag, one to four length bytes in the long form
// (non-minimal forms accepted), no indefinite length.
struct Tlv {
    cos::ByteView content;
    std::uint8_t tag = 0;
    cos::ByteView remaining;
};
std::optional<Tlv> read_tlv(cos::ByteView bytes);

namespace der {

// Tags of the universal types and context-specific slots the readers use.
inline constexpr std::uint8_t integer = 0x02;
inline constexpr std::uint8_t bit_string = 0x03;
inline constexpr std::uint8_t octet_string = 0x04;
inline constexpr std::uint8_t oid = 0x06;
inline constexpr std::uint8_t utc_time = 0x17;
inline constexpr std::uint8_t generalized_time = 0x18;
inline constexpr std::uint8_t sequence = 0x30;
inline constexpr std::uint8_t set = 0x31;
inline constexpr std::uint8_t context_0 = 0xA0;  // [0], constructed
inline constexpr std::uint8_t context_1 = 0xA1;  // [1], constructed
inline constexpr std::uint8_t context_0_primitive = 0x80;

struct Element {
    std::uint8_t tag = 0;
    cos::ByteView content;
    cos::ByteView encoding;  // tag, length and content
};

// Reads the next element of `rest` and advances past it. Strict DER: the tag
// number fits in one byte, the length is definite, at most four bytes long
// and minimally encoded, and the content fits.
std::optional<Element> next(cos::ByteView& rest);

// The next element when it carries `tag`; `rest` is left alone otherwise.
std::optional<Element> next(cos::ByteView& rest, std::uint8_t tag);

// The next element's tag is `tag`.
bool at(cos::ByteView rest, std::uint8_t tag);

// The whole of `bytes` as exactly one element with `tag`.
std::optional<Element> only(cos::ByteView bytes, std::uint8_t tag);

// Every element of a constructed content; none when any is malformed.
std::optional<std::vector<Element>> elements(cos::ByteView content);

// An INTEGER's content in its minimal two's-complement form.
bool minimal_integer(cos::ByteView content);

// An OBJECT IDENTIFIER's content as dotted decimal text. Every arc must fit
// in 64 bits and be minimally encoded.
std::optional<std::string> oid_text(cos::ByteView content);

// An AlgorithmIdentifier: its algorithm as dotted text, any parameters
// ignored.
std::optional<std::string> algorithm(const Element& element);

}  // namespace der

}  // namespace folivant::pdf::verify
