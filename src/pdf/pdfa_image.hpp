#pragma once
// What a PDF/A level asks of the images a document draws, for the builder,
// the editor and visible signatures alike.

#include <optional>
#include <string>

#include "images/image.hpp"
#include "pdf/pdfa_level.hpp"

namespace folivant::pdf {

// Why `level` forbids drawing the image in a document whose output intent
// has `intent_components` colour components (3 for sRGB; none without an
// output intent): a device colour space other than gray must be the output
// intent's (DeviceCMYK needs a CMYK intent, DeviceRGB an RGB one), as no
// conversion between them is made without guessing. Names the colour
// space, the level and the intent; none when the level allows the image.
std::optional<std::string> pdfa_image_fault(PdfaLevel level, std::optional<int> intent_components,
                                            const images::Image& image);

// The image as a level that forbids transparency (pdfa_forbids_transparency)
// takes it: composited onto white, or, where its data do not decode as its
// dimensions say, without its soft mask.
images::Image opaque_image(const images::Image& image);

}  // namespace folivant::pdf
