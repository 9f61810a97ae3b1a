// Moving pages between documents: merging another document's pages in and
// extracting chosen pages into a new document. Both take the pages as a
// save would write them, so that inherited attributes and stamp fonts
// travel with the page, and both turn references that would point outside
// what was copied into null rather than let them name an unrelated object.
// Links keep leading somewhere: to named destinations in explicit form
// (the names stay behind), never to a page that stays behind.

#include <set>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/carry.hpp"
#include "pdf/edit/page_targets.hpp"
#include "pdf/edit/remap.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

constexpr const char* numbers_exhausted_text = "object numbers exhausted: the merged document would be too large";

}  // namespace

std::expected<void, BuildError> EditableDoc::merge(const EditableDoc& other) {
    auto finalized = other.finalize();
    if (!finalized) return std::unexpected(std::move(finalized.error()));
    // The other catalog's names stay behind: its links name their pages.
    localize_links(*finalized, other.root, other.pages, {});
    // The copies take new numbers as every new object does; when they run
    // out, the numbers given so far are given back.
    Renumbering map;
    const std::uint32_t next_before = next_id;
    const writer::NewNumbers spare_before = spare_numbers;
    for (const std::uint32_t num : finalized->numbers()) {
        if (num == other.root || num == other.pages_root) continue;
        const auto fresh = try_take_id();
        if (!fresh) {
            next_id = next_before;
            spare_numbers = spare_before;
            return std::unexpected(BuildError{BuildError::Invalid{numbers_exhausted_text}});
        }
        map.emplace_hint(map.end(), num, *fresh);
    }

    // Everything is copied out before anything is written, so that `other`
    // may be this document.
    std::vector<std::pair<std::uint32_t, Object>> copies;
    copies.reserve(map.size());
    for (const auto& [old_num, new_num] : map) {
        Object copy = *finalized->get(old_num);
        remap(copy, map, Unmapped::Null);
        copies.emplace_back(new_num, std::move(copy));
    }
    const auto form = carried_form(*finalized, other.root, form_fields_of(*finalized, other.root), map);
    std::vector<std::uint32_t> added;
    added.reserve(other.pages.size());
    std::vector<std::uint32_t> wrapped;
    for (const std::uint32_t page : other.pages) {
        const auto copy = map.find(page);
        if (copy == map.end()) continue;  // no object to copy
        added.push_back(copy->second);
        if (other.wrapped_pages.contains(page)) wrapped.push_back(copy->second);
    }

    for (auto& [num, object] : copies) objects.insert_or_assign(num, std::move(object));
    pages.insert(pages.end(), added.begin(), added.end());
    wrapped_pages.insert(wrapped.begin(), wrapped.end());
    if (form) attach_fields(*this, *form);
    // Pages that may not be changed make the whole document so.
    save_refused = save_refused || other.save_refused;
    return {};
}

std::expected<EditableDoc, BuildError> EditableDoc::extract_pages(std::span<const std::size_t> indexes) const {
    auto finalized = finalize();
    if (!finalized) return std::unexpected(std::move(finalized.error()));

    std::vector<std::uint32_t> chosen;
    for (const std::size_t index : indexes) {
        if (index < pages.size()) chosen.push_back(pages[index]);
    }
    // Pages left behind: links to them go, and nothing else that leads to
    // them copies them along.
    std::set<std::uint32_t> left(pages.begin(), pages.end());
    for (const std::uint32_t page : chosen) left.erase(page);
    localize_links(*finalized, root, chosen, left);
    const PageClosure closure = page_closure(*finalized, root, chosen, left);

    Renumbering map;
    std::uint32_t next = 3;
    for (const std::uint32_t num : closure.kept) map.emplace_hint(map.end(), num, next++);

    EditableDoc doc;
    for (const auto& [old_num, new_num] : map) {
        Object copy = *finalized->get(old_num);
        remap(copy, map, Unmapped::Null);
        doc.objects.emplace_hint(doc.objects.end(), new_num, std::move(copy));
    }
    doc.objects.emplace(1, Dict().with("Type", Name("Catalog")).with("Pages", Reference{2, 0}));
    doc.objects.emplace(2, Dict().with("Type", Name("Pages")));
    doc.root = 1;
    doc.pages_root = 2;
    doc.next_id = next;
    // Extraction is no way around the owner password.
    doc.save_refused = save_refused;
    std::set<std::uint32_t> placed;
    for (const std::uint32_t page : chosen) {
        const auto it = map.find(page);
        if (it == map.end()) continue;
        std::uint32_t num = it->second;
        // A page chosen again is a page object of its own sharing the
        // first one's content: a tree listing one page twice is damaged.
        if (!placed.insert(num).second) {
            const std::uint32_t again = doc.take_id();
            doc.objects.insert_or_assign(again, doc.objects.at(num));
            num = again;
        }
        doc.pages.push_back(num);
        if (wrapped_pages.contains(page)) doc.wrapped_pages.insert(num);
    }
    std::set<std::uint32_t> parent_fields;
    for (const std::uint32_t field : closure.parent_fields) parent_fields.insert(map.at(field));
    trim_copied_kids(doc, parent_fields);
    if (const auto form = carried_form(*finalized, root, closure.top_fields, map)) attach_fields(doc, *form);
    return doc;
}

}  // namespace folivant::pdf::edit
