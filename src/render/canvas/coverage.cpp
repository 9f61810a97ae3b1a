/*
 * Builds how much of each pixel in a box lies inside a set of shapes, by adding each edge's signed
 * swept area into cells and summing along rows. line() clips an edge to the box's rows, moves what
 * lies left of the box onto its left side and drops what lies right of it, then add() files each
 * piece by the band its top lies in, or, once kept pieces would outweigh a full grid of cells,
 * adds every piece straight into that grid. polygon() feeds closed outlines, optionally turned to
 * wind +1, and marks the box full when one covers it. rasterise() then hands each row from the top
 * to a callback, from all-255 rows, from the grid, or band by band carrying edges that reach into
 * later bands. cells_ estimates the work throughout; once it passes most_cells_, every kept edge
 * is let go.
 */
#include "render/canvas/coverage.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace folivant::render::canvas {

namespace {

// Rows rasterised at once: the cells of one band stay in the cache.
constexpr std::int32_t band_rows = 64;

// Adds the area one edge sweeps in the band's rows to `cells`, a row of
// `stride` cells for each row of the band; x is relative to the box, y to
// the band. Cells hold the change of coverage from the cell before, so that
// a running sum along the row gives each pixel's coverage.
// The edge runs down from (x0, y0) to (x1, y1), `dir` telling which way
// the shape's outline takes it.
void add_area(double x0, double y0, double x1, double y1, double dir, double width, double height,
                std::size_t stride, float* cells) {
    // Also rejects NaN and edges with no downward extent, which sweep no area.
    if (y1 <= 0 || y0 >= height || !(y1 > y0)) return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    // Clipping the top moves x along the slope, so the part below row 0 keeps its exact place.
    if (y0 < 0) {
        x -= y0 * dxdy;
        y0 = 0;
    }
    y1 = std::min(y1, height);
    // Rows from floor(y0) to ceil(y1): for y0 = 0.5 and y1 = 2.2, rows 0, 1 and 2 get dy of 0.5, 1
    // and 0.2.
    const auto first = static_cast<std::int32_t>(std::floor(y0));
    const auto last = static_cast<std::int32_t>(std::ceil(y1));
    for (std::int32_t y = first; y < last; ++y) {
        const double dy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        const double next = x + dxdy * dy;
        const double d = dy * dir;
        // Left and right of the box the edge counts as lying on its sides.
        double a = std::clamp(x, 0.0, width);
        double b = std::clamp(next, 0.0, width);
        // Cells are filled from the left end of the edge's span in this row, whichever way it
        // slants.
        if (a > b) std::swap(a, b);
        float* row = cells + static_cast<std::size_t>(y) * stride;
        const double a_floor = std::floor(a);
        const auto i0 = static_cast<std::int32_t>(a_floor);
        const auto i1 = static_cast<std::int32_t>(std::ceil(b));
        // Example: a = 2.25, b = 2.75 gives mid 0.5, so cells 2 and 3 each get d/2; the running
        // sum gives pixel 2 half and pixels from 3 on all of d. With a = b = 3 mid is 0 and all of
        // d lands in cell 3.
        if (i1 <= i0 + 1) {
            // Within one cell: its share left of the middle stays there.
            const double mid = 0.5 * (a + b) - a_floor;
            row[i0] += static_cast<float>(d - d * mid);
            row[i0 + 1] += static_cast<float>(d * mid);
        } else {
            // Coverage rises linearly from 0 at a to 1 at b with slope s. Example: a = 0.5, b =
            // 2.5 gives s = 0.5, first_area = last_area = 0.0625, cell 1 gains 0.4375 (summing to
            // 0.5), cell 2 gains 0.4375 (summing to 0.9375), cell 3 gains 0.0625 (summing to 1).
            const double s = 1.0 / (b - a);
            const double af = a - a_floor;
            const double first_area = 0.5 * s * (1 - af) * (1 - af);
            const double bf = b - i1 + 1;
            const double last_area = 0.5 * s * bf * bf;
            row[i0] += static_cast<float>(d * first_area);
            if (i1 == i0 + 2) {
                row[i0 + 1] += static_cast<float>(d * (1 - first_area - last_area));
            } else {
                const double second = s * (1.5 - af);
                row[i0 + 1] += static_cast<float>(d * (second - first_area));
                // Each whole cell strictly between the ends adds one more slope step.
                for (std::int32_t i = i0 + 2; i < i1 - 1; ++i) row[i] += static_cast<float>(d * s);
                const double before_last = second + (i1 - i0 - 3) * s;
                row[i1 - 1] += static_cast<float>(d * (1 - before_last - last_area));
            }
            row[i1] += static_cast<float>(d * last_area);
        }
        // The next row starts where this one ended.
        x = next;
    }
}

// Even-odd folds |sum| into a triangle over period 2 (1.5 becomes 0.5, 2 becomes 0); non-zero
// holds it at 1. Adding 0.5 rounds to the nearest byte.
std::uint8_t coverage_byte(float sum, bool even_odd) {
    float v = std::fabs(sum);
    if (even_odd) {
        v = std::fmod(v, 2.0f);
        if (v > 1.0f) v = 2.0f - v;
    } else if (v > 1.0f) {
        v = 1.0f;
    }
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

// A full box already shows 255 everywhere, so further edges are ignored.
void Edges::line(Point from, Point to) {
    if (full_) return;
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
    if (from.y == to.y || box_.empty()) return;  // sweeps no area
    // The direction is taken before the swap, so an upward edge keeps winding -1 after being
    // turned to run down.
    const float dir = from.y < to.y ? 1.0f : -1.0f;
    if (from.y > to.y) std::swap(from, to);
    // Within the box's rows.
    const double top = box_.y0;
    const double bottom = box_.y1;
    if (to.y <= top || from.y >= bottom) return;
    const double dxdy = (to.x - from.x) / (to.y - from.y);
    // Endpoints are moved along the edge onto the box's top and bottom rows.
    if (from.y < top) from = {from.x + (top - from.y) * dxdy, top};
    if (to.y > bottom) to = {to.x - (to.y - bottom) * dxdy, bottom};
    // Split where it crosses the box's sides: left of the box it runs down
    // the left side, right of it it changes nothing the box shows.
    const double left = box_.x0;
    const double right = box_.x1;
    // Common case: wholly between the sides, no splitting.
    if (std::min(from.x, to.x) >= left && std::max(from.x, to.x) <= right) {
        add(from.x, from.y, to.x, to.y, dir);
        return;
    }
    // A vertical edge never crosses a side strictly, so the zero slope is never used to divide.
    const auto y_at = [&](double x) { return dxdy == 0.0 ? from.y : from.y + (x - from.x) / dxdy; };
    // Up to three pieces, split at the left and right crossings, which are sorted so the pieces
    // run down.
    std::array<double, 4> ys{from.y, from.y, to.y, to.y};
    const double lo = std::min(from.x, to.x);
    const double hi = std::max(from.x, to.x);
    if (lo < left && hi > left) ys[1] = y_at(left);
    if (lo < right && hi > right) ys[2] = y_at(right);
    if (ys[1] > ys[2]) std::swap(ys[1], ys[2]);
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const double y0 = ys[i];
        const double y1 = ys[i + 1];
        if (!(y1 > y0)) continue;
        const double x0 = from.x + (y0 - from.y) * dxdy;
        const double x1 = from.x + (y1 - from.y) * dxdy;
        const double mid = 0.5 * (x0 + x1);
        // Whether a piece lies left, inside or right is decided by its midpoint; clamping absorbs
        // rounding at the crossings.
        if (mid >= right) continue;
        if (mid <= left) {
            // At the left side the piece falls wholly in cell 0, so it changes every pixel of
            // those rows by its full winding.
            add(left, y0, left, y1, dir);
        } else {
            add(std::clamp(x0, left, right), y0, std::clamp(x1, left, right), y1, dir);
        }
    }
}

// One band per 64 rows, the last one possibly shorter.
Edges::Edges(const PixelBox& box, std::uint64_t most_cells)
    : box_(box), most_cells_(static_cast<double>(most_cells)),
      bands_(static_cast<std::size_t>((box.height() + band_rows - 1) / band_rows)) {}

void Edges::add(double x0, double y0, double x1, double y1, float dir) {
    // Rows plus columns crossed plus two is the estimate; it keeps growing after a drop, so over()
    // stays true.
    cells_ += y1 - y0 + std::fabs(x1 - x0) + 2;
    if (over()) {
        // Past what can be afforded: memory no longer grows with the path.
        drop();
        return;
    }
    const Edge edge{static_cast<float>(x0 - box_.x0), static_cast<float>(y0 - box_.y0),
                    static_cast<float>(x1 - box_.x0), static_cast<float>(y1 - box_.y0), dir};
    if (!grid_.empty()) {
        accumulate(edge);
        return;
    }
    // Negative tops go to band 0 and any past the end to the last band.
    const auto band = static_cast<std::size_t>(std::max(edge.y0, 0.0f)) / band_rows;
    auto& filed = bands_[std::min(band, bands_.size() - 1)];
    if (filed.empty()) filed.reserve(64);
    filed.push_back(edge);
    const std::size_t grid_cells = (static_cast<std::size_t>(box_.width()) + 2) * static_cast<std::size_t>(box_.height());
    // Example: a 100 by 64 box has 102 × 64 floats, 26112 bytes; with 20-byte edges the 1306th
    // kept edge switches to the grid.
    if (++kept_ * sizeof(Edge) <= grid_cells * sizeof(float)) return;
    grid_.assign(grid_cells, 0.0f);
    for (auto& kept : bands_) {
        for (const Edge& e : kept) accumulate(e);
        // Swapping with an empty vector frees the band's storage, not just its size.
        std::vector<Edge>().swap(kept);
    }
}

// Frees storage of both forms; cells_ and full_ are left as they are.
void Edges::drop() {
    for (auto& band : bands_) std::vector<Edge>().swap(band);
    std::vector<float>().swap(grid_);
}

void Edges::accumulate(const Edge& e) {
    // Two spare cells per row: add_area may write at index width + 1 when an edge ends on the
    // right side.
    add_area(e.x0, e.y0, e.x1, e.y1, e.dir, box_.width(), box_.height(),
                       static_cast<std::size_t>(box_.width()) + 2, grid_.data());
}

// Fewer than three points enclose no area.
void Edges::polygon(std::span<const Point> points, bool positive) {
    if (points.size() < 3) return;
    bool reverse = false;
    if (positive) {
        // Shoelace sum: its sign tells which way the points run; negative ones are walked in
        // reverse.
        double twice_area = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            const Point& q = points[(i + 1) % points.size()];
            twice_area += p.x * q.y - q.x * p.y;
        }
        reverse = twice_area < 0;
    }
    if (positive && covers_box(points, reverse)) {
        full_ = true;
        drop();
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % points.size()];
        if (reverse) {
            line(q, p);
        } else {
            line(p, q);
        }
    }
}

