#pragma once
// JPEG files embedded as they are: only the marker segments are walked, to
// find the frame header's size, precision and component count.

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::images::jpeg {

// Takes the bytes over; they become the image's data unchanged.
ImageResult<Image> from_jpeg(cos::Bytes data);

}  // namespace folivant::images::jpeg
