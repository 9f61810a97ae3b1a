#include "pdf/shared_dictionary.hpp"

#include <algorithm>
#include <vector>

namespace folivant::pdf {

using cos::object::Dict;
using cos::object::Object;

namespace {

// Whether `object` refers to `num` anywhere, the entry `skip` of its top
// dictionary aside.
bool refers_to(const Object& object, std::uint32_t num, std::string_view skip, std::vector<const Object*>& pending) {
    pending.clear();
    if (const Dict* top = object.dict_like()) {
        for (const auto& entry : *top) {
            if (skip.empty() || entry.key.text != skip) pending.push_back(&entry.value);
        }
    } else {
        pending.push_back(&object);
    }
    while (!pending.empty()) {
        const Object* current = pending.back();
        pending.pop_back();
        if (const auto ref = current->as_reference()) {
            if (ref->num == num) return true;
        } else if (const auto* array = current->as_array()) {
            for (const auto& element : *array) pending.push_back(&element);
        } else if (const Dict* dict = current->dict_like()) {
            for (const auto& entry : *dict) pending.push_back(&entry.value);
        }
    }
    return false;
}

}  // namespace

bool plays_other_part(const std::map<std::uint32_t, Object>& objects, std::uint32_t num,
                      std::span<const std::uint32_t> parts, std::optional<OwningEntry> owner) {
    if (std::find(parts.begin(), parts.end(), num) != parts.end()) return true;
    std::vector<const Object*> pending;
    for (const auto& [other, object] : objects) {
        if (other == num) continue;
        const std::string_view skip = owner && owner->object == other ? owner->key : std::string_view{};
        if (refers_to(object, num, skip, pending)) return true;
    }
    return false;
}

Dict form_entries(const Dict& shared) {
    static constexpr std::string_view form_keys[] = {"Fields", "NeedAppearances", "SigFlags", "CO",
                                                     "DR",     "DA",              "Q",        "XFA"};
    Dict out;
    for (const auto& entry : shared) {
        if (std::find(std::begin(form_keys), std::end(form_keys), entry.key.text) != std::end(form_keys)) {
            out.set(entry.key, entry.value);
        }
    }
    return out;
}

}  // namespace folivant::pdf
