#pragma once
// Shaping of a text run into positioned glyphs of one font.

#include <cstdint>
#include <string_view>
#include <vector>

#include "fonts/font.hpp"

namespace folivant::fonts::shape {

// One glyph of a shaped run, in the shaper's (visual) order. Positions are
// in font units.
struct ShapedGlyph {
    std::uint16_t glyph_id = 0;  // in the full font
    std::uint32_t cluster = 0;   // byte offset in the run's UTF-8 text
    std::int32_t x_advance = 0;
    std::int32_t y_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;

    bool operator==(const ShapedGlyph&) const = default;
};

// Shapes the whole text as one run with the shaper's default features
// (kerning, standard ligatures, what the script requires). Script comes from
// the text; the language is fixed, never the host's locale.
std::vector<ShapedGlyph> shape(const font::Font& font, std::string_view text, bool right_to_left);

}  // namespace folivant::fonts::shape
