/*
 * Reads an image or font from a path or a byte buffer. The path functions read the whole file,
 * turn a read failure into the result type's Io error, and pass the bytes on. Image bytes go to
 * the JPEG or PNG reader according to their leading signature.
 */
#include "ffi/build/image_file.hpp"

#include "ffi/file_io.hpp"
#include "images/jpeg.hpp"
#include "images/png_decode.hpp"

namespace folivant::pdf_ffi::build {

images::ImageResult<images::Image> image_from_file_bytes(cos::Bytes data) {
    // JPEG needs two bytes to match and PNG four, so input shorter than that falls through to the
    // format error.
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return images::jpeg::from_jpeg(std::move(data));
    if (data.size() >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        return images::png_decode::from_png(data);
    }
    return std::unexpected(images::ImageError::format("unknown image signature"));
}

images::ImageResult<images::Image> image_from_file(const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(images::ImageError::io(std::move(bytes.error())));
    return image_from_file_bytes(std::move(*bytes));
}

std::expected<fonts::font::Font, fonts::font::FontError> font_from_file(const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(fonts::font::FontError::io(std::move(bytes.error())));
    return fonts::font::Font::from_bytes(std::move(*bytes));
}

}  // namespace folivant::pdf_ffi::build
