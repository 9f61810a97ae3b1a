#pragma once
// The reader of ToUnicode CMaps: the code-to-text blocks of a CMap, and the
// UTF-16BE text they hold. Shared by every content interpreter that needs
// the text of shown strings.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf::extract {

// Character code to UTF-8 text; a later mapping of a code replaces an
// earlier one.
using CodeMap = std::map<std::uint32_t, std::string>;

// One range with a single destination maps at most this many codes (the
// whole two-byte code space); the codes beyond it stay unmapped.
inline constexpr std::uint64_t max_range_codes = 65536;
// Codes are read one or two bytes long, and a map holds every such code it
// maps, each by its last mapping. Of the codes above them it holds at most
// this many: once a mapping would pass that, it and every later mapping of
// such codes are dropped.
inline constexpr std::uint64_t max_wide_codes = (std::uint64_t{1} << 18) - 65536;

// The bfchar and bfrange blocks of a CMap stream's decoded bytes. Never
// fails: whatever cannot be read is skipped. The work is bounded by the
// number of mappings and the size of the map, however much they overlap.
CodeMap parse_cmap(cos::ByteView data);

// UTF-16BE bytes as UTF-8; an odd last byte is a unit of its own and broken
// surrogates become U+FFFD.
std::string utf16be_string(std::string_view bytes);

}  // namespace folivant::pdf::extract
