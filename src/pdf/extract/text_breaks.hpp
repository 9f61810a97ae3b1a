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
// Sizes are the font size as the page shows it. A glyph whose place is
// not known (not finite) is joined to the text before it and leaves the
// measure as it was.

#include "pdf/find/glyphs.hpp"

namespace folivant::pdf::extract {

enum class Break { none, space, line };

class TextBreaks {
public:
    // The baseline of the glyphs that follow.
    void baseline(const find::Baseline& line) { line_ = line; }
    // What parts a glyph landing at `at` on the current baseline from the
    // glyph before it, which it then becomes.
    Break next(const find::Landing& at);
    // The next glyph starts afresh, with nothing before it to measure from
    // (an annotation's appearance, not placed on the page).
    void restart() { placed_ = false; }

private:
    // A glyph as the rules measure it.
    struct Placed {
        double x = 0, y = 0;          // where it starts on its baseline
        double end_x = 0, end_y = 0;  // where its own advance ends
        find::Baseline line;
    };

    find::Baseline line_;  // of the glyphs now shown
    bool placed_ = false;  // a glyph before is known
    Placed before_;        // the glyph before
    Placed start_;         // the glyph the line under way is measured from
};

}  // namespace folivant::pdf::extract
