#include "ffi/build/bookmark_tree.hpp"

#include <algorithm>
#include <utility>

namespace folivant::pdf_ffi::build {

std::vector<pdf::outline::Bookmark> nest_bookmarks(std::vector<LeveledBookmark> entries) {
    std::vector<pdf::outline::Bookmark> roots;
    std::vector<LeveledBookmark> open;  // each entry a descendant of the one below it

    // Closes the innermost open bookmark: it goes to its parent, or to the roots.
    auto close_top = [&] {
        pdf::outline::Bookmark finished = std::move(open.back().bookmark);
        open.pop_back();
        if (open.empty()) {
            roots.push_back(std::move(finished));
        } else {
            open.back().bookmark.child(std::move(finished));
        }
    };

    for (LeveledBookmark& entry : entries) {
        entry.level = std::max(entry.level, std::int32_t{0});
        while (!open.empty() && open.back().level >= entry.level) close_top();
        open.push_back(std::move(entry));
    }
    while (!open.empty()) close_top();
    return roots;
}

}  // namespace folivant::pdf_ffi::build
