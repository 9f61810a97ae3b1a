#include "render/canvas/range.hpp"

#include <cmath>
#include <utility>

namespace folivant::render::canvas {

namespace {

// Where the edge from p to q, which has p and q on either side of the line
// x = `x` (y = `y`), meets it, reckoned from the end nearer the line.
Point at_x(Point p, Point q, double x) {
    if (std::fabs(x - p.x) > std::fabs(x - q.x)) std::swap(p, q);
    return {x, p.y + (q.y - p.y) * ((x - p.x) / (q.x - p.x))};
}

Point at_y(Point p, Point q, double y) {
    if (std::fabs(y - p.y) > std::fabs(y - q.y)) std::swap(p, q);
    return {p.x + (q.x - p.x) * ((y - p.y) / (q.y - p.y)), y};
}

// The part of the closed polygon `in` on the inner side of one side of the
// box, into `out`.
template <typename Inside, typename Crossing>
void cut_side(std::span<const Point> in, std::vector<Point>& out, Inside inside, Crossing crossing) {
    out.clear();
    if (in.empty()) return;
    Point last = in.back();
    bool last_in = inside(last);
    for (const Point& p : in) {
        const bool now_in = inside(p);
        if (now_in != last_in) out.push_back(crossing(last, p));
        if (now_in) out.push_back(p);
        last = p;
        last_in = now_in;
    }
}

// One end of a segment, in user space and in pixels; `moved` once cut.
struct End {
    Point user;
    Point pixel;
    bool moved = false;
};

// Cuts the segment from a to b to its part on one side of the line x = `at`
// (y = `at` unless `along_x`): where the coordinate is at least `at` when
// `above`, else at most `at`. False when nothing of it is left there. The
// crossing is reckoned from the end nearer the line.
bool cut_segment(End& a, End& b, bool along_x, double at, bool above) {
    const auto coordinate = [&](const End& e) { return along_x ? e.pixel.x : e.pixel.y; };
    const auto inside = [&](const End& e) { return above ? coordinate(e) >= at : coordinate(e) <= at; };
    const bool a_in = inside(a);
    const bool b_in = inside(b);
    if (a_in && b_in) return true;
    if (!a_in && !b_in) return false;
    const bool from_a = std::fabs(coordinate(a) - at) <= std::fabs(coordinate(b) - at);
    const End& near = from_a ? a : b;
    const End& other = from_a ? b : a;
    const double f = (at - coordinate(near)) / (coordinate(other) - coordinate(near));
    End crossing{near.user + (other.user - near.user) * f, near.pixel + (other.pixel - near.pixel) * f, true};
    (along_x ? crossing.pixel.x : crossing.pixel.y) = at;
    (a_in ? b : a) = crossing;
    return true;
}

bool cut_segment(End& a, End& b, const Box& box) {
    return cut_segment(a, b, true, box.x0, true) && cut_segment(a, b, true, box.x1, false) &&
           cut_segment(a, b, false, box.y0, true) && cut_segment(a, b, false, box.y1, false);
}

// The runs of one subpath within the box, appended to `runs`.
void cut_subpath(const Subpath& s, const Matrix& transform, const Box& box, std::vector<Subpath>& runs) {
    const std::vector<Point>& pts = s.points;
    const std::size_t first = runs.size();
    if (pts.size() == 1) {
        const Point p = map(transform, pts[0]);
        if (p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1) runs.push_back(s);
        return;
    }
    bool whole = true;        // nothing cut
    bool going_on = false;    // the last run ends where the next segment starts
    bool from_start = false;  // the first run starts at the subpath's start
    const std::size_t segments = s.closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point u = pts[i];
        const Point v = pts[(i + 1) % pts.size()];
        End a{u, map(transform, u)};
        End b{v, map(transform, v)};
        if (!cut_segment(a, b, box)) {
            whole = false;
            going_on = false;
            continue;
        }
        whole = whole && !a.moved && !b.moved;
        if (a.moved || !going_on) {
            if (i == 0) from_start = !a.moved;
            runs.push_back({{a.user}, false, true});
        }
        runs.back().points.push_back(b.user);
        going_on = !b.moved;
    }
    if (whole) {
        runs.resize(first);
        runs.push_back(s);
    } else if (s.closed && from_start && going_on && runs.size() > first + 1) {
        // The last run comes back to the start, where the first goes on.
        Subpath& last = runs.back();
        last.points.insert(last.points.end(), runs[first].points.begin() + 1, runs[first].points.end());
        runs[first] = std::move(last);
        runs.pop_back();
    }
}

}  // namespace

