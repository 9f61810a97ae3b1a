/*
 * Shapes a UTF-8 run with the font's HarfBuzz font and copies the glyph ids, clusters and
 * positions out of the buffer; any failure gives an empty vector rather than a partial run.
 */
#include "fonts/shape.hpp"

#include <hb.h>

#include <limits>
#include <memory>

namespace folivant::fonts::shape {

namespace {

struct BufferCloser {
    void operator()(hb_buffer_t* buffer) const noexcept { hb_buffer_destroy(buffer); }
};

// "und" (undetermined) names no OpenType language system, so the font's
// default one applies wherever the library runs.
hb_language_t fixed_language() { return hb_language_from_string("und", -1); }

}  // namespace

std::vector<ShapedGlyph> shape(const font::Font& font, std::string_view text, bool right_to_left) {
    std::vector<ShapedGlyph> glyphs;
    hb_font_t* hb_font = font.shaping_font();
    if (hb_font == nullptr || text.empty()) return glyphs;
    // A face with no glyphs is not shaped.
    if (hb_face_get_glyph_count(hb_font_get_face(hb_font)) == 0) return glyphs;
    // HarfBuzz counts lengths in int.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return glyphs;

    std::unique_ptr<hb_buffer_t, BufferCloser> buffer(hb_buffer_create());
    // The whole text is both context and item, so clusters are byte offsets into text.
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer.get(), right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_language(buffer.get(), fixed_language());
    // Fills only what is still unset, here the script, since direction and language were set
    // above.
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(hb_font, buffer.get(), nullptr, 0);
    // A buffer that failed to allocate may hold partial output, so nothing is returned.
    if (!hb_buffer_allocation_successful(buffer.get())) return glyphs;

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // Only the low 16 bits of the glyph id are kept, the range of a font's glyph ids.
        glyphs.push_back({static_cast<std::uint16_t>(info[i].codepoint & 0xFFFF), info[i].cluster,
                          pos[i].x_advance, pos[i].y_advance, pos[i].x_offset,
                          pos[i].y_offset});
    }
    return glyphs;
}

}  // namespace folivant::fonts::shape
