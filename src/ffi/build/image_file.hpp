#pragma once
// An image file given by path: JPEG or PNG, told apart by the first bytes.

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::pdf_ffi::build {

// FF D8 is read as JPEG (embedded unchanged), 89 'P' 'N' 'G' decoded as PNG;
// anything else fails with "unknown image signature".
images::ImageResult<images::Image> image_from_file_bytes(cos::Bytes data);

}  // namespace folivant::pdf_ffi::build
