#pragma once
// One image taken out of a file, ready to be written as a file of its own,
// and the names those files get.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

// Gives out file names that no earlier call gave: file_name(), with "_2",
// "_3", ... before the extension where an earlier image already took that
// name.
class FileNames {
public:
    std::string next(const ExtractedImage& image);

private:
    std::unordered_set<std::string> taken_;
    // The next suffix worth trying per colliding name, so that many images
    // of one name cost one probe each.
    std::unordered_map<std::string, std::size_t> next_suffix_;
};

}  // namespace folivant::pdf::extract_image
