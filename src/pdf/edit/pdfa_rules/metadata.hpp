#pragma once
// What PDF/A-2 and later ask of the metadata streams other than the
// document's (which conversion writes anew): each is XMP as validators
// read it (see xmp_form.hpp). A page's stream that is not is dropped where
// the document's metadata already says what it says (every text it holds
// is among the document information's, which that metadata is made from);
// any other is refused, naming it. PDF/A-1 validators read no metadata but
// the document's.

#include "pdf/edit/pdfa_rules/plan_walk.hpp"

namespace folivant::pdf::edit::pdfa_rules {

// Once the walk is done: every stream a /Metadata entry names, but the
// catalog's.
void check_metadata(PlanWalk& walk);

}  // namespace folivant::pdf::edit::pdfa_rules
