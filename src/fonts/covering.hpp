#pragma once
// Which font can show a text: the one rule the form builder and flattening
// follow where a text needs a font other than the standard ones.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "fonts/font.hpp"
#include "fonts/shape_cache.hpp"

namespace folivant::fonts::shape {

// Whether shaped glyphs show every character they came from: none is the
// font's .notdef (glyph 0).
bool shows_every_character(std::span<const ShapedGlyph> glyphs);

// The position of the first of the fonts that shows every character of
// every text; none when no font does.
std::optional<std::size_t> first_font_showing(std::span<const font::Font* const> fonts,
                                              std::span<const std::string> texts, ShapeCache& shapes);

}  // namespace folivant::fonts::shape
