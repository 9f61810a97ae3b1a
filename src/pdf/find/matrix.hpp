#pragma once
// The affine matrices of the text-search interpreter.

namespace folivant::pdf::find {

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static constexpr Matrix translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

    // N × self: N applied first, then self.
    constexpr Matrix pre_concat(const Matrix& n) const {
        return {n.a * a + n.b * c,       n.a * b + n.b * d,       n.c * a + n.d * c,
                n.c * b + n.d * d,       n.e * a + n.f * c + e,   n.e * b + n.f * d + f};
    }

    constexpr double x(double px, double py) const { return a * px + c * py + e; }
    constexpr double y(double px, double py) const { return b * px + d * py + f; }
};

}  // namespace folivant::pdf::find
