#pragma once
// The object numbers of a document's pages, in page-tree order.

#include <cstdint>
#include <vector>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::sign {

// Walks the tree from the node with that number: a dictionary whose /Type is
// /Pages is a node and its /Kids references are walked; any other
// dictionary is a page. Nodes deeper than 64 levels, nodes already visited
// and objects that are no dictionaries are skipped.
std::vector<std::uint32_t> collect_page_numbers(const parser::reader::PdfReader& reader, std::uint32_t root);

}  // namespace folivant::pdf::sign
