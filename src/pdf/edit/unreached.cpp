#include "pdf/edit/unreached.hpp"

#include <algorithm>

#include "pdf/edit/field_prune.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

}  // namespace

void leave_out_unreached(const EditableDoc& doc, Finalized& objects) {
    // A redaction takes its widgets out of the fields along their /Parent
    // chains; a tree that lists them elsewhere too is pruned here, on
    // copies made only when there is something to take out.
    const auto read = [&objects](std::uint32_t num) { return objects.get(num); };
    if (fields_list_any(read, doc.root, doc.withdrawn)) {
        prune_fields([&objects](std::uint32_t num) { return objects.edit(num); }, doc.root, doc.withdrawn);
    }

    // The objects by number, looked up once each.
    const std::vector<std::uint32_t> held = objects.numbers();
    std::vector<const Object*> by_number(held.empty() ? 1 : std::size_t{held.back()} + 1);
    for (const std::uint32_t num : held) by_number[num] = objects.get(num);
    const std::size_t count = by_number.size();
    std::vector<bool> reached(count);
    std::vector<bool> withdrawn(count);
    // A damaged file may list a page or the catalog as an annotation: those
    // stay what they are.
    std::vector<std::uint32_t> kept = doc.pages;
    kept.push_back(doc.root);
    kept.push_back(doc.pages_root);
    std::sort(kept.begin(), kept.end());
    for (const std::uint32_t num : doc.withdrawn) {
        if (num < count && !std::binary_search(kept.begin(), kept.end(), num)) withdrawn[num] = true;
    }

    std::vector<std::uint32_t> numbers = kept;
    for (const auto extra : {doc.info, doc.metadata, doc.helvetica_font}) {
        if (extra) numbers.push_back(*extra);
    }
    // Iterative: objects nest without limit in hostile files.
    std::vector<const Object*> values;
    while (!numbers.empty()) {
        const std::uint32_t num = numbers.back();
        numbers.pop_back();
        if (num >= count || reached[num] || withdrawn[num] || by_number[num] == nullptr) continue;
        reached[num] = true;
        values.push_back(by_number[num]);
        while (!values.empty()) {
            const Object* value = values.back();
            values.pop_back();
            if (const auto ref = value->as_reference()) {
                if (ref->num < count && !reached[ref->num]) numbers.push_back(ref->num);
            } else if (const Array* array = value->as_array()) {
                for (const Object& item : *array) values.push_back(&item);
            } else if (const Dict* dict = value->dict_like()) {
                for (const auto& entry : *dict) values.push_back(&entry.value);
            }
        }
    }
    for (const std::uint32_t num : held) {
        if (!reached[num]) objects.drop(num);
    }
}

void EditableDoc::drop_unreached() {
    if (!redacted) return;
    prune_fields(
        [this](std::uint32_t num) {
            const auto it = objects.find(num);
            return it != objects.end() ? &it->second : nullptr;
        },
        root, withdrawn);
    const auto finalized = finalize();
    if (!finalized) return;
    // The document becomes what a save writes: the pages, the tree's root
    // and the catalog, so that the old intermediate nodes, which
    // finalisation leaves out, are no page's parent any more; the outline,
    // destinations and links without what led to deleted pages, whose
    // items and pages are let go of now; the stamp fonts as embedded (made
    // again at every save), so that what they replaced can go.
    for (const std::uint32_t num : finalized->numbers()) {
        if (finalized->changed(num)) objects.insert_or_assign(num, *finalized->get(num));
    }
    next_id = std::max(next_id, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                    finalized->highest() + std::uint64_t{1}, max_object_number + std::uint64_t{1})));
    std::erase_if(objects, [&](const auto& item) { return finalized->get(item.first) == nullptr; });
    withdrawn.clear();
}

}  // namespace folivant::pdf::edit
