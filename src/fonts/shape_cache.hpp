#pragma once
// Shaped runs kept for reuse. Serialising a document shapes the same texts
// several times: every word while paragraphs are broken into lines, and
// every run both when the glyphs in use are counted and when it is written.
// A cache that lives for one such job shapes each text once.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/shape.hpp"

namespace folivant::fonts::shape {

class ShapeCache {
public:
    // What the cache keeps at most, in bytes of texts and glyphs. Texts
    // first met once it is full are shaped every time they come, so a large
    // document costs more time rather than more memory.
    static constexpr std::size_t default_budget = std::size_t{1} << 20;

    explicit ShapeCache(std::size_t budget = default_budget) : budget_(budget) {}

    // The glyphs of shape(font, text, right_to_left). Fonts are told apart
    // by address, so a cache must not outlive the fonts it has seen. The
    // glyphs stay valid until the next call.
    std::span<const ShapedGlyph> shape(const font::Font& font, std::string_view text,
                                       bool right_to_left);

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using Runs =
        std::unordered_map<std::string, std::vector<ShapedGlyph>, TextHash, std::equal_to<>>;

    // Per font, left-to-right runs at 0 and right-to-left ones at 1.
    std::unordered_map<const font::Font*, std::array<Runs, 2>> runs_;
    std::vector<ShapedGlyph> uncached_;
    std::size_t budget_;
    std::size_t used_ = 0;
};

}  // namespace folivant::fonts::shape
