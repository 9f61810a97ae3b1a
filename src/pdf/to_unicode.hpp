#pragma once
// The ToUnicode CMap of an embedded composite font: two-byte codes (subset
// glyph ids) to the UTF-16 text they stand for.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::font {

// Entries in the order given, each a code and its UTF-8 text; written in
// bfchar blocks of at most 100.
cos::Bytes to_unicode_cmap(const std::vector<std::pair<std::uint16_t, std::string>>& entries);

}  // namespace folivant::pdf::font
