// Page edits that change the page list or one page dictionary.

#include <algorithm>

#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

using cos::object::Dict;
using cos::object::Object;

void EditableDoc::delete_page(std::size_t index) {
    if (index >= pages.size()) return;
    // The page's objects stay: optimisation drops what nothing reaches.
    pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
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
    std::int32_t rotation = sum % 360;
    if (rotation < 0) rotation += 360;

    Object& stored = objects[page];
    Dict* dict = stored.dict_like();
    if (dict == nullptr) {
        stored = Object(Dict());
        dict = stored.as_dict();
    }
    dict->set("Rotate", static_cast<std::int64_t>(rotation));
}

void EditableDoc::reorder_pages(std::span<const std::size_t> order) {
    if (order.size() != pages.size()) return;
    std::vector<bool> seen(pages.size(), false);
    for (const std::size_t index : order) {
        if (index >= pages.size() || seen[index]) return;
        seen[index] = true;
    }
    std::vector<std::uint32_t> reordered;
    reordered.reserve(pages.size());
    for (const std::size_t index : order) reordered.push_back(pages[index]);
    pages = std::move(reordered);
}

}  // namespace folivant::pdf::edit
