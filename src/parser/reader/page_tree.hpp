#pragma once
// The one walk of the page tree, shared by the reader and the editable
// document's loader, so that both find the same pages in the same order.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "cos/object.hpp"

namespace folivant::parser::reader {

// One page as the walk meets it.
struct PageLeaf {
    const cos::object::Object* object = nullptr;  // a dictionary, or a stream whose dictionary is used
    // The number of the object that holds the page, when a reference led
    // to it; none for a page written directly into /Kids.
    std::optional<std::uint32_t> num;
    std::uint16_t gen = 0;  // the generation that reference gave
    // The nearest node above it that has a number of its own.
    std::optional<std::uint32_t> parent;

    const cos::object::Dict& dict() const { return *object->dict_like(); }
};

struct PageList {
    std::vector<PageLeaf> pages;
    // The tree's root declares a positive /Count, yet neither the tree nor
    // the objects typed /Page yield a single page.
    bool lost = false;
    std::int64_t declared = 0;  // that /Count
};

// The pages below `tree` (the catalog's /Pages value), in order. References
// are followed within the hop limit. A dictionary whose /Kids is an array
// is a node, whatever its /Type; any other dictionary is a page, whatever
// its /Type or without one. Each /Kids array is walked once, wherever it is
// reached from, so cycles end, shared subtrees cost nothing more and the
// walk stays linear; a page listed twice is met twice, as viewers show it.
//
// When the walk meets no page while the root's /Count is positive (a tree
// that only loops, for example), the pages are the dictionaries typed
// /Page among `objects`, by number; `lost` is set when there are none.
PageList find_pages(const cos::object::Object& tree, const std::map<std::uint32_t, cos::object::Object>& objects);

}  // namespace folivant::parser::reader
