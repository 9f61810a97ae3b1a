#pragma once
// What a saved file holds: the objects its trailer reaches. An object
// nothing refers to (left over from an edit, carried in by a merge) is no
// part of the document, and a file that held it would hold data its
// document does not show, which PDF/A validators also judge.

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "parser/xref/xref.hpp"
#include "pdf/edit/finalized.hpp"

namespace folivant::pdf::edit {

// The numbers of the objects reached from the given ones (the trailer's
// /Root and /Info) through references, each object read once, without
// recursion. A number that holds no object is not in the set.
parser::xref::NumberSet reached_objects(const Finalized& objects,
                                        std::initializer_list<std::optional<std::uint32_t>> from);

// Leaves out every object that set does not hold.
void leave_out_unreferenced(Finalized& objects, const parser::xref::NumberSet& reached);

}  // namespace folivant::pdf::edit
