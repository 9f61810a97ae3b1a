#include "fonts/shape_cache.hpp"

namespace folivant::fonts::shape {

namespace {

// A rough share of a map node and its bookkeeping, counted with each entry.
constexpr std::size_t kEntryOverhead = 64;

}  // namespace

std::span<const ShapedGlyph> ShapeCache::shape(const font::Font& font, std::string_view text,
                                               bool right_to_left) {
    Runs& runs = runs_[&font][right_to_left ? 1 : 0];
    if (const auto found = runs.find(text); found != runs.end()) return found->second;

    std::vector<ShapedGlyph> glyphs = shape::shape(font, text, right_to_left);
    const std::size_t cost = text.size() + glyphs.size() * sizeof(ShapedGlyph) + kEntryOverhead;
    if (cost > budget_ - used_) {
        uncached_ = std::move(glyphs);
        return uncached_;
    }
    used_ += cost;
    return runs.emplace(std::string(text), std::move(glyphs)).first->second;
}

}  // namespace folivant::fonts::shape
