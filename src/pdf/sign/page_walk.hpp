#pragma once
// The references to a document's pages, in page-tree order.

#include <cstdint>
#include <vector>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::sign {

// The pages the reader finds below the node `root` refers to (the walk of
// parser::reader::find_pages: a dictionary with a /Kids array is a node,
// whatever its /Type), each as the reference that led to it, its
// generation included. Pages written directly into /Kids have no reference
// to give and are left out.
std::vector<cos::object::Reference> collect_pages(const parser::reader::PdfReader& reader,
                                                  cos::object::Reference root);

}  // namespace folivant::pdf::sign
