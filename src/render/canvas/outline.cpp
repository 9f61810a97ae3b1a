#include "render/canvas/outline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "render/canvas/flatten.hpp"
#include "render/canvas/range.hpp"

namespace folivant::render::canvas::outline {

namespace {

// Dashes one stroke is cut into at most (the caller bounds them by the
// path's length beforehand, within a factor of two).
constexpr std::uint64_t max_dash_pieces = 4'000'000;

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double length(Point a) { return std::hypot(a.x, a.y); }

// How far every direction stretches at most under the transform.
double stretch(const Matrix& t) {
    return std::sqrt(static_cast<double>(t.a) * t.a + static_cast<double>(t.b) * t.b +
                     static_cast<double>(t.c) * t.c + static_cast<double>(t.d) * t.d);
}

// Builds the pieces of one stroke in user space and hands them, mapped to
// pixels, to the edges; cut first to `cut` when given (range.hpp).
class Stroker {
public:
    Stroker(const Matrix& transform, const StrokeStyle& style, Edges& edges, const Box* cut)
        : t_(transform),
          style_(style),
          edges_(edges),
          cut_(cut),
          half_(std::max(static_cast<double>(style.width), 0.0) / 2) {
        const double radius = half_ * stretch(transform);
        // The angle one line of an arc may span to stay within the tolerance.
        step_ = radius > curve_tolerance ? 2 * std::acos(1 - curve_tolerance / radius) : std::numbers::pi / 2;
    }

    // The subpath's dashes, each stroked as an open subpath of its own (a
    // dash of no length as a dot); a closed subpath that begins and ends
    // within a dash joins the two. False past max_dash_pieces.
    bool dashed(const Subpath& s) {
        const std::vector<Point>& pts = s.points;
        if (pts.size() == 1) return subpath_copy(pts, false, s.drawn);
        const auto& pattern = style_.dash;
        double period = 0;
        for (const float v : pattern) period += v;
        std::size_t index = 0;
        double phase = std::fmod(static_cast<double>(style_.dash_phase), period);
        if (phase < 0) phase += period;
        while (phase > 0 && phase >= pattern[index]) {
            phase -= pattern[index];
            index = (index + 1) % pattern.size();
        }
        double left = pattern[index] - phase;
        bool on = index % 2 == 0;
        const bool closed = s.closed && pts.size() > 2;
        std::vector<Point> run;
        if (on) run.push_back(pts[0]);
        std::optional<std::vector<Point>> first;  // a dash from the start, kept to join the last
        bool at_start = on;
        const auto end_run = [&] {
            if (at_start && closed) {
                first = std::move(run);
            } else if (!subpath_copy(run, false, true)) {
                return false;
            }
            run.clear();
            at_start = false;
            return true;
        };
        const std::size_t segments = closed ? pts.size() : pts.size() - 1;
        for (std::size_t i = 0; i < segments && !edges_.done(); ++i) {
            const Point a = pts[i];
            const Point b = pts[(i + 1) % pts.size()];
            const double length = outline::length(b - a);
            if (!(length > 0) || !std::isfinite(length)) continue;
            double t = 0;
            while (length - t > left) {
                t += left;
                const Point p = a + (b - a) * (t / length);
                if (on) {
                    run.push_back(p);
                    if (!end_run()) return false;
                } else {
                    run.assign(1, p);
                }
                on = !on;
                index = (index + 1) % pattern.size();
                left = pattern[index];
                if (++pieces_ > max_dash_pieces) return false;
            }
            left -= length - t;
            if (on) run.push_back(b);
        }
        if (on && first && !at_start) {
            // Round the corner where the subpath closes.
            run.insert(run.end(), first->begin() + 1, first->end());
            return subpath_copy(run, false, true);
        }
        if (first && !subpath_copy(*first, false, true)) return false;
        if (on && !run.empty()) return subpath_copy(run, false, true);
        return true;
    }

