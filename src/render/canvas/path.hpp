#pragma once
// Paths in user space, built segment by segment and painted through a
// transform.

#include <cstdint>
#include <optional>
#include <vector>

namespace folivant::render::canvas {

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// A finished path: at least two elements (none when cut down to nothing,
// range.hpp), every coordinate finite.
struct Path {
    std::vector<Verb> verbs;
    std::vector<float> coords;  // x, y pairs: 1 per Move and Line, 2 per Quad, 3 per Cubic
    // The box of the points, control points included (so the curves lie
    // inside), set by the builder.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // Where each piece of the path runs, for bounding the work of dashes:
    // the sum of the distances between successive points, control points
    // included (an upper bound of the true length).
    double polyline_length() const;
};

class PathBuilder {
public:
    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float x1, float y1, float x, float y);
    void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
    // Closes the subpath; nothing after another close.
    void close();

    bool empty() const { return path_.verbs.empty(); }

    // The path, or none with fewer than two elements or a non-finite
    // coordinate. Leaves the builder empty.
    std::optional<Path> finish();

private:
    void point(float x, float y);

    Path path_;
    bool finite_ = true;
};

}  // namespace folivant::render::canvas
