#pragma once
// What a new document shows with each registered font, found by shaping
// every run of every text drawable exactly as it will be written.

#include <expected>
#include <span>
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

// One usage per registered font, same index, the runs shaped through
// `shapes`. Fails when a run names a font that is not registered.
std::expected<std::vector<font::FontUsage>, BuildError> collect_font_usage(
    std::span<const PageDrawables> pages, std::span<const font::RegisteredFont> fonts,
    fonts::shape::ShapeCache& shapes);

}  // namespace folivant::pdf::serialize
