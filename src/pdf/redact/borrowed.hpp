#pragma once
// What content without resources of its own draws through the page's: a
// form XObject, a Type3 glyph, a tiling pattern or a soft mask's group
// that has no /Resources paints with the page's (as files before PDF 1.2
// do). An image or form the page drew under a rectangle stays in the
// page's resources while such content, drawn elsewhere, still names it.

#include <optional>
#include <set>
#include <string>

#include "cos/object.hpp"
#include "pdf/redact/lookup.hpp"

namespace folivant::pdf::redact {

// The XObject names that content drawn with the page's resources
// (`resources`, null: none) names through them: the content of every form
// in `drawn` (names the page still draws) without resources of its own,
// and of every Type3 font, tiling pattern and soft mask among the page's
// resources without them; then, as found, of the forms those draw in
// turn. None when such content cannot be decoded: what it names is not
// known, and every name stays.
std::optional<std::set<std::string>> borrowed_names(const Objects& objects, const cos::object::Dict* resources,
                                                    const std::set<std::string>& drawn);

}  // namespace folivant::pdf::redact
