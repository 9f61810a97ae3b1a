#pragma once
// One image taken out of a file, ready to be written as a file of its own,
// and the names those files get.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::extract_image {

struct ExtractedImage {
    std::string name;  // the image's key in the /XObject resources, raw bytes
    cos::Bytes data;   // JPEG bytes as stored, or a PNG file
    std::size_t page = 0;  // 0-based index of the page whose resources led here
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_jpeg = false;

    // "page{n}_{name}.{jpg|png}", n 1-based, every character of the name
    // other than an ASCII letter or digit replaced by one "_". The result
    // never holds a path separator or a dot outside the extension.
    std::string file_name() const;
};

// The file names of the images in order: file_name(), with "_2", "_3", ...
// before the extension where an earlier image already took that name, so
// that no two images share a file.
std::vector<std::string> distinct_file_names(const std::vector<ExtractedImage>& images);

}  // namespace folivant::pdf::extract_image
