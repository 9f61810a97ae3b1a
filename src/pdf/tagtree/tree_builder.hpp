#pragma once
// The logical structure tree of a tagged new document: the structure
// elements of the marked content recorded while the pages were written, and
// the parent tree that maps each page's marked-content ids back to them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/object.hpp"
#include "pdf/tag/struct_tag.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::tagtree {

// One marked-content sequence on one page.
struct Leaf {
    tag::StructTag tag = tag::StructTag::P;
    std::int32_t mcid = 0;           // marked-content id on its page, never negative
    cos::object::Reference page;     // the page dictionary
    std::size_t page_index = 0;
    tag::GroupPath group_path;       // enclosing groups, outermost first
    std::optional<std::size_t> column;  // table column of a TH or TD cell
    // Sequences nested inside this one that carry a structure type of their
    // own, in content order.
    std::vector<std::pair<tag::StructTag, std::uint32_t>> runs;
    std::optional<std::string> alt;  // alternate text, UTF-8
};

struct TreeBuilder {
    // In content order: page by page, and within a page as written.
    std::vector<Leaf> leaves;

    // Adds the whole tree to the writer and returns the StructTreeRoot. The
    // writer hands out numbers in this order: the StructTreeRoot, the
    // Document element, then per leaf its element, the groups it opens
    // (outermost first) and its run elements; the parent tree comes last.
    // Every page gets an entry in the parent tree, its key being the page
    // index. Leaves must name pages below `page_count` and carry
    // non-negative ids; anything else is a programming error.
    cos::object::Reference build(writer::Document& doc, std::size_t page_count) &&;
};

}  // namespace folivant::pdf::tagtree
