#pragma once
// The size, visible box and rotation of one page, following the page
// tree's inheritance of /MediaBox, /CropBox and /Rotate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"

namespace folivant::pdf::geometry {

// x0 y0 x1 y1.
using Rect = std::array<double, 4>;

struct PageGeometry {
    std::size_t page = 0;       // the index passed in
    Rect media_box{};           // normalised: x0 <= x1, y0 <= y1
    Rect crop_box{};            // the visible box, inside the media box
    double width = 0;           // of the crop box
    double height = 0;
    std::int32_t rotation = 0;  // 0, 90, 180 or 270
    double rotated_width = 0;   // as displayed: exchanged for 90 and 270
    double rotated_height = 0;
};

// A page tree deeper than this above a page does not pass entries down.
inline constexpr std::size_t max_inherit_depth = 32;

// The page's size when it has no usable media box (A4).
inline constexpr Rect default_media_box{0, 0, 595.276, 841.89};

// The value of `key` in the page or its nearest ancestor that has it,
// resolved; the first dictionary holding the key decides.
const cos::object::Object* inherited(const parser::reader::PdfReader& reader, const cos::object::Dict& page,
                                     std::string_view key);

// An inherited array from which exactly four numbers can be collected.
std::optional<Rect> inherited_rect(const parser::reader::PdfReader& reader, const cos::object::Dict& page,
                                   std::string_view key);

// Never fails: whatever is missing or malformed falls back.
PageGeometry measure(const parser::reader::PdfReader& reader, const cos::object::Dict& page, std::size_t index);

}  // namespace folivant::pdf::geometry
