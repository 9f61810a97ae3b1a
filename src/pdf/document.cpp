/*
 * Collecting calls: each appends to or replaces a member and checks nothing, so bad ids or sizes
 * surface only at serialisation.
 */
#include "pdf/document.hpp"

namespace folivant::pdf {

// emplace_back may reallocate `pages`, which invalidates any Page reference returned earlier.
Page& Document::add_page() { return pages.emplace_back(default_size); }

Page& Document::add_page_sized(double width, double height) {
    return pages.emplace_back(Size{width, height});
}

ImageId Document::add_image(images::Image image) {
    images.push_back(std::move(image));
    // The id is the new element's index, e.g. 0 for the first image.
    return images.size() - 1;
}

Document& Document::add_bookmark(outline::Bookmark bookmark) {
    bookmarks.push_back(std::move(bookmark));
    return *this;
}

void Document::set_info(Info new_info) { info = std::move(new_info); }

InfoEntries Document::info_entries() const { return pdf::info_entries(info); }

cos::object::Dict Document::build_info() const { return pdf::build_info(info_entries()); }

}  // namespace folivant::pdf
