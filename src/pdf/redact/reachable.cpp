// After a redaction the document keeps only what a save can reach: removed
// images, annotations and old content must not travel in the file.

#include <set>
#include <string_view>

#include "pdf/redact/redact.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

constexpr std::string_view inheritable[] = {"MediaBox", "CropBox", "Resources", "Rotate"};

// Pages take their inherited attributes and hang under the root node,
// which lists them all: the old intermediate nodes are then unreachable.
void flatten_tree(edit::EditableDoc& doc) {
    for (const std::uint32_t num : doc.pages) {
        if (num == doc.pages_root || num == doc.root) continue;
        const auto it = doc.objects.find(num);
        if (it == doc.objects.end() || it->second.as_dict() == nullptr) continue;
        Dict page = *it->second.as_dict();
        for (const std::string_view key : inheritable) {
            if (page.contains_key(key)) continue;
            if (auto value = edit::EditableDoc::inherited(doc.objects, num, key)) page.set(Name(key), *value);
        }
        page.set("Parent", Reference{doc.pages_root, 0});
        it->second = std::move(page);
    }
    Array kids;
    for (const std::uint32_t num : doc.pages) kids.emplace_back(Reference{num, 0});
    doc.objects.insert_or_assign(doc.pages_root, Dict()
                                                     .with("Type", Name("Pages"))
                                                     .with("Kids", std::move(kids))
                                                     .with("Count", static_cast<std::int64_t>(doc.pages.size())));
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
