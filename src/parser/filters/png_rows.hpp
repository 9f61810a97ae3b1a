#pragma once
// Undoing one row of the PNG predictors (filter types 1 to 4), shared by
// the filter chain, which decodes a whole stream in place, and by readers
// that decode image rows as they come.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace folivant::parser::filters {

inline std::uint8_t paeth(int left, int up, int upper_left) {
    const int p = left + up - upper_left;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - upper_left);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
    if (pb <= pc) return static_cast<std::uint8_t>(up);
    return static_cast<std::uint8_t>(upper_left);
}

// Decodes `row` (its filter-type byte already taken off) in place against
// `above`, the row before it decoded, or null for the first row.
inline void unfilter_png_row(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t row_width,
                             std::size_t bpp) {
    const auto left = [&](std::size_t i) -> int { return i >= bpp ? row[i - bpp] : 0; };
    const auto up = [&](std::size_t i) -> int { return above != nullptr ? above[i] : 0; };
    const auto upper_left = [&](std::size_t i) -> int { return above != nullptr && i >= bpp ? above[i - bpp] : 0; };
    const auto add = [&](std::size_t i, int v) { row[i] = static_cast<std::uint8_t>(row[i] + v); };
    switch (type) {
        case 1:
            for (std::size_t i = bpp; i < row_width; ++i) add(i, row[i - bpp]);
            break;
        case 2:
            if (above != nullptr) {
                for (std::size_t i = 0; i < row_width; ++i) add(i, above[i]);
            }
            break;
        case 3:
            for (std::size_t i = 0; i < row_width; ++i) add(i, (left(i) + up(i)) / 2);
            break;
        case 4:
            for (std::size_t i = 0; i < row_width; ++i) add(i, paeth(left(i), up(i), upper_left(i)));
            break;
        default:  // None, and types no encoder writes: the row as it is
            break;
    }
}

}  // namespace folivant::parser::filters
