#include "render/canvas/flatten.hpp"

#include <algorithm>
#include <cmath>

namespace folivant::render::canvas {

namespace {

// A piece of a curve this small in pixels or smaller is cut into lines as
// usual: max_curve_lines of them keep it within the tolerance.
constexpr double small_piece = 4096;
// Halvings of one curve at most, and how deep: past either its pieces are
// cut into lines as usual. A curve from the far end of the numbers a file
// can hold (about 2^128) comes down to a small piece in under 120 halvings.
constexpr int max_halvings = 1024;
constexpr int max_depth = 160;

Point half_way(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

void lines(Point p0, Point p1, Point p2, Point p3, double tol, std::vector<Point>& out) {
    const auto length = [](Point a) { return std::hypot(a.x, a.y); };
    const double dd = std::max(length(p0 - p1 * 2 + p2), length(p1 - p2 * 2 + p3));
    const double wanted = std::ceil(std::sqrt(0.75 * dd / tol));
    const int n = std::isfinite(wanted) ? std::clamp(static_cast<int>(std::min(wanted, 1e6)), 1, max_curve_lines) : 1;
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

}  // namespace

void cubic(Point p0, Point p1, Point p2, Point p3, double tol, std::vector<Point>& out, const Guard* guard) {
    if (guard == nullptr) {
        lines(p0, p1, p2, p3, tol, out);
        return;
    }
    struct Piece {
        Point p0, p1, p2, p3;
        int depth;
    };
    // The pieces still to cut, the next on top: one more at each halving,
    // so no more than max_depth + 1.
    std::vector<Piece> pending{{p0, p1, p2, p3, 0}};
    int halvings = 0;
    while (!pending.empty()) {
        const Piece c = pending.back();
        pending.pop_back();
        // The piece lies within the box of its points.
        const Point q[4] = {map(guard->to_pixels, c.p0), map(guard->to_pixels, c.p1), map(guard->to_pixels, c.p2),
                            map(guard->to_pixels, c.p3)};
        double x0 = q[0].x, y0 = q[0].y, x1 = x0, y1 = y0;
        for (const Point& p : q) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        const Box& box = guard->box;
        if (x1 < box.x0 || x0 > box.x1 || y1 < box.y0 || y0 > box.y1) {
            if (guard->chords) {
                out.push_back(c.p3);
            } else {
                lines(c.p0, c.p1, c.p2, c.p3, tol, out);
            }
            continue;
        }
        if (std::max(x1 - x0, y1 - y0) <= small_piece || c.depth >= max_depth || halvings >= max_halvings) {
            lines(c.p0, c.p1, c.p2, c.p3, tol, out);
            continue;
        }
        const Point a = half_way(c.p0, c.p1), b = half_way(c.p1, c.p2), d = half_way(c.p2, c.p3);
        const Point ab = half_way(a, b), bd = half_way(b, d);
        const Point mid = half_way(ab, bd);
        pending.push_back({mid, bd, d, c.p3, c.depth + 1});
        pending.push_back({c.p0, a, ab, mid, c.depth + 1});
        ++halvings;
    }
}

}  // namespace folivant::render::canvas
