#include "pdf/extract/text_breaks.hpp"

#include <algorithm>
#include <cmath>

namespace folivant::pdf::extract {

namespace {

// cos 10°: baselines closer than that run the same way.
constexpr double same_direction = 0.984807753;
// Fractions of the font size, each a little over its round figure, so that
// a gap of exactly a tenth (a TJ adjustment of -100) parts no words,
// whatever the rounding of the positions it is measured between.
constexpr double slack = 1e-6;
constexpr double off_line = 0.5 + slack;
constexpr double went_back = 0.2 + slack;
constexpr double word_gap = 0.1 + slack;

bool finite(const find::Landing& at, const find::Baseline& line) {
    return std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.advance) && std::isfinite(line.dx) &&
           std::isfinite(line.dy) && std::isfinite(line.size);
}

}  // namespace

Break TextBreaks::next(const find::Landing& at) {
    if (!finite(at, line_)) return Break::none;
    const Placed glyph{at.x, at.y, at.x + at.advance * line_.dx, at.y + at.advance * line_.dy, line_};
    const Placed before = before_;
    const bool first = !placed_;
    before_ = glyph;
    placed_ = true;
    if (first) {
        start_ = glyph;
        return Break::none;
    }
    const find::Baseline& line = start_.line;
    const double turn = line.dx * glyph.line.dx + line.dy * glyph.line.dy;
    const double across = std::fabs(line.dx * (glyph.y - start_.y) - line.dy * (glyph.x - start_.x));
    const double behind = line.dx * (glyph.x - before.x) + line.dy * (glyph.y - before.y);
    if (turn < same_direction || across > off_line * std::max(line.size, glyph.line.size) ||
        behind < -went_back * before.line.size) {
        start_ = glyph;
        return Break::line;
    }
    const double gap = line.dx * (glyph.x - before.end_x) + line.dy * (glyph.y - before.end_y);
    // The line is measured from its largest glyph, off whose baseline
    // smaller ones stand.
    if (glyph.line.size > line.size) start_ = glyph;
    return gap > word_gap * before.line.size ? Break::space : Break::none;
}

}  // namespace folivant::pdf::extract
