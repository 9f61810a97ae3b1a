#pragma once
// What only a redaction's box drew does not travel: an image or form a
// redaction stopped drawing (EditableDoc::undrawn) that nothing left in
// the document draws loses every name it has in a resources dictionary,
// also in one that other pages share or inherit, so that nothing reaches
// it and the save leaves it out. Drawing is read from the content of the
// pages, the forms they draw, the appearances of their annotations, and
// the Type3 glyphs, tiling patterns and soft masks of the resources these
// draw with (their own, or for content without any, those of what draws
// it). Whatever is still drawn keeps all its names, and so does everything
// that content which cannot be decoded may draw.

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/finalized.hpp"

namespace folivant::pdf::edit {

void leave_out_undrawn(const EditableDoc& doc, Finalized& objects);

}  // namespace folivant::pdf::edit
