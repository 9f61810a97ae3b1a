/*
 * Decides which font can show some texts: fonts are tried in list order, and the first whose
 * shaped glyphs for every text contain no glyph id 0 is chosen.
 */
#include "fonts/covering.hpp"

#include <algorithm>

namespace folivant::fonts::shape {

bool shows_every_character(std::span<const ShapedGlyph> glyphs) {
    return std::none_of(glyphs.begin(), glyphs.end(), [](const ShapedGlyph& glyph) { return glyph.glyph_id == 0; });
}

std::optional<std::size_t> first_font_showing(std::span<const font::Font* const> fonts,
                                              std::span<const std::string> texts, ShapeCache& shapes) {
    for (std::size_t at = 0; at < fonts.size(); ++at) {
        // all_of stops at the first text that shows a .notdef; an empty list of texts makes the
        // first font win.
        const bool shows = std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return shows_every_character(shapes.shape(*fonts[at], text, false));
        });
        if (shows) return at;
    }
    return std::nullopt;
}

}  // namespace folivant::fonts::shape
