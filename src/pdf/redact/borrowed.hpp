#pragma once
// What content without resources of its own draws through the page's: a
// form XObject, a Type3 glyph, a tiling pattern, a soft mask's group or an
// annotation's appearance that has no /Resources paints with the page's
// (as files before PDF 1.2 do, and as readers draw such appearances). An
// image or form the page drew under a rectangle stays in the page's
// resources while such content, drawn elsewhere, still names it; and what
// a form drawn under a rectangle named that way goes with it.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "pdf/redact/lookup.hpp"

namespace folivant::pdf::redact {

// The XObject names that content drawn with the page's resources
// (`resources`, null: none) names through them: the content of every form
// in `drawn` (names the page still draws) without resources of its own,
// of every Type3 font, tiling pattern and soft mask among the page's
// resources without them, and of the appearances without them of
// `annotations` (the page's annotations that stay); then, as found, of the
// forms those draw in turn. None when such content cannot be decoded: what
// it names is not known, and every name stays.
std::optional<std::set<std::string>> borrowed_names(const Objects& objects, const cos::object::Dict* resources,
                                                    const std::set<std::string>& drawn,
                                                    const std::vector<const cos::object::Dict*>& annotations);

// The XObject names that the forms in `forms` without resources of their
// own name through the page's, and the forms those draw in turn. Content
// that cannot be decoded names nothing.
std::set<std::string> names_through(const Objects& objects, const cos::object::Dict* resources,
                                    const std::set<std::string>& forms);

}  // namespace folivant::pdf::redact
