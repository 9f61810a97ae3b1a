#pragma once
// What the first operator of a Type3 glyph procedure says about the glyph:
// d1 declares it colourless (a shape painted in the colour current when it
// is shown) with its bounding box, d0 declares it coloured. Read once per
// procedure, so that a colourless glyph can be drawn once per size and
// placed again wherever it shows.

#include <array>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::render::font {

struct ProcedureHead {
    // Opened by d1 with its six numbers: colour operators and images other
    // than image masks within it are ignored.
    bool colourless = false;
    // The box d1 gives (llx, lly, urx, ury, in glyph space, ordered); none
    // when it holds no area.
    std::optional<std::array<float, 4>> box;
};

// Reads the procedure's first operator and its operands; anything but d1
// with six numbers reads as a coloured glyph.
ProcedureHead read_head(cos::ByteView procedure);

}  // namespace folivant::render::font
