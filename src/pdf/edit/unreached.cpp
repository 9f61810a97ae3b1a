#include "pdf/edit/unreached.hpp"

#include <algorithm>

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

}  // namespace

void leave_out_unreached(const EditableDoc& doc, Finalized& objects) {
    // By number; a number above the highest holds no object to reach.
    const std::size_t count = std::size_t{objects.highest()} + 1;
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
        if (num >= count || reached[num] || withdrawn[num]) continue;
        reached[num] = true;
        const Object* object = objects.get(num);
        if (object == nullptr) continue;
        values.push_back(object);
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
    for (const std::uint32_t num : objects.numbers()) {
        if (!reached[num]) objects.drop(num);
    }
}

void EditableDoc::drop_unreached() {
    if (!redacted) return;
    const auto finalized = finalize();
    if (!finalized) return;
    // The pages, the tree's root and the catalog as a save writes them, so
    // that the old intermediate nodes, which finalisation leaves out, are
    // no page's parent any more.
    std::vector<std::uint32_t> rewritten = pages;
    rewritten.push_back(pages_root);
    rewritten.push_back(root);
    for (const std::uint32_t num : rewritten) {
        if (!finalized->changed(num)) continue;
        if (const Object* object = finalized->get(num)) objects.insert_or_assign(num, *object);
    }
    std::erase_if(objects, [&](const auto& item) { return finalized->get(item.first) == nullptr; });
    withdrawn.clear();
}

}  // namespace folivant::pdf::edit
