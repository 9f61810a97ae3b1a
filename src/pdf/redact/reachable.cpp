// After a redaction the document keeps only what a save can reach: removed
// images, annotations and old content must not travel in the file.

#include <set>

#include "pdf/redact/redact.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// The pages, the page tree's root and the catalog as a save writes them:
// attributes copied down and every page under the one root node, so the
// old intermediate nodes (and what their resources name) fall away. When
// finalisation fails, the save fails too and nothing is written.
void flatten_tree(edit::EditableDoc& doc) {
    const auto finalized = doc.finalize();
    if (!finalized) return;
    std::vector<std::uint32_t> numbers = doc.pages;
    numbers.push_back(doc.pages_root);
    numbers.push_back(doc.root);
    for (const std::uint32_t num : numbers) {
        if (!finalized->changed(num)) continue;
        if (const Object* object = finalized->get(num)) doc.objects.insert_or_assign(num, *object);
    }
}

}  // namespace

void drop_unreachable(edit::EditableDoc& doc) {
    flatten_tree(doc);
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> numbers{doc.root, doc.pages_root};
    numbers.insert(numbers.end(), doc.pages.begin(), doc.pages.end());
    for (const auto extra : {doc.info, doc.metadata, doc.helvetica_font}) {
        if (extra) numbers.push_back(*extra);
    }
    // Iterative: objects nest without limit in hostile files.
    std::vector<const Object*> values;
    while (!numbers.empty()) {
        const std::uint32_t num = numbers.back();
        numbers.pop_back();
        if (!seen.insert(num).second) continue;
        const auto it = doc.objects.find(num);
        if (it == doc.objects.end()) continue;
        values.push_back(&it->second);
        while (!values.empty()) {
            const Object* value = values.back();
            values.pop_back();
            if (const auto ref = value->as_reference()) {
                if (!seen.contains(ref->num)) numbers.push_back(ref->num);
            } else if (const Array* array = value->as_array()) {
                for (const Object& item : *array) values.push_back(&item);
            } else if (const Dict* dict = value->dict_like()) {
                for (const auto& entry : *dict) values.push_back(&entry.value);
            }
        }
    }
    std::erase_if(doc.objects, [&](const auto& item) { return !seen.contains(item.first); });
}

}  // namespace folivant::pdf::redact
