#pragma once
// A page's content as readers decode it: every content stream through its
// filters and their parameters (predictors, /EarlyChange), or a refusal
// naming the filter. Content is never rewritten from bytes a reader would
// decode otherwise.

#include <cstdint>
#include <expected>

#include "cos/bytes.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/redact/redact_error.hpp"

namespace folivant::pdf::redact {

// The page's content streams decoded, each followed by a line feed, in
// /Contents order. Fails with RedactError::Undecodable, naming the filter,
// when a stream's filter is not one this reads exactly (an image filter,
// an unknown one, parameters readers take differently) or its data do not
// decode within what its stored bytes may decode to; with ContentTooLarge
// when streams listed again pass what a page may read again.
std::expected<cos::Bytes, RedactError> page_content(const edit::EditableDoc& doc, std::uint32_t page);

}  // namespace folivant::pdf::redact