    void subpath(Subpath& s) {
        auto& pts = s.points;
        pts.erase(std::unique(pts.begin(), pts.end(), [](Point a, Point b) { return a.x == b.x && a.y == b.y; }),
                  pts.end());
        if (s.closed && pts.size() > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) {
            pts.pop_back();
        }
        if (pts.size() == 1) {
            if (s.drawn) spot(pts[0]);
            return;
        }
        const std::size_t n = pts.size();
        const bool closed = s.closed && n > 2;
        const std::size_t segments = closed ? n : n - 1;
        // Once the edges are done (past what can be afforded, or the box
        // full) more pieces change nothing: building them would only take
        // time.
        for (std::size_t i = 0; i < segments && !edges_.done(); ++i) segment(pts[i], pts[(i + 1) % n]);
        for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1) && !edges_.done(); ++i) {
            join(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n]);
        }
        if (!closed) {
            cap(pts[0], pts[0] - pts[1]);
            cap(pts[n - 1], pts[n - 1] - pts[n - 2]);
        }
    }

private:
    bool subpath_copy(const std::vector<Point>& points, bool closed, bool drawn) {
        Subpath copy{points, closed, drawn};
        subpath(copy);
        return true;
    }

    void piece(std::initializer_list<Point> points) {
        buffer_.assign(points.begin(), points.end());
        emit();
    }

    void emit() {
        for (Point& p : buffer_) p = map(t_, p);
        if (cut_ != nullptr) {
            cut_polygon(buffer_, *cut_, cut_points_, spare_);
            edges_.polygon(cut_points_, true);
            return;
        }
        edges_.polygon(buffer_, true);
    }

    // The unit normal to the left of the way from a to b.
    static Point normal(Point a, Point b) {
        const Point d = b - a;
        const double len = length(d);
        return {-d.y / len, d.x / len};
    }

    void segment(Point a, Point b) {
        const Point n = normal(a, b) * half_;
        piece({a + n, b + n, b - n, a - n});
    }

    // The arc of radius half_ around `c` from `from` (a vector from c)
    // turning by `sweep`, as the points of a polygon starting at c.
    void sector(Point c, Point from, double sweep) {
        const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step_)), 1, max_curve_lines);
        buffer_.clear();
        buffer_.push_back(c);
        const double a0 = std::atan2(from.y, from.x);
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + sweep * i / n;
            buffer_.push_back({c.x + half_ * std::cos(a), c.y + half_ * std::sin(a)});
        }
        emit();
    }

    void join(Point prev, Point at, Point next) {
        const Point d_in = at - prev;
        const Point d_out = next - at;
        const double turn = cross(d_in, d_out);
        const double along = dot(d_in, d_out);
        if (turn == 0.0 && along > 0.0) return;  // straight on
        // The outer side is away from the turn.
        const double side = turn > 0.0 ? -1.0 : 1.0;
        const Point a = normal(prev, at) * (half_ * side);
        const Point b = normal(at, next) * (half_ * side);
        switch (style_.join) {
            case LineJoin::Round: {
                double sweep = std::atan2(cross(a, b), dot(a, b));
                // Turning right back, the arc goes round the front.
                if (turn == 0.0) sweep = side > 0 ? -std::numbers::pi : std::numbers::pi;
                sector(at, a, sweep);
                break;
            }
            case LineJoin::Miter: {
                const double cos_half = std::sqrt(std::max((1 + along / (length(d_in) * length(d_out))) / 2, 0.0));
                if (cos_half > 0 && 1 / cos_half <= style_.miter_limit) {
                    const Point mid = a + b;
                    const Point tip = at + mid * (half_ / (length(mid) * cos_half));
                    piece({at, at + a, tip, at + b});
                    break;
                }
                [[fallthrough]];
            }
            case LineJoin::Bevel: piece({at, at + a, at + b}); break;
        }
    }

    // The cap at `end` of a line leaving it in direction `out`.
    void cap(Point end, Point out) {
        const Point n = normal({0, 0}, out) * half_;
        const Point ahead = out * (half_ / length(out));
        switch (style_.cap) {
            case LineCap::Butt: break;
            case LineCap::Square: piece({end + n, end + n + ahead, end - n + ahead, end - n}); break;
            case LineCap::Round: sector(end, n, std::atan2(cross(n, ahead), dot(n, ahead)) * 2); break;
        }
    }

    // A segment of no length: a round dot or a square, as caps would draw.
    void spot(Point c) {
        switch (style_.cap) {
            case LineCap::Butt: break;
            case LineCap::Square:
                piece({{c.x - half_, c.y - half_}, {c.x + half_, c.y - half_}, {c.x + half_, c.y + half_},
                       {c.x - half_, c.y + half_}});
                break;
            case LineCap::Round: sector(c, {half_, 0}, 2 * std::numbers::pi); break;
        }
    }

    const Matrix& t_;
    const StrokeStyle& style_;
    Edges& edges_;
    const Box* cut_;
    double half_;
    double step_;
    std::vector<Point> buffer_;
    std::vector<Point> cut_points_;
    std::vector<Point> spare_;
    std::uint64_t pieces_ = 0;  // dashes so far
};

}  // namespace

