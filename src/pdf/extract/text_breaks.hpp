#pragma once
// Where extracted text breaks into lines and words: found from where each
// glyph lands on the page (find/glyphs.hpp, the places search matches
// by), whatever put it there: text positioning, cm, a new text object, a
// form's matrix. In content order:
// - a new line where a glyph leaves the line under way: its baseline
//   turns by more than about ten degrees, or it starts off that line by
//   more than half the font size (pdftotext's measure; the larger size of
//   the line's and its own, so that sub- and superscripts stay on their
//   line), or it starts more than a fifth of the font size behind where
//   the glyph before it started (the text went back over itself);
// - on one line, a space where the gap from the end of the glyph before
//   to the start of the next exceeds a tenth of the font size,
//   pdftotext's word gap (its -raw mode and mutool take 0.15), so that a
//   TJ adjustment below -100 still parts words, now by the gap it makes.
// Sizes are the font size as the page shows it; moves along a line are
// measured along the baseline of the glyph before. A glyph whose place is
// not known (not finite) is joined to the text before it and leaves the
// measure as it was.

#include <algorithm>
#include <cmath>
#include <span>

#include "pdf/find/glyphs.hpp"

namespace folivant::pdf::extract {

namespace breaks {

// cos 10°: baselines closer than that run the same way.
constexpr double same_direction = 0.984807753;
// Fractions of the font size, each a little over its round figure, so that
// a gap of exactly a tenth (a TJ adjustment of -100) parts no words,
// whatever the rounding of the positions it is measured between.
constexpr double slack = 1e-6;
constexpr double off_line = 0.5 + slack;
constexpr double went_back = 0.2 + slack;
constexpr double word_gap = 0.1 + slack;

}  // namespace breaks

enum class Break { none, space, line };

class TextBreaks {
public:
    // What parts each code of one string (or part of one) from the glyph
    // before it, in order, each code then the glyph before: into `parts`,
    // as many as there are codes. Inline: it is asked for every code
    // shown. Within a string the glyphs share their baseline, so that only
    // their moves along it are measured.
    void string(const find::Baseline& line, std::span<const find::Landed> codes, Break* parts) {
        std::size_t i = 0;
        for (; i < codes.size() && !placed(line, codes[i]); ++i) parts[i] = Break::none;
        if (i == codes.size()) return;
        parts[i] = first(line, codes[i]);
        // How far each move along this baseline takes a glyph across the
        // line under way (nothing when they run alike).
        double skew = line_.dx * line.dy - line_.dy * line.dx;
        double across = across_;
        double along = codes[i].along, end = along + codes[i].advance;
        const double size = line.size;
        double off = breaks::off_line * std::max(line_.size, size);
        for (++i; i < codes.size(); ++i) {
            const find::Landed& code = codes[i];
            if (!std::isfinite(code.along + code.advance)) {
                parts[i] = Break::none;
                continue;
            }
            const double behind = code.along - along, gap = code.along - end;
            across += behind * skew;
            along = code.along;
            end = along + code.advance;
            if (std::fabs(across) > off || behind < -breaks::went_back * size) {
                // The string's own baseline is the new line's.
                start_line(line, along);
                across = skew = 0;
                off = breaks::off_line * size;
                parts[i] = Break::line;
            } else {
                parts[i] = gap > breaks::word_gap * size ? Break::space : Break::none;
            }
        }
        across_ = across;
        x_ = line.x + along * line.dx;
        y_ = line.y + along * line.dy;
        end_x_ = line.x + end * line.dx;
        end_y_ = line.y + end * line.dy;
    }

    // The next glyph starts afresh, with nothing before it to measure from
    // (an annotation's appearance, not placed on the page).
    void restart() { placed_ = false; }

private:
    static bool placed(const find::Baseline& line, const find::Landed& code) {
        // A NaN or an infinity makes the sum no finite number.
        return std::isfinite(line.x + line.y + line.dx + line.dy + line.size + code.along + code.advance);
    }

    // The first glyph of a string, measured on the page from the glyph
    // before it, which may lie anywhere.
    Break first(const find::Baseline& line, const find::Landed& code) {
        const double x = line.x + code.along * line.dx, y = line.y + code.along * line.dy;
        const double before_x = x_, before_y = y_, before_end_x = end_x_, before_end_y = end_y_;
        const find::Baseline before = before_line_;
        before_line_ = line;
        if (!placed_) {
            placed_ = true;
            start_line(line, code.along);
            return Break::none;
        }
        const double turn = line_.dx * line.dx + line_.dy * line.dy;
        const double across = line_.dx * (y - start_y_) - line_.dy * (x - start_x_);
        const double behind = before.dx * (x - before_x) + before.dy * (y - before_y);
        if (turn < breaks::same_direction || std::fabs(across) > breaks::off_line * std::max(line_.size, line.size) ||
            behind < -breaks::went_back * before.size) {
            start_line(line, code.along);
            return Break::line;
        }
        const double gap = before.dx * (x - before_end_x) + before.dy * (y - before_end_y);
        // The line is measured from its largest glyph, off whose baseline
        // smaller ones stand.
        if (line.size > line_.size) start_line(line, code.along);
        else across_ = across;
        return gap > breaks::word_gap * before.size ? Break::space : Break::none;
    }

    // The line under way starts at the glyph `along` the string's baseline.
    void start_line(const find::Baseline& line, double along) {
        line_ = line;
        start_x_ = line.x + along * line.dx;
        start_y_ = line.y + along * line.dy;
        across_ = 0;
    }

    bool placed_ = false;  // a glyph before is known
    // The glyph before: where it starts and where its own advance ends on
    // the page, and its baseline.
    double x_ = 0, y_ = 0, end_x_ = 0, end_y_ = 0;
    find::Baseline before_line_;
    // The line under way: the baseline and the page point it is measured
    // from, and how far (signed) the glyph before stands off it.
    find::Baseline line_;
    double start_x_ = 0, start_y_ = 0;
    double across_ = 0;
};

}  // namespace folivant::pdf::extract
