#pragma once
// What a new document shows with each registered font, found by shaping
// every run of every text drawable exactly as it will be written.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/shape.hpp"
#include "fonts/shape_cache.hpp"
#include "pdf/build_error.hpp"
#include "pdf/drawable.hpp"
#include "pdf/font_usage.hpp"
#include "pdf/registered_font.hpp"

namespace folivant::pdf::serialize {

// Adds the glyphs of one shaped run. The first glyph of each cluster
// stands for the text from its cluster to the next larger cluster (or the
// end); that text is kept when it starts and ends on character boundaries
// and the glyph has no text yet.
void record_run(font::FontUsage& usage, std::span<const fonts::shape::ShapedGlyph> glyphs,
                std::string_view text);

// Adds what one page shows to `usage`, one entry per registered font, same
// index, the runs shaped through `shapes`. Fails when a run names a font
// that is not registered and, with `require_glyphs` (files whose text must
// all be legible, PDF/A), when a run needs a glyph its font lacks, naming
// the font and the character.
std::expected<void, BuildError> add_font_usage(std::span<font::FontUsage> usage,
                                               std::span<const Drawable> page,
                                               std::span<const font::RegisteredFont> fonts,
                                               fonts::shape::ShapeCache& shapes,
                                               bool require_glyphs = false);

// The first glyph of a shaped run that its font lacks (.notdef), as the
// message "font <id> (<name>) has no glyph for U+XXXX"; nothing when every
// glyph is there.
std::optional<std::string> missing_glyph(std::span<const fonts::shape::ShapedGlyph> glyphs,
                                         std::string_view text, font::FontId id,
                                         std::string_view font_name);

}  // namespace folivant::pdf::serialize
