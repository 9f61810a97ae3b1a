#pragma once
// Reordering of the glyphs of a CFF table (the outlines of an OpenType font
// with PostScript outlines).

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "cos/bytes.hpp"

namespace folivant::fonts::cff {

// Rebuilds the table so that glyph old_at[j] becomes glyph j, with its
// charstring, its name (charset) and its font dictionary (FDSelect). A
// CID-keyed font gets CIDs equal to its glyph ids, so that a PDF reader
// mapping CIDs through the charset finds glyph j under CID j. A custom
// encoding is dropped: the glyphs are selected by id, never by code.
// old_at must be a permutation of the table's glyph ids.
std::expected<cos::Bytes, std::string> renumber(cos::ByteView table,
                                                std::span<const std::uint16_t> old_at);

}  // namespace folivant::fonts::cff
