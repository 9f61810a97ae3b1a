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

// One usage per registered font, same index, gathered page by page, the
// runs shaped through `shapes`.
class UsageCollector {
public:
    UsageCollector(std::span<const font::RegisteredFont> fonts, bool require_glyphs);

    // Adds what one page shows. Fails when a run names a font that is not
    // registered and, with `require_glyphs` (files whose text must all be
    // legible, PDF/A), when a run needs a glyph its font lacks, naming the
    // font and the character.
    std::expected<void, BuildError> add_page(std::span<const Drawable> page,
                                             fonts::shape::ShapeCache& shapes);

    std::vector<font::FontUsage> take() && { return std::move(usage_); }

private:
    std::span<const font::RegisteredFont> fonts_;
    bool require_glyphs_;
    std::vector<font::FontUsage> usage_;
    // Per font and glyph id: the glyph has its text, so a run of such
    // glyphs only would add nothing. Text repeats its words, and most runs
    // are skipped on this alone.
    std::vector<std::vector<bool>> settled_;
};

// The first glyph of a shaped run that its font lacks (.notdef), as the
// message "font <id> (<name>) has no glyph for U+XXXX"; nothing when every
// glyph is there.
std::optional<std::string> missing_glyph(std::span<const fonts::shape::ShapedGlyph> glyphs,
                                         std::string_view text, font::FontId id,
                                         std::string_view font_name);

}  // namespace folivant::pdf::serialize
