#pragma once
// A check box or radio group whose selected widget a redaction took away
// would still name the state that widget showed: the value would say
// which button was chosen, and its other widgets that show the same state
// would still be on. They read /Off instead.

#include <cstdint>
#include <set>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::redact {

// For each removed widget that was on (its /AS, or the value of its field,
// names one of its states other than Off): the field's /V and /DV (its
// own or the nearest ancestor's) that name such a state, and the /AS of
// the field's remaining widgets that do, become /Off.
void release_states(edit::EditableDoc& doc, const std::set<std::uint32_t>& removed);

}  // namespace folivant::pdf::redact
