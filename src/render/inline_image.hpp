#pragma once
// Inline images (BI ... ID ... EI): their dictionary and the span of their
// data, found in the content bytes so that interpretation resumes after EI.

#include <optional>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "render/content.hpp"

namespace folivant::render::content {

struct InlineImage {
    cos::object::Dict dict;
    cos::ByteView data;  // a view into the content
};

// Reads from just after BI. None when the image is abandoned (a dictionary
// not ended by ID, or the content ending inside it); the source is then left
// after what was read.
std::optional<InlineImage> read_inline_image(TokenSource& source);

}  // namespace folivant::render::content
