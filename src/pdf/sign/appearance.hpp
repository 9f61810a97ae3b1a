#pragma once
// The normal appearance of a visible signature: an optional picture scaled
// to fit and centred, a thin grey frame, and text lines in 9-point
// Helvetica, inside a box of the widget's size with its origin at the
// lower left corner.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::pdf::sign {

// The content stream. The font resource is named Helv, the picture SigImg;
// `picture` is its size in pixels. Nothing is clipped or wrapped.
cos::Bytes appearance_content(const std::vector<std::string>& lines, double width, double height,
                              std::optional<std::pair<double, double>> picture);

// The picture of a signature, told apart by its first bytes: PNG or JPEG.
// Anything else, or a file that does not decode, gives none.
std::optional<images::Image> decode_signature_image(cos::ByteView data);

}  // namespace folivant::pdf::sign
