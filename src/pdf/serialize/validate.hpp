#pragma once
// The consistency checks a new document passes before anything of it is
// written: pages to write, the attachment PDF/A-4f wants, images the PDF/A
// level allows, and form fields
// and links that point at existing pages with usable rectangles.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/build_error.hpp"
#include "pdf/document.hpp"

namespace folivant::pdf::serialize {

// The first inconsistency, checked in this order: no pages, PDF/A-4f
// without attachments, an image drawn that the PDF/A level forbids, each
// field's page and then its rectangles, each
// page's links (rectangle first, then an internal target). Nothing when
// the document can be written.
std::optional<BuildError> validate(const Document& doc);

// The name in double quotes, with a double quote or backslash escaped by a
// backslash, line feed, carriage return and tab as \n, \r and \t, and other
// control characters as \u{hex}. Ill-formed UTF-8 shows as U+FFFD.
std::string quoted_name(std::string_view name);

// "[x0, y0, x1, y1]", each the shortest decimal that reads back as the
// same double, always with a digit after the point ("10.0"); NaN, inf and
// -inf for the values that are not numbers.
std::string rect_text(const std::array<double, 4>& rect);

}  // namespace folivant::pdf::serialize
