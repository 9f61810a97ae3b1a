#pragma once
// Turning one image found on a page into the bytes of a file of its own:
// a JPEG image's stored bytes, any other image re-encoded as PNG. Each
// image is bounded by what it is, never by what other images cost: its
// data decode to at most twice the samples its size calls for, within
// what its stored bytes may expand to (parser/filters/expansion.hpp).

#include <cstdint>
#include <expected>
#include <string>

#include "parser/filters/filters.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract_image/collect.hpp"
#include "pdf/extract_image/extracted_image.hpp"

namespace folivant::pdf::extract_image {

// The most samples one image may call for: the filters' bound for one
// stream (16,384 x 16,384 pixels of CMYK).
inline constexpr std::uint64_t max_image_bytes = parser::filters::max_output;

// Why an image gives no file.
struct NotExtracted {
    // A kind of image left out by design: JPEG 2000, JBIG2 and fax data;
    // Separation, DeviceN and Lab colours (also as the base of an indexed
    // space); CMYK samples of other than 8 bits. Not a fault of the file.
    bool left_out = false;
    // For the others (data that do not decode or do not fill the image, a
    // size past max_image_bytes, a colour space that cannot be read, ...):
    // what went wrong, as "its data cannot be decoded ...".
    std::string reason;
};

std::expected<ExtractedImage, NotExtracted> extract(const parser::reader::PdfReader& reader,
                                                    const FoundImage& found);

}  // namespace folivant::pdf::extract_image
