#pragma once
// The document outline of a new document: the outline root and one item per
// bookmark, linked per level as a doubly linked list with parent, first and
// last links, each item pointing at its page.

#include <cstddef>
#include <optional>
#include <span>

#include "cos/object.hpp"
#include "pdf/outline/bookmark.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::outline {

// What one level of items left behind: its first and last items (none for
// an empty level) and how many items it and the levels below it hold.
struct LevelResult {
    std::optional<cos::object::Reference> first;
    std::optional<cos::object::Reference> last;
    std::size_t count = 0;
};

// Adds the outline root and all items and returns the root. Numbers: the
// root, then every top-level item, then the children of the first top-level
// item, then that list's first item's children, and so on depth first, each
// level's siblings consecutive. A bookmark whose page is not below
// `page_count` gets no destination. Nesting depth costs heap, not stack.
cos::object::Reference build(writer::Document& doc, std::span<const cos::object::Reference> pages,
                             std::size_t page_count, std::span<const Bookmark> bookmarks);

// Adds the items of one level and of every level below it, numbered as
// `build` describes, their /Parent being `parent`. An empty level touches
// nothing.
LevelResult emit_level(writer::Document& doc, cos::object::Reference parent,
                       std::span<const Bookmark> level,
                       std::span<const cos::object::Reference> pages, std::size_t page_count);

}  // namespace folivant::pdf::outline
