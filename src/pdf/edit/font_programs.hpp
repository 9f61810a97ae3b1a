#pragma once
// What validators read of an embedded font program: whether it can be
// read at all (one that cannot is no program to them, and its font one
// not embedded), and the glyph names of a Type 1 font's program (Type 1,
// or CFF bare or inside OpenType), counted as they count them against a
// font descriptor's /CharSet: every name but .notdef.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf::edit {

using GlyphNames = std::set<std::string, std::less<>>;

// Whether a font reader opens the program, of whatever format.
bool program_readable(cos::ByteView program);

// Nothing when the program cannot be read or names no glyphs by name (a
// CID-keyed CFF program).
std::optional<GlyphNames> program_glyph_names(cos::ByteView program);

// The names a /CharSet string lists ("/A/B/space").
GlyphNames listed_glyph_names(std::string_view charset);

// The /CharSet string listing these names.
std::string charset_text(const GlyphNames& names);

}  // namespace folivant::pdf::edit
