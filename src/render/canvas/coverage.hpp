#pragma once
// Coverage of shapes by signed area, for paths that would make the
// rasteriser slow: each edge adds, in the cells of the rows it crosses, the
// area it sweeps, and a running sum along each row gives how much of each
// pixel lies inside. The work follows the rows and cells each edge crosses
// and the pixels of the box, however many edges share a row or cross each
// other, where a scan converter that keeps the edges of each row in order
// slows down as they grow in number (a long wide stroke, a plot of many
// thousands of points joined by one line, the outlines of a page of text).
//
// Shapes that overlap add up: the union of pieces that all turn the same
// way is their sum held to one, which is exact inside and nearly so on the
// edges (where two pieces share a pixel only in part, it comes out a little
// darker).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "render/canvas/box.hpp"

namespace folivant::render::canvas {

struct Point {
    double x = 0, y = 0;
};

// The edges of shapes within one box of pixels.
class Edges {
public:
    // `most_cells`: once the edges touch more cells than this, no more are
    // kept (the caller cannot afford them).
    Edges(const PixelBox& box, std::uint64_t most_cells);

    // An edge from one point to another, in pixels; what lies left of the
    // box counts as lying on its left side, what lies elsewhere outside it
    // is dropped.
    void line(Point from, Point to);
    // A closed polygon; `positive` turns it so that it winds +1 inside
    // whichever way its points run (for pieces of a union). A piece of a
    // union that covers the whole box covers it whatever the other pieces
    // do: the box is then full, and no more edges are kept.
    void polygon(std::span<const Point> points, bool positive);

    const PixelBox& box() const { return box_; }
    // The cells the edges touch: about the time rasterising them takes,
    // besides the box's own pixels.
    std::uint64_t cells() const { return static_cast<std::uint64_t>(std::min(cells_, 1.8e19)); }
    // Whether they touch more cells than the most asked for.
    bool over() const { return cells_ > most_cells_; }
    // Whether a piece of a union covers the whole box.
    bool full() const { return full_; }
    // Whether more edges change nothing: over, or full.
    bool done() const { return over() || full_; }

private:
    friend void rasterise(const Edges& edges, bool even_odd,
                          const std::function<void(std::int32_t y, const std::uint8_t* coverage)>& row);
    // Relative to the box's corner; y0 < y1, `dir` the way it runs.
    struct Edge {
        float x0, y0, x1, y1, dir;
    };
    // A piece of an edge within the box's rows.
    void add(double x0, double y0, double x1, double y1, float dir);

    // Adds the edge's area to the grid.
    void accumulate(const Edge& edge);
    // Whether every point of the box lies left of each edge of the polygon
    // (turned to wind +1), so that it winds at least once round each.
    bool covers_box(std::span<const Point> points, bool reverse) const;
    // Lets go of the edges kept.
    void drop();

    PixelBox box_;
    double most_cells_;
    // By the band of rows their top lies in (rasterise() works band by
    // band), so that they need no sorting...
    std::vector<std::vector<Edge>> bands_;
    std::size_t kept_ = 0;
    // ...until they would take more memory than the cells of the whole
    // box: from then on each edge adds its area to these cells as it comes.
    std::vector<float> grid_;
    double cells_ = 0;
    bool full_ = false;
};

// Hands each row of the edges' box, from the top, to `row` as box().width()
// coverage bytes (0 outside, 255 inside), under the non-zero or the
// even-odd rule (every byte 255 when the box is full). Works through the box in bands of a few rows (or through
// the grid the edges were added to), so that its memory is that of the
// edges or of the box's cells, whichever is less.
void rasterise(const Edges& edges, bool even_odd,
               const std::function<void(std::int32_t y, const std::uint8_t* coverage)>& row);

}  // namespace folivant::render::canvas
