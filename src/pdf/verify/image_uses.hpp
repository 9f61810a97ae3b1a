#pragma once
// Which streams readers only ever draw as images. Ghostscript holds an
// image's data to its length, but takes everything it runs as content (a
// page's contents, a form, a pattern, a glyph, an appearance) through its
// filters from the file, reading on wherever their data have not ended; a
// stream that may be run as content is therefore read on through an image
// filter too. Only an image that every reference names as one is held to
// its length: one referred to from anywhere else (a value a later entry of
// its key replaced among them), or from nowhere (a reader of another
// revision may use it otherwise), may be content.

#include <cstdint>
#include <vector>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::verify {

// A stream readers draw only as an image.
struct DrawnImage {
    std::uint32_t num;
    // Some reference names it as a resource of an /XObject dictionary:
    // readers then draw it by its own /Subtype.
    bool resource;
};

// The streams `reader` holds that are referred to at least once, and only
// as images, ascending by number: as an /SMask, /Mask or /Thumb (drawn as
// images whatever their dictionaries say; thumbnails often say nothing),
// or, with /Subtype /Image, as a resource of an /XObject dictionary (given
// directly, or through a reference that only /XObject entries make). One
// walk over every object and the trailer.
std::vector<DrawnImage> images_drawn_only(const parser::reader::PdfReader& reader);

}  // namespace folivant::pdf::verify
