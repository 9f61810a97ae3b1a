#pragma once
// Puts the glyphs of a single-face font program in a new order: outlines
// (glyf and loca, or CFF), composite glyphs' component ids, and horizontal
// metrics. Tables that hold no glyph ids are copied as they are.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "cos/bytes.hpp"

namespace folivant::fonts::renumber {

// Glyph old_at[j] of the program becomes glyph j. old_at must be a
// permutation of 0 .. numGlyphs - 1. The messages are the subsetter's
// ("malformed font", "overflow occurred", "processing CFF table failed").
std::expected<cos::Bytes, std::string> reorder_glyphs(cos::ByteView program,
                                                      std::span<const std::uint16_t> old_at);

}  // namespace folivant::fonts::renumber