// Checked only for pieces turned to wind +1.
bool Edges::covers_box(std::span<const Point> points, bool reverse) const {
    // Most pieces lie far inside the box: their own box tells at once.
    double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // A piece whose own bounds miss any part of the box cannot cover it.
    if (!(x0 <= box_.x0 && y0 <= box_.y0 && x1 >= box_.x1 && y1 >= box_.y1)) return false;
    const std::array<Point, 4> corners{Point{static_cast<double>(box_.x0), static_cast<double>(box_.y0)},
                                       Point{static_cast<double>(box_.x1), static_cast<double>(box_.y0)},
                                       Point{static_cast<double>(box_.x1), static_cast<double>(box_.y1)},
                                       Point{static_cast<double>(box_.x0), static_cast<double>(box_.y1)}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        Point p = points[i];
        Point q = points[(i + 1) % points.size()];
        if (reverse) std::swap(p, q);
        for (const Point& c : corners) {
            // Every corner must lie strictly left of every edge; a corner on an edge fails.
            if (!((q.x - p.x) * (c.y - p.y) - (q.y - p.y) * (c.x - p.x) > 0)) return false;
        }
    }
    return true;
}

void rasterise(const Edges& edges, bool even_odd,
               const std::function<void(std::int32_t y, const std::uint8_t* coverage)>& row) {
    const PixelBox& box = edges.box();
    if (box.empty()) return;
    const auto width = static_cast<std::size_t>(box.width());
    // A full box needs no edges: each row is 255 throughout.
    if (edges.full()) {
        const std::vector<std::uint8_t> out(width, 255);
        for (std::int32_t y = box.y0; y < box.y1; ++y) row(y, out.data());
        return;
    }
    const std::size_t stride = width + 2;
    const auto running_sums = [&](const float* line, std::int32_t y, std::vector<std::uint8_t>& out) {
        float sum = 0;
        for (std::size_t x = 0; x < width; ++x) {
            sum += line[x];
            out[x] = coverage_byte(sum, even_odd);
        }
        row(y, out.data());
    };
    // Once edges went into the grid, all rows are already accumulated.
    if (!edges.grid_.empty()) {
        std::vector<std::uint8_t> out(width);
        for (std::int32_t y = 0; y < box.height(); ++y) {
            running_sums(edges.grid_.data() + static_cast<std::size_t>(y) * stride, box.y0 + y, out);
        }
        return;
    }
    // One band's cells are reused for every band; only the rows in use are cleared.
    std::vector<float> cells(stride * band_rows);
    std::vector<std::uint8_t> out(width);
    // The edges reaching into the band: those that start in it, and those
    // of earlier bands that go on into it.
    std::vector<Edges::Edge> active;
    std::size_t band = 0;
    for (std::int32_t top = 0; top < box.height(); top += band_rows, ++band) {
        const std::int32_t rows = std::min(band_rows, box.height() - top);
        std::fill(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(rows)),
                  0.0f);
        // Edges whose tops lie in this band join those carried from earlier ones.
        if (band < edges.bands_.size()) active.insert(active.end(), edges.bands_[band].begin(), edges.bands_[band].end());
        for (const Edges::Edge& e : active) {
            // Edge y is moved to the band's top; add_area skips what lies above or below it.
            add_area(e.x0, e.y0 - static_cast<float>(top), e.x1, e.y1 - static_cast<float>(top), e.dir,
                       static_cast<double>(width), rows, stride, cells.data());
        }
        // Edges ending at or above this band's bottom are done; the rest go on to the next band.
        std::erase_if(active, [&](const Edges::Edge& e) { return e.y1 <= static_cast<float>(top + rows); });
        for (std::int32_t y = 0; y < rows; ++y) {
            running_sums(cells.data() + static_cast<std::size_t>(y) * stride, box.y0 + top + y, out);
        }
    }
}

}  // namespace folivant::render::canvas
