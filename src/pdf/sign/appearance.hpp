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
#include "parser/reader/reader.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// The content stream. The font resource is named Helv, the picture SigImg;
// `picture` is its size in pixels. Nothing is clipped or wrapped. The
// lines are written as WinAnsi strings for Helvetica, or as `operands`
// give them when there are any (one a line, in a font of their own).
cos::Bytes appearance_content(const std::vector<std::string>& lines, double width, double height,
                              std::optional<std::pair<double, double>> picture,
                              const std::vector<std::string>& operands = {});

// The picture of a signature, told apart by its first bytes: PNG or JPEG.
// Anything else, or a file that does not decode, gives none.
std::optional<images::Image> decode_signature_image(cos::ByteView data);

// The picture as the file being signed takes it: in a file that claims
// PDF/A, composited onto white where the level forbids transparency, and
// refused, naming what the level forbids, where its colours are not the
// output intent's. None as for decode_signature_image.
SignResult<std::optional<images::Image>> signature_picture(cos::ByteView data,
                                                           const parser::reader::PdfReader& reader);

}  // namespace folivant::pdf::sign
