#pragma once
// What the rasteriser's coordinates hold. It keeps points in pixels as
// fixed-point numbers with 24 bits before the point: a point more than
// about 8.4 million pixels from the origin wraps round to the other side,
// and a shape reaching that far would be drawn in another quadrant, or not
// at all. A path reaching past a safe part of that range is cut down first
// to a box about the raster, which changes nothing within the box: the
// rasteriser (and the signed-area rasteriser, whose long lines would lose
// their precision) then meets only points near the raster.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/canvas/box.hpp"
#include "render/canvas/coverage.hpp"
#include "render/canvas/flatten.hpp"
#include "render/canvas/matrix.hpp"
#include "render/canvas/path.hpp"

namespace folivant::render::canvas {

// How far from the origin, in pixels, points go to the rasteriser as they
// are: a quarter of its range, leaving room for what a stroke adds and for
// its own arithmetic.
inline constexpr double max_coordinate = 1 << 21;

// How far beyond the raster, in pixels, a box that paths are cut to
// reaches: what it cuts off lies well clear of every pixel.
inline constexpr double cut_margin = 64;

// Whether the box (in pixels) lies within that range.
bool in_range(const Box& box);

// The closed polygon cut to the box by each of the box's sides in turn:
// where it leaves the box it runs along the side to where it comes back, so
// it winds round each point within the box as the polygon does. Each
// crossing is reckoned from the nearer end of its edge, so that a far end
// does not swamp a near one in rounding. Fewer than 3 points when nothing
// of it is left; `spare` is scratch.
void cut_polygon(std::span<const Point> polygon, const Box& box, std::vector<Point>& out, std::vector<Point>& spare);

// The filled path under `transform`, in pixels, cut down to the raster
// grown by cut_margin: curves flattened (closely where they come near the
// box), each subpath closed and cut to the box. It covers every pixel of
// the raster as the path does, for either fill rule. Empty when nothing of
// it is left; none when it would hold more points than one path may, or
// than `most_points`.
std::optional<Path> fitted(const Path& path, const Matrix& transform, const Box& raster,
                           std::uint64_t most_points);

// A stroke's path under `transform` cut down to `box` (in pixels: the
// raster grown by as far as the stroke reaches from its path, and
// cut_margin): curves flattened within `tolerance` in user space (closely
// where they come near the box), and each subpath cut into the runs of it
// that lie within the box, in user space. A run cut off at the box ends
// there, where its cap shows nothing; a closed subpath that the box cuts
// keeps its join at its start. Stroked as the path would be, the runs show
// the same within the raster; but a dash would start again at each run.
// None when the runs would hold more points than one path may, or than
// `most_points`.
std::optional<std::vector<Subpath>> cut_stroke(const Path& path, const Matrix& transform, double tolerance,
                                               const Box& box, std::uint64_t most_points);

// A filled path and the transform to hand the rasteriser for it: the path
// itself when it lies within range, else fitted() to the raster with no
// transform.
class InRange {
public:
    InRange(const Path& path, const Matrix& transform, const Box& raster, std::uint64_t most_points);

    // False when the path would be cut into more points than one path may
    // hold, or than `most_points`: it cannot be drawn.
    bool ok() const { return ok_; }
    const Path& path() const { return cut_ ? *cut_ : *path_; }
    const Matrix& transform() const { return transform_; }
    // The elements of the path cut down (none when it is not): work beyond
    // the path's own.
    std::size_t cut_elements() const { return cut_ ? cut_->verbs.size() : 0; }

private:
    const Path* path_;
    std::optional<Path> cut_;
    Matrix transform_;
    bool ok_ = true;
};

}  // namespace folivant::render::canvas
