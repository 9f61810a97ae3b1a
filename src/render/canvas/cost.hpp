#pragma once
// What each canvas operation is charged before the rasteriser is asked to
// do it (see work.hpp). Pixels are those of the box the paint can reach,
// within the raster and the clip's box: the rasteriser's time follows the
// box rather than the pixels covered (a thin diagonal stroke takes about as
// long as filling its box). Each pixel weighs what that kind of paint costs
// relative to an opaque solid fill; an operation is about what reading one
// token costs.

#include <cstdint>

#include "render/canvas/box.hpp"
#include "render/canvas/canvas.hpp"

namespace folivant::render::canvas::cost {

struct Cost {
    std::uint64_t operations = 0;
    std::uint64_t pixels = 0;
};

Cost fill(const Path& path, const Matrix& transform, const Paint& paint, const Clip& clip, const Box& raster);

// `dashes`: the pieces a dash cuts the path into (0 when solid).
Cost stroke(const Path& path, const Matrix& transform, const StrokeStyle& style, double dashes, const Paint& paint,
            const Clip& clip, const Box& raster);

Cost gradient(std::size_t stops, bool radial, float alpha, BlendMode blend, const Clip& clip, const Box& raster);

// An image of width × height pixels drawn through `transform`; a reduced
// image is also charged for the pixels it averages.
Cost image(std::uint32_t width, std::uint32_t height, const Matrix& transform, float alpha, BlendMode blend,
           const Clip& clip, const Box& raster);

// Colour painted through a coverage mask placed over `placed`, of which
// `partial` pixels are covered in part.
Cost mask(const Box& placed, std::uint64_t partial, const Paint& paint, const Clip& clip, const Box& raster);

// Weighted pixels for paint laid through a coverage mask that covers
// `partial` pixels in part, beyond what the paint's box costs: the
// rasteriser blends each of them.
std::uint64_t partly_covered(std::uint64_t partial);

// Operations for applying one clip node.
std::uint64_t clip(const ClipNode& node);

}  // namespace folivant::render::canvas::cost
