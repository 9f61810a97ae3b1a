#pragma once
// Horizontal alignment of paragraph lines.

#include <cstdint>

namespace folivant {

enum class TextAlign : std::uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

// A host's code: 0 to 3 give that alignment; every other value gives Left.
constexpr TextAlign text_align_from_code(std::int64_t code) {
    switch (code) {
        case 1: return TextAlign::Right;
        case 2: return TextAlign::Center;
        case 3: return TextAlign::Justify;
        default: return TextAlign::Left;
    }
}

}  // namespace folivant
