#pragma once
// Image and font files given by path: images are JPEG or PNG, told apart
// by the first bytes.

#include <expected>
#include <string>

#include "cos/bytes.hpp"
#include "fonts/font.hpp"
#include "images/image.hpp"

namespace folivant::pdf_ffi::build {

// FF D8 is read as JPEG (embedded unchanged), 89 'P' 'N' 'G' decoded as PNG;
// anything else fails with "unknown image signature".
images::ImageResult<images::Image> image_from_file_bytes(cos::Bytes data);

// The whole file read and decoded; a read failure is the Io error holding
// the operating system's text.
images::ImageResult<images::Image> image_from_file(const std::string& path);
std::expected<fonts::font::Font, fonts::font::FontError> font_from_file(const std::string& path);

}  // namespace folivant::pdf_ffi::build