bool in_range(const Box& box) {
    return box.x0 >= -max_coordinate && box.y0 >= -max_coordinate && box.x1 <= max_coordinate &&
           box.y1 <= max_coordinate;
}

void cut_polygon(std::span<const Point> polygon, const Box& box, std::vector<Point>& out, std::vector<Point>& spare) {
    const auto left = [&](Point p, Point q) { return at_x(p, q, box.x0); };
    const auto right = [&](Point p, Point q) { return at_x(p, q, box.x1); };
    const auto top = [&](Point p, Point q) { return at_y(p, q, box.y0); };
    const auto bottom = [&](Point p, Point q) { return at_y(p, q, box.y1); };
    cut_side(polygon, out, [&](Point p) { return p.x >= box.x0; }, left);
    cut_side(out, spare, [&](Point p) { return p.x <= box.x1; }, right);
    cut_side(spare, out, [&](Point p) { return p.y >= box.y0; }, top);
    cut_side(out, spare, [&](Point p) { return p.y <= box.y1; }, bottom);
    std::swap(out, spare);
}

std::optional<Path> fitted(const Path& path, const Matrix& transform, const Box& raster,
                           std::uint64_t most_points) {
    const Box box = raster.grown(cut_margin);
    const Guard guard{box, Matrix{}, true};
    PathBuilder out;
    std::vector<Point> cut;
    std::vector<Point> spare;
    std::uint64_t points = 0;
    const bool flat = flatten(path, transform, curve_tolerance, &guard, [&](const Subpath& s) {
        if (points > most_points) return;
        cut_polygon(s.points, box, cut, spare);
        if (cut.size() < 3) return;
        points += cut.size();
        if (points > most_points) return;
        out.move_to(static_cast<float>(cut[0].x), static_cast<float>(cut[0].y));
        for (std::size_t i = 1; i < cut.size(); ++i) {
            out.line_to(static_cast<float>(cut[i].x), static_cast<float>(cut[i].y));
        }
        out.close();
    });
    if (!flat || points > most_points) return std::nullopt;
    std::optional<Path> finished = out.finish();
    if (!finished) return Path{};
    return finished;
}

std::optional<std::vector<Subpath>> cut_stroke(const Path& path, const Matrix& transform, double tolerance,
                                               const Box& box, std::uint64_t most_points) {
    const Guard guard{box, transform, true};
    std::vector<Subpath> runs;
    std::uint64_t points = 0;
    const bool flat = flatten(path, Matrix{}, tolerance, &guard, [&](const Subpath& s) {
        if (points > most_points) return;
        const std::size_t first = runs.size();
        cut_subpath(s, transform, box, runs);
        for (std::size_t i = first; i < runs.size(); ++i) points += runs[i].points.size();
    });
    if (!flat || points > most_points) return std::nullopt;
    return runs;
}

InRange::InRange(const Path& path, const Matrix& transform, const Box& raster, std::uint64_t most_points)
    : path_(&path), transform_(transform) {
    if (in_range(bounds(path, transform))) return;
    cut_ = fitted(path, transform, raster, most_points);
    ok_ = cut_.has_value();
    transform_ = Matrix{};
}

}  // namespace folivant::render::canvas
