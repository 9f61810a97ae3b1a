#pragma once
// The values stamping operations take and the geometry they measure.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/rgb.hpp"
#include "pdf/text_align.hpp"

namespace folivant::pdf::edit {

// What the y coordinate of a text stamp designates.
enum class TextAnchor : std::uint8_t { Baseline = 0, Top = 1, Bottom = 2, LineTop = 3, LineBottom = 4 };

// Where masked text sits vertically in its box; values past Bottom act as
// Bottom.
enum class BoxVAlign : std::uint8_t { Top = 0, Middle = 1, Bottom = 2 };

// The visible box of a page (crop box, else media box) and its rotation.
struct PageGeom {
    double x0 = 0;
    double y0 = 0;
    double width = 0;
    double height = 0;
    std::int64_t rotation = 0;  // 0..359

    // The cm operator that makes the displayed, upright box the coordinate
    // space: origin at its lower-left corner, one unit a point.
    std::string upright_cm() const;
};

// One line of a broken paragraph.
struct WrapLine {
    std::vector<std::string> words;
    double width = 0;       // the words plus one space between neighbours
    bool hard_end = false;  // a line feed or the end of the text follows
};

struct WatermarkStyle {
    double size = 0;
    Rgb colour{};
    double opacity = 1;
    double rotation = 0;  // degrees, counter-clockwise
    bool white_box = false;
};

// The line count and height a paragraph stamp used.
struct ParagraphResult {
    std::size_t lines = 0;
    double height = 0;
};

}  // namespace folivant::pdf::edit
