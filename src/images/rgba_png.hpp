#pragma once
// Straight 8-bit RGBA pixels as a PNG file, the form rendered pages take:
// IHDR (8 bits, colour type 6, not interlaced), IDAT and IEND, nothing
// else. Each row takes the filter that suits it best (png_filter.hpp); the
// filtered rows form one zlib stream, deflated with run-length matches only,
// several times faster than zlib's default matching on rendered pages for
// files about a sixth larger.

#include <cstdint>
#include <functional>
#include <span>

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::images {

// Fills `row` with the width × 4 bytes (red, green, blue, alpha) of row y,
// counted from the top.
using RgbaRows = std::function<void(std::uint32_t y, std::span<std::uint8_t> row)>;

// Asks for each row once. The filtered rows, height × (width × 4 + 1) bytes,
// go to `work` when it is that large, else to memory of the encoder's own.
// Rows are asked for from the bottom up, and filtered row y is written only
// after rows y and y − 1 were asked for: rows kept in `work` itself, row y
// at y × width × 4, are read before they are overwritten.
ImageResult<cos::Bytes> encode_rgba_png(std::uint32_t width, std::uint32_t height, const RgbaRows& rows,
                                        std::span<std::uint8_t> work = {});

}  // namespace folivant::images
