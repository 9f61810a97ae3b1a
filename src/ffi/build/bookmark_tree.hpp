#pragma once
// Bookmarks a host gives as a flat list with nesting levels, made into trees.

#include <cstdint>
#include <vector>

#include "pdf/outline/bookmark.hpp"

namespace folivant::pdf_ffi::build {

struct LeveledBookmark {
    std::int32_t level = 0;  // only the order of levels matters; negative counts as 0
    pdf::outline::Bookmark bookmark;  // without children
};

// The roots of the outline the list describes, in order. Each entry becomes
// the last child of the nearest earlier entry with a smaller level that is
// still open, or a root when there is none; a jump of several levels nests
// one step. Works with an explicit stack, however deep the nesting.
std::vector<pdf::outline::Bookmark> nest_bookmarks(std::vector<LeveledBookmark> entries);

}  // namespace folivant::pdf_ffi::build
