#pragma once
// Redaction of one page of an editable document: what lies under the
// rectangles is removed from the page's content, resources and
// annotations, and the rectangles are painted black. The document is
// marked as redacted: objects nothing reaches any more, and the annotations
// taken away, are left out of what it writes, so that a complete save
// carries no trace of what was removed.

#include <cstddef>
#include <expected>
#include <vector>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/redact/redact_error.hpp"
#include "pdf/redact/rewriter.hpp"

namespace folivant::pdf::redact {

// False when the page index is out of range; an error when the content
// cannot be rewritten safely. In both cases the document is unchanged.
std::expected<bool, RedactError> redact(edit::EditableDoc& doc, std::size_t page, const std::vector<Rect>& rects);

}  // namespace folivant::pdf::redact
