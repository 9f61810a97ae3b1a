#pragma once
// The entries every merged field and widget dictionary starts with.

#include <optional>
#include <string_view>

#include "cos/object.hpp"
#include "pdf/form/field.hpp"

namespace folivant::pdf::form {

// /Type /Annot /Subtype /Widget /T (partial name) /Rect /F 4 (print), then
// /P when the page is known.
cos::object::Dict widget_base(std::string_view partial_name,
                              std::optional<cos::object::Reference> page, const Rect& rect);

// The four corners of a rectangle as reals.
cos::object::Array rect_array(const Rect& rect);

// The text after the last "." of a full name, or the whole name without
// one; a name ending in "." has an empty partial name.
std::string_view partial_name(std::string_view full_name);

}  // namespace folivant::pdf::form
