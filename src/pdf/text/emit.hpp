#pragma once
// Writing a text object into a page's content stream: each run is shaped
// and shown as two-byte subset glyph ids, and the difference between the
// shaped advance and the embedded width goes back in as TJ adjustments, so
// kerning and other shaper positioning survive in the file.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fonts/font.hpp"
#include "fonts/shape_cache.hpp"
#include "graphics/content.hpp"
#include "pdf/build_error.hpp"
#include "pdf/registered_font.hpp"
#include "pdf/tag/struct_tag.hpp"
#include "pdf/text/text_object.hpp"

namespace folivant::pdf::text {

// A run's own structure type and the marked-content id it was given.
using RunMark = std::pair<tag::StructTag, std::uint32_t>;

// The embedded subset of each font that shows glyphs, by font id.
using Subsets = std::map<font::FontId, fonts::font::Subset>;

// Writes the object as one BT ... ET block, each run shaped through
// `shapes`. With a counter (tagged
// documents) the block is a marked-content sequence named by the object's
// tag whose MCID is the counter's value, and every run with a tag of its
// own gets the next id in a sequence of its own; the counter ends past all
// of them. Returns the marks of those runs, in order.
//
// A run in a font that has no subset because the font shows no glyph
// anywhere is skipped when it shapes to nothing. A run whose font id names
// no registered font fails before anything is written; a run that shapes
// to glyphs in a font without a subset (a caller that did not embed what it
// shows) fails where it stands, leaving the content incomplete.
std::expected<std::vector<RunMark>, BuildError> emit(const TextObject& object,
                                                     graphics::Content& content,
                                                     std::span<const font::RegisteredFont> fonts,
                                                     const Subsets& subsets,
                                                     std::uint32_t* mcid_counter,
                                                     fonts::shape::ShapeCache& shapes);

// The TJ adjustment, in thousandths of text space, after a glyph embedded
// with width `advance` that the shaper advanced by `shaped` (both in font
// units): rounded half away from zero, none when below half a thousandth.
std::optional<double> adjustment(std::uint16_t advance, std::int32_t shaped,
                                 std::uint16_t units_per_em);

}  // namespace folivant::pdf::text
