#pragma once
// What a redacted document lets go of: objects nothing reaches any more
// (images, annotations and old content a redaction took off its page) and
// the annotations and fields it took away, whatever still names them. A
// redaction only marks the document; the walk over every object waits for
// the next operation that reads the whole document anyway, so that
// redacting a page costs what the page costs.

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/finalized.hpp"

namespace folivant::pdf::edit {

// Leaves out of the finalised objects every object that the catalog, the
// page tree's root, the pages, the information dictionary, the metadata
// and the Helvetica font of the stamps do not reach, and every withdrawn
// one that is not a page, the catalog or the tree's root: the withdrawn
// annotations and fields, a field the form's tree is left without kids for
// and an object reference (/OBJR) to any of them. The lists that name them
// (/Annots, /Kids, /Fields, /CO, /K) are written without them.
void leave_out_unreached(const EditableDoc& doc, Finalized& objects);

}  // namespace folivant::pdf::edit
