#pragma once
// Straight 8-bit RGBA pixels as a PNG file, the form rendered pages take:
// IHDR (8 bits, colour type 6, not interlaced), IDAT and IEND, nothing
// else. Each row takes the filter that suits it best (png_filter.hpp); the
// filtered rows form one zlib stream, deflated at level 6 by libdeflate,
// which compresses a whole buffer at once several times faster than zlib.

#include <cstdint>

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::images {

// `rgba`: width × height pixels, row after row, each red, green, blue and
// alpha. It is taken by value so its memory is given back before the
// compressed data is made.
ImageResult<cos::Bytes> encode_rgba_png(std::uint32_t width, std::uint32_t height, cos::Bytes rgba);

}  // namespace folivant::images
