#pragma once
// The references to a document's pages, in page-tree order.

#include <cstdint>
#include <vector>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::sign {

// Walks the tree from the node `root` refers to: a dictionary whose /Type
// is /Pages is a node and its /Kids references are walked; any other
// dictionary is a page, collected as the reference that led to it (its
// generation included). Nodes deeper than 64 levels, nodes already visited
// and objects that are no dictionaries are skipped.
std::vector<cos::object::Reference> collect_pages(const parser::reader::PdfReader& reader,
                                                  cos::object::Reference root);

}  // namespace folivant::pdf::sign
