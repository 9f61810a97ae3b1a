#pragma once
// Placement of a paragraph's lines: where each line starts according to the
// alignment, and the words of each line as runs of one text object, with
// justified lines stretched by adjustments between their words.

#include <span>

#include "pdf/paragraph/paragraph.hpp"
#include "pdf/text/text_object.hpp"

namespace folivant::pdf::paragraph {

// The text object of the paragraph: for line n a move to its start on the
// baseline y - n * leading, then its words. Justified lines other than the
// last one show each word on its own and make every gap entirely with an
// adjustment; all other lines merge neighbouring tokens of one style into
// one run, spaces shown as spaces.
text::TextObject place(const Paragraph& paragraph, std::span<const Line> lines);

}  // namespace folivant::pdf::paragraph
