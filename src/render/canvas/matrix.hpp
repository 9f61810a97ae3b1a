#pragma once
// Affine transforms [a b c d e f] mapping (x, y) to (a·x + c·y + e,
// b·x + d·y + f), in single precision as the renderer computes them.

#include <cmath>

namespace folivant::render::canvas {

struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This × m: m is applied first, then this.
    Matrix operator*(const Matrix& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
    }

    // Finite and invertible: the rasteriser accepts nothing else.
    bool usable() const {
        const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
               std::isfinite(f) && std::isfinite(det) && det != 0.0;
    }

    bool operator==(const Matrix&) const = default;
};

}  // namespace folivant::render::canvas
