/*
 * Computes the device-space boxes that estimate where a paint or clip can reach: intersections,
 * the whole pixels a box touches, and the box of a transformed rectangle.
 */
#include "render/canvas/box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace folivant::render::canvas {

Box Box::everywhere() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {-inf, -inf, inf, inf};
}

Box Box::meet(const Box& other) const {
    // Disjoint boxes give an inverted box, which empty() reports as empty.
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

PixelBox PixelBox::meet(const PixelBox& other) const {
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

PixelBox pixels_of(const Box& box, const Box& raster) {
    const Box within = box.meet(raster);
    // An empty or wholly outside box gives the empty PixelBox rather than inverted corners.
    if (within.empty()) return {};
    // Rounds outward so partly touched pixels count: x from 1.2 to 3.5 gives pixels 1 to 4.
    return {static_cast<std::int32_t>(std::floor(within.x0)), static_cast<std::int32_t>(std::floor(within.y0)),
            static_cast<std::int32_t>(std::ceil(within.x1)), static_cast<std::int32_t>(std::ceil(within.y1))};
}

Box bounds(double x0, double y0, double x1, double y1, const Matrix& m) {
    // In double precision, so that no corner under a usable transform
    // overflows.
    const double xs[4] = {x0, x1, x0, x1};
    const double ys[4] = {y0, y0, y1, y1};
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Inverted at the start, so the first corner sets all four sides.
    Box box{inf, inf, -inf, -inf};
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.e;
        const double y = m.b * xs[i] + m.d * ys[i] + m.f;
        // An infinite or NaN corner counts as reaching everywhere rather than nowhere.
        if (!std::isfinite(x) || !std::isfinite(y)) return Box::everywhere();
        box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
    }
    return box;
}

}  // namespace folivant::render::canvas
