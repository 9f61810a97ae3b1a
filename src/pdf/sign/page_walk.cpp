/*
 * Turns the leaves that parser::reader::find_pages reports into references, keeping only those
 * reached through a reference.
 */
#include "pdf/sign/page_walk.hpp"

#include "parser/reader/page_tree.hpp"

namespace folivant::pdf::sign {

std::vector<cos::object::Reference> collect_pages(const parser::reader::PdfReader& reader,
                                                  cos::object::Reference root) {
    const auto found = parser::reader::find_pages(cos::object::Object(root), reader.objects);
    std::vector<cos::object::Reference> pages;
    pages.reserve(found.pages.size());
    for (const auto& leaf : found.pages) {
        // An empty leaf.num marks a page written directly into /Kids.
        if (leaf.num) pages.push_back({*leaf.num, leaf.gen});
    }
    return pages;
}

}  // namespace folivant::pdf::sign
