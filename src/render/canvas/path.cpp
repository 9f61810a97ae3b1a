/*
 * Accumulates a path as verbs plus a flat list of x, y coordinates, tracking whether every
 * coordinate so far is finite. finish() hands the path over, empties the builder and sets the box
 * over all points, control points included. polyline_length sums the straight distances between
 * successive coordinate pairs.
 */
#include "render/canvas/path.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace folivant::render::canvas {

void PathBuilder::point(float x, float y) {
    // Once one coordinate is infinite or NaN, it stays false until finish() rejects the path.
    finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
    path_.coords.push_back(x);
    path_.coords.push_back(y);
}

void PathBuilder::move_to(float x, float y) {
    path_.verbs.push_back(Verb::Move);
    point(x, y);
}

void PathBuilder::line_to(float x, float y) {
    path_.verbs.push_back(Verb::Line);
    point(x, y);
}

void PathBuilder::quad_to(float x1, float y1, float x, float y) {
    path_.verbs.push_back(Verb::Quad);
    point(x1, y1);
    point(x, y);
}

void PathBuilder::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
    path_.verbs.push_back(Verb::Cubic);
    point(x1, y1);
    point(x2, y2);
    point(x, y);
}

void PathBuilder::close() {
    if (!path_.verbs.empty() && path_.verbs.back() == Verb::Close) return;
    path_.verbs.push_back(Verb::Close);
}

std::optional<Path> PathBuilder::finish() {
    Path taken = std::exchange(path_, Path{});
    // Both are reset before the checks, so a rejected path still leaves the builder empty.
    const bool finite = std::exchange(finite_, true);
    if (taken.verbs.size() < 2 || !finite) return std::nullopt;
    // Of two or more verbs at least one is not Close, since close() drops a repeated Close, so
    // coords holds at least one pair here.
    taken.x0 = taken.x1 = taken.coords[0];
    taken.y0 = taken.y1 = taken.coords[1];
    for (std::size_t i = 2; i + 1 < taken.coords.size(); i += 2) {
        taken.x0 = std::min(taken.x0, taken.coords[i]), taken.x1 = std::max(taken.x1, taken.coords[i]);
        taken.y0 = std::min(taken.y0, taken.coords[i + 1]), taken.y1 = std::max(taken.y1, taken.coords[i + 1]);
    }
    return taken;
}

double Path::polyline_length() const {
    double total = 0;
    for (std::size_t i = 2; i + 1 < coords.size(); i += 2) {
        // Pairs run across subpath breaks too: Move(0,0) Line(3,4) Move(3,0) gives 5 + 4 = 9.
        total += std::hypot(static_cast<double>(coords[i]) - coords[i - 2],
                            static_cast<double>(coords[i + 1]) - coords[i - 1]);
    }
    return total;
}

}  // namespace folivant::render::canvas
