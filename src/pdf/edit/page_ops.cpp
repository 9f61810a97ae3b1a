// Page edits that change the page list or one page dictionary.

#include <algorithm>
#include <string>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

using cos::object::Dict;
using cos::object::Object;

// Changes the page list and, for rotation, one page dictionary. `pages` holds page object numbers
// in reading order. delete_page and reorder_pages change only that list, and delete_page also
// records the number in `deleted_pages`, so the page objects stay in the object map. rotate_page
// writes /Rotate onto the page object itself. An index past the end is silently ignored by
// delete_page and rotate_page but reported as an error by reorder_pages.
void EditableDoc::delete_page(std::size_t index) {
    if (index >= pages.size()) return;
    // The page's objects stay: optimisation drops what nothing reaches.
    const std::uint32_t page = pages[index];
    pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
    deleted_pages.insert(page);
}

void EditableDoc::rotate_page(std::size_t index, std::int32_t degrees) {
    if (index >= pages.size()) return;
    const std::uint32_t page = pages[index];
    std::uint32_t current = 0;
    if (const auto rotate = inherited(objects, page, "Rotate")) {
        if (const auto value = rotate->as_int()) current = static_cast<std::uint32_t>(*value);
    }
    // Wrap-around sum, then into 0..359.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(degrees) + current);
    // Example: a stored /Rotate of 90 and degrees -180 give the unsigned sum 2^32-90, which reads
    // back as -90; -90 % 360 is -90, and adding 360 gives 270.
    std::int32_t rotation = sum % 360;
    if (rotation < 0) rotation += 360;

    // The result always goes on the page object itself. An entry that is not dictionary-like is
    // first replaced by an empty dictionary.
    Object& stored = objects[page];
    Dict* dict = stored.dict_like();
    if (dict == nullptr) {
        stored = Object(Dict());
        dict = stored.as_dict();
    }
    dict->set("Rotate", static_cast<std::int64_t>(rotation));
}

std::expected<void, std::string> EditableDoc::reorder_pages(std::span<const std::size_t> order) {
    const auto count = [](std::size_t n, std::string_view one, std::string_view more) {
        return std::to_string(n) + " " + std::string(n == 1 ? one : more);
    };
    // order must be a permutation of the current positions, where order[i] is the old index of the
    // page that ends at position i. For example, {2, 0, 1} moves the third page to the front. Any
    // failed check leaves pages unchanged.
    if (order.size() != pages.size()) {
        return std::unexpected(count(order.size(), "index", "indexes") + " for " +
                               count(pages.size(), "page", "pages"));
    }
    std::vector<bool> seen(pages.size(), false);
    for (const std::size_t index : order) {
        if (index >= pages.size()) {
            return std::unexpected("page " + std::to_string(index) + " out of range (" +
                                   count(pages.size(), "page", "pages") + ")");
        }
        if (seen[index]) return std::unexpected("page " + std::to_string(index) + " listed twice");
        seen[index] = true;
    }
    std::vector<std::uint32_t> reordered;
    reordered.reserve(pages.size());
    for (const std::size_t index : order) reordered.push_back(pages[index]);
    pages = std::move(reordered);
    return {};
}

}  // namespace folivant::pdf::edit
