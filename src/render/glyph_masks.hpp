#pragma once
// Coverage masks of colourless Type3 glyphs, each drawn once at the size,
// turn and sub-pixel offset it shows at and placed again wherever the glyph
// shows so: what a mask depends on, where it goes, and the masks kept,
// bounded in bytes and in number (past either bound the masks used least
// recently go first).

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/canvas/box.hpp"
#include "render/canvas/mask.hpp"
#include "render/canvas/matrix.hpp"
#include "render/object_key.hpp"

namespace folivant::render::content {

// What a glyph's drawing depends on: its procedure and the resources it
// draws with, the linear part of its transform to pixels (in steps that
// move a corner of the glyph's box by at most a 32nd of a pixel each), the
// quarters of a pixel its origin is placed at, and the state it inherits
// that could change its shape (line and text parameters, as bits).
struct GlyphKey {
    ObjectKey procedure;
    const void* resources = nullptr;
    std::array<std::int64_t, 4> linear{};
    std::uint8_t sub_x = 0, sub_y = 0;
    std::vector<std::uint32_t> inherited;
    bool operator==(const GlyphKey&) const = default;
};

// How a glyph shows: where its mask goes on the pixmap, and the transform
// it is drawn with onto the mask's pixels.
struct GlyphPlacing {
    std::int32_t x = 0, y = 0;  // the whole pixels of the glyph's origin
    canvas::PixelBox box;       // the mask's pixels, from the origin's
    canvas::Matrix transform;   // from glyph space to the mask's pixels (its box's corner at 0, 0)
};

// Pixels a glyph's mask may hold; a larger glyph runs its procedure each
// time it shows.
inline constexpr std::uint64_t max_mask_pixels = std::uint64_t{1} << 20;

// The geometry of a glyph's key (linear part, quarters of a pixel) and its
// placing, for a glyph whose box `box` (llx, lly, urx, ury in glyph space)
// maps to pixels through `to_pixels`; none when it cannot be masked: too
// large, too far out, or under a transform the rasteriser refuses.
std::optional<std::pair<GlyphKey, GlyphPlacing>> place_glyph(const std::array<float, 4>& box,
                                                             const canvas::Matrix& to_pixels);

class GlyphMasks {
public:
    // Bytes of masks kept at most, and masks.
    static constexpr std::size_t max_bytes = std::size_t{16} << 20;
    static constexpr std::size_t max_masks = 1u << 12;

    // The mask drawn for the key, now the most recently used; null when
    // none is kept. Valid until the next keep().
    const canvas::Mask* find(const GlyphKey& key);
    // Keeps the mask, letting go of the least recently used ones beyond
    // the bounds; the mask kept.
    const canvas::Mask* keep(GlyphKey key, canvas::Mask mask);

    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        GlyphKey key;
        canvas::Mask mask;
    };
    using Order = std::list<Entry>;
    // By the key each entry holds.
    struct Hash {
        std::size_t operator()(const GlyphKey* key) const;
    };
    struct Equal {
        bool operator()(const GlyphKey* a, const GlyphKey* b) const { return *a == *b; }
    };

    Order order_;  // the most recently used first
    std::unordered_map<const GlyphKey*, Order::iterator, Hash, Equal> index_;
    std::size_t bytes_ = 0;
};

}  // namespace folivant::render::content
