#pragma once
// Axis-aligned boxes in device space (pixels), for estimating where a paint
// or a clip can reach.

#include <cstdint>

#include "render/canvas/matrix.hpp"
#include "render/canvas/path.hpp"

namespace folivant::render::canvas {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // The whole plane.
    static Box everywhere();

    bool empty() const { return !(x1 > x0 && y1 > y0); }
    double area() const { return empty() ? 0.0 : (x1 - x0) * (y1 - y0); }
    // The part both boxes cover.
    Box meet(const Box& other) const;
    // Widened by `margin` on every side.
    Box grown(double margin) const { return {x0 - margin, y0 - margin, x1 + margin, y1 + margin}; }
};

// A box of whole pixels, x0 ≤ x < x1 and y0 ≤ y < y1.
struct PixelBox {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    std::int32_t width() const { return empty() ? 0 : x1 - x0; }
    std::int32_t height() const { return empty() ? 0 : y1 - y0; }
    std::uint64_t area() const { return std::uint64_t(width()) * std::uint64_t(height()); }
    PixelBox meet(const PixelBox& other) const;
};

// The pixels `box` touches, within `raster` (a box whose corners are whole
// numbers).
PixelBox pixels_of(const Box& box, const Box& raster);

// The box of the rectangle from (x0, y0) to (x1, y1) under `transform`; the
// whole plane when a corner does not map finitely.
Box bounds(double x0, double y0, double x1, double y1, const Matrix& transform);

// A box around the path under `transform` (its own box's, mapped).
inline Box bounds(const Path& path, const Matrix& transform) {
    return bounds(path.x0, path.y0, path.x1, path.y1, transform);
}

}  // namespace folivant::render::canvas
