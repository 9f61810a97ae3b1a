#pragma once
// Paths as polylines: each subpath's points, its curves cut into lines
// within a tolerance. For the signed-area rasteriser (outline.hpp), and for
// cutting paths down to what the rasteriser's range holds (range.hpp).

#include <cstddef>
#include <vector>

#include "render/canvas/box.hpp"
#include "render/canvas/coverage.hpp"
#include "render/canvas/matrix.hpp"
#include "render/canvas/path.hpp"

namespace folivant::render::canvas {

// Curves are cut into lines no further than this from them, in pixels.
inline constexpr double curve_tolerance = 0.2;
// Lines one curve (or one piece of it, see Guard) is cut into at most.
inline constexpr int max_curve_lines = 256;
// Points one path is flattened into at most: a path of more is not drawn
// (and the render ends), so that the memory of its points stays bounded.
inline constexpr std::size_t max_points = std::size_t{1} << 24;

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }

inline Point map(const Matrix& m, Point p) { return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f}; }

struct Subpath {
    std::vector<Point> points;
    bool closed = false;
    bool drawn = false;  // holds a segment, if only of no length
};

// Where a curve must be followed closely however large it is: a box in
// pixels, and the transform from the points flattened to pixels. A curve
// cut into at most max_curve_lines strays far from lines that long; one
// reaching into the box from far beyond it is halved until each piece
// misses the box or is small, and only the pieces are cut into lines. A
// piece that misses the box becomes its chord when `chords` (a fill, which
// changes nothing within the box by that) or lines as usual (a dashed
// stroke, whose dashes follow its length).
struct Guard {
    Box box;
    Matrix to_pixels;
    bool chords = false;
};

// Lines from `p0` along the cubic to `p3` (p0 left out) within `tol`,
// appended to `out`.
void cubic(Point p0, Point p1, Point p2, Point p3, double tol, std::vector<Point>& out, const Guard* guard);

// Hands each subpath of the path under `m` to `emit`, curves cut into
// lines within `tol`; false when the path holds more than max_points.
template <typename Emit>
bool flatten(const Path& path, const Matrix& m, double tol, const Guard* guard, Emit emit) {
    Subpath current;
    Point start{}, last{};
    std::size_t points = 0;
    const auto flush = [&] {
        points += current.points.size();
        if (!current.points.empty() && points <= max_points) emit(current);
        current = {};
    };
    const auto begin_segment = [&] {
        if (current.points.empty()) current.points.push_back(last);
        current.drawn = true;
    };
    const auto at = [&](const float* q) { return map(m, Point{q[0], q[1]}); };
    const float* p = path.coords.data();
    for (const Verb verb : path.verbs) {
        switch (verb) {
            case Verb::Move:
                flush();
                start = last = at(p);
                current.points.push_back(start);
                p += 2;
                break;
            case Verb::Line:
                begin_segment();
                last = at(p);
                current.points.push_back(last);
                p += 2;
                break;
            case Verb::Quad: {
                begin_segment();
                const Point control = at(p);
                const Point end = at(p + 2);
                cubic(last, last + (control - last) * (2.0 / 3.0), end + (control - end) * (2.0 / 3.0), end, tol,
                      current.points, guard);
                last = end;
                p += 4;
                break;
            }
            case Verb::Cubic: {
                begin_segment();
                const Point end = at(p + 4);
                cubic(last, at(p), at(p + 2), end, tol, current.points, guard);
                last = end;
                p += 6;
                break;
            }
            case Verb::Close:
                current.closed = true;
                flush();
                last = start;
                break;
        }
        if (points + current.points.size() > max_points) return false;
    }
    flush();
    return points <= max_points;
}

}  // namespace folivant::render::canvas
