#pragma once
// Reordering of the glyphs of a CFF table (the outlines of an OpenType font
// with PostScript outlines).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The table CID-keyed, glyphs in their order, CID j being glyph j: a
// name-keyed font gets the registry and ordering Adobe-Identity-0 and one
// Font DICT holding its Private DICT (its glyph names go); a CID-keyed font
// gets CIDs equal to its glyph ids, as renumber() gives them. Readers that
// take a CFF program's CIDs from its charset then find exactly the glyphs.
std::expected<cos::Bytes, std::string> to_cid_keyed(cos::ByteView table);

// The same with chosen CIDs: glyph j gets CID cids[j], and glyphs past the
// list get the CIDs that follow the highest listed one. Content written
// with other glyph ids (a full font's) then stays right under a subset.
// The CIDs must be distinct, and glyph 0 (.notdef) keeps CID 0.
std::expected<cos::Bytes, std::string> to_cid_keyed(cos::ByteView table, std::span<const std::uint16_t> cids);

// The CIDs of a CID-keyed table's glyphs, by glyph id, as its charset gives
// them; an empty list for a name-keyed table, whose glyphs have names and
// no CIDs; nothing when the table cannot be read.
std::optional<std::vector<std::uint16_t>> glyph_cids(cos::ByteView table);

}  // namespace folivant::fonts::cff
