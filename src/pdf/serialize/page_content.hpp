#pragma once
// The content stream of one page of a new document, and, when the document
// is tagged, the marked-content sequences the structure tree gets from it.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "cos/bytes.hpp"
#include "pdf/build_error.hpp"
#include "pdf/drawable.hpp"
#include "pdf/registered_font.hpp"
#include "pdf/tagtree/tree_builder.hpp"
#include "pdf/text/emit.hpp"

namespace folivant::pdf::serialize {

struct PageContent {
    cos::Bytes bytes;
    // In content order; their page reference is left for the caller, who
    // knows it only once the page dictionary is added.
    std::vector<tagtree::Leaf> leaves;
};

// Untagged, the drawables are written as they are. Tagged, graphics become
// artifacts, and text objects and figures marked content numbered from 0
// on this page, each recorded as a leaf. Text is shaped through `shapes`.
// The stream's buffer is made `expected_size` bytes large at first (pages
// of one document tend to be alike), so that most streams are made without
// regrowing and hold no slack.
std::expected<PageContent, BuildError> write_page_content(
    std::span<const Drawable> drawables, std::span<const font::RegisteredFont> fonts,
    const text::Subsets& subsets, std::size_t page_index, bool tagged,
    fonts::shape::ShapeCache& shapes, std::size_t expected_size = 0);

}  // namespace folivant::pdf::serialize
