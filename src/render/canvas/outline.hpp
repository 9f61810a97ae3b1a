#pragma once
// Paths as edges for the signed-area rasteriser (coverage.hpp): a filled
// path as its flattened outline, a stroke as pieces that each turn the same
// way and together cover it (one per segment, one per join on the outer
// side of its turn, one per cap), so that their union is their sum held to
// one. The stroke is built in user space, where the line width is, and
// mapped to pixels piece by piece.

#include <cstdint>

#include "render/canvas/canvas.hpp"
#include "render/canvas/coverage.hpp"

namespace folivant::render::canvas::outline {

// How many edges a row of the fill (or, with `widen` pixels on each side,
// of the stroke) meets on average, over the rows from `top` to `bottom`
// (those drawn): the rows successive path elements cross there, summed, over
// the rows the path takes there. The rasteriser slows down when this is
// large; the signed-area rasteriser does not.
double crowding(const Path& path, const Matrix& transform, double widen, double top, double bottom);

// The filled path's edges (for the non-zero or even-odd rule); false when
// the path is too long to flatten.
bool fill(const Path& path, const Matrix& transform, Edges& edges);

// Whether the style's dash array cuts lines into dashes (else they are
// solid): an even number of lengths, none negative, not all zero.
bool dashed(const StrokeStyle& style);

// The stroke's pieces, for the non-zero rule, cut into dashes as the style
// says; false when the path is too long to flatten or cut.
bool stroke(const Path& path, const Matrix& transform, const StrokeStyle& style, Edges& edges);

}  // namespace folivant::render::canvas::outline
