#include "pdf/edit/dict_edits.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;

// Dictionaries up to this size are searched entry by entry.
constexpr std::size_t linear_keys = 32;

// Where each target sits in the copy: the two objects walked side by side
// (dictionary entries matched by key, array elements by position, as the
// copy may have lost or gained some since it was made), each target with
// its place in the walk's order.
std::unordered_map<const Dict*, std::pair<Dict*, std::size_t>> find_targets(
    const Object& original, Object& copy, const std::vector<const DictEdit*>& edits) {
    std::unordered_map<const Dict*, std::pair<Dict*, std::size_t>> found;
    for (const DictEdit* edit : edits) found.emplace(edit->target, std::pair<Dict*, std::size_t>{nullptr, 0});
    std::size_t order = 0;
    std::vector<std::pair<const Object*, Object*>> pending{{&original, &copy}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (const Dict* dict = from->dict_like()) {
            Dict* mirror = to->dict_like();
            if (mirror == nullptr) continue;
            if (const auto it = found.find(dict); it != found.end()) it->second = {mirror, order++};
            // A large dictionary is matched through an index, so that its
            // entries cost in proportion to their number.
            std::unordered_map<std::string_view, Object*> index;
            if (mirror->size() > linear_keys) {
                for (auto& entry : *mirror) index.try_emplace(entry.key.text, &entry.value);
            }
            for (const auto& entry : *dict) {
                Object* value = nullptr;
                if (index.empty()) {
                    value = mirror->get_mut(entry.key.text);
                } else if (const auto at = index.find(entry.key.text); at != index.end()) {
                    value = at->second;
                }
                if (value != nullptr) pending.emplace_back(&entry.value, value);
            }
        } else if (const auto* array = from->as_array()) {
            auto* mirror = to->as_array();
            if (mirror == nullptr) continue;
            for (std::size_t i = 0; i < std::min(array->size(), mirror->size()); ++i) {
                pending.emplace_back(&(*array)[i], &(*mirror)[i]);
            }
        }
    }
    return found;
}

}  // namespace

void apply_edits(EditableDoc& doc, const std::vector<DictEdit>& edits, ObjectMap& changed) {
    std::map<std::uint32_t, std::vector<const DictEdit*>> by_holder;
    for (const DictEdit& edit : edits) by_holder[edit.holder].push_back(&edit);
    for (auto& [holder, list] : by_holder) {
        const auto original = doc.objects.find(holder);
        if (original == doc.objects.end()) continue;
        auto slot = changed.find(holder);
        if (slot == changed.end()) slot = changed.emplace(holder, original->second).first;
        const auto targets = find_targets(original->second, slot->second, list);
        // Inner dictionaries first: changing one moves the entries of no
        // dictionary it holds, whose place was found above. (Later places
        // in the walk are never around earlier ones.)
        std::stable_sort(list.begin(), list.end(), [&](const DictEdit* a, const DictEdit* b) {
            return targets.at(a->target).second > targets.at(b->target).second;
        });
        for (const DictEdit* edit : list) {
            Dict* dict = targets.at(edit->target).first;
            if (dict == nullptr) continue;
            if (edit->new_stream) {
                const std::uint32_t num = doc.take_id();
                changed.insert_or_assign(num, Object(cos::object::Stream{Dict(), *edit->new_stream}));
                dict->set(Name(edit->key), cos::object::Reference{num, 0});
            } else if (edit->value) {
                dict->set(Name(edit->key), *edit->value);
            } else {
                dict->remove(edit->key);
            }
        }
    }
}

}  // namespace folivant::pdf::edit