bool dashed(const StrokeStyle& style) {
    if (style.dash.size() < 2 || style.dash.size() % 2 != 0 || !std::isfinite(style.dash_phase)) return false;
    double period = 0;
    for (const float v : style.dash) {
        if (!(v >= 0.0f)) return false;
        period += v;
    }
    return period > 0 && std::isfinite(period);
}

double crowding(const Path& path, const Matrix& transform, double widen, double top, double bottom) {
    // Only what lies within the rows counts: a shape reaching far beyond
    // them can meet few edges a row over its whole height and many in the
    // rows drawn.
    const auto within = [&](double y0, double y1) {
        return std::max(std::min(std::max(y0, y1), bottom) - std::max(std::min(y0, y1), top), 0.0);
    };
    double rows = 0;
    double widened = 0;
    double last_y = 0;
    const float* p = path.coords.data();
    const auto to = [&](const float* q) {
        const double y = transform.b * q[0] + transform.d * q[1] + transform.f;
        rows += within(last_y, y);
        last_y = y;
    };
    // A segment widened by the stroke's half width on each side, as far as
    // that reaches into the rows.
    const auto segment = [&](double from_y) {
        if (widen > 0) {
            const double lo = std::min(from_y, last_y), hi = std::max(from_y, last_y);
            widened += within(lo - widen, hi + widen) - within(lo, hi);
        }
    };
    for (const Verb verb : path.verbs) {
        const double from_y = last_y;
        switch (verb) {
            case Verb::Move:
                last_y = transform.b * p[0] + transform.d * p[1] + transform.f;
                p += 2;
                break;
            case Verb::Line: to(p), p += 2, segment(from_y); break;
            case Verb::Quad: to(p), to(p + 2), p += 4, segment(from_y); break;
            case Verb::Cubic: to(p), to(p + 2), to(p + 4), p += 6, segment(from_y); break;
            case Verb::Close: break;
        }
    }
    const Box box = bounds(path, transform);
    const double height = within(box.y0 - widen, box.y1 + widen);
    const double edges = widen > 0 ? 2 : 1;
    return std::isfinite(rows) && std::isfinite(widened) && height > 0
               ? edges * (rows + widened) / std::max(height, 1.0)
               : 0.0;
}

bool fill(const Path& path, const Matrix& transform, Edges& edges) {
    return flatten(path, transform, curve_tolerance, nullptr, [&](Subpath& s) {
        const auto& pts = s.points;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) edges.line(pts[i], pts[i + 1]);
        if (pts.size() > 1) edges.line(pts.back(), pts.front());
    });
}

bool stroke(const Path& path, const Matrix& transform, const StrokeStyle& style, Edges& edges) {
    const double s = stretch(transform);
    if (!(s > 0) || !std::isfinite(s)) return true;
    // A stroke reaching past the rasteriser's range: its pieces are cut to
    // a box about the edges' before their edges are added, so that long
    // lines keep their precision, and its curves are followed closely as
    // far as the stroke can reach into that box.
    const bool far = !in_range(bounds(path, transform));
    const PixelBox& drawn = edges.box();
    const Box cut = Box{static_cast<double>(drawn.x0), static_cast<double>(drawn.y0), static_cast<double>(drawn.x1),
                        static_cast<double>(drawn.y1)}
                        .grown(cut_margin);
    const double reach = std::max(static_cast<double>(style.width), 0.0) / 2 * s *
                         (style.join == LineJoin::Miter ? std::max<double>(style.miter_limit, 1.5) : 1.5);
    const Guard guard{cut.grown(reach), transform, !dashed(style)};
    Stroker stroker(transform, style, edges, far ? &cut : nullptr);
    bool whole = true;
    const bool flat = flatten(path, Matrix{}, curve_tolerance / s, far ? &guard : nullptr, [&](Subpath& sub) {
        if (!whole || edges.done()) return;
        if (dashed(style)) {
            whole = stroker.dashed(sub);
        } else {
            stroker.subpath(sub);
        }
    });
    return flat && whole;
}

}  // namespace folivant::render::canvas::outline
