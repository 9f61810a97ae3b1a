#include "pdf/edit/field_prune.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

constexpr std::size_t max_field_depth = 32;

// The value, or the object its reference names.
Object* followed(const ObjectEditor& edit, Object* value) {
    if (value == nullptr) return nullptr;
    const auto ref = value->as_reference();
    return ref ? edit(ref->num) : value;
}

// Removes the references to removed objects from a field array; a field
// left without kids goes too. Whether the array changed.
bool prune(const ObjectEditor& edit, Array& fields, const std::set<std::uint32_t>& removed,
           std::set<std::uint32_t>& visited, std::size_t depth) {
    const std::size_t before = fields.size();
    std::erase_if(fields, [&](Object& field) {
        const auto ref = field.as_reference();
        if (ref && removed.contains(ref->num)) return true;
        if (depth >= max_field_depth || (ref && !visited.insert(ref->num).second)) return false;
        Dict* dict = ref ? nullptr : field.dict_like();
        if (ref) {
            Object* target = edit(ref->num);
            dict = target != nullptr ? target->dict_like() : nullptr;
        }
        Object* kids = followed(edit, dict != nullptr ? dict->get_mut("Kids") : nullptr);
        Array* list = kids != nullptr ? kids->as_array() : nullptr;
        return list != nullptr && prune(edit, *list, removed, visited, depth + 1) && list->empty();
    });
    return fields.size() != before;
}

}  // namespace

Array* form_fields(const ObjectEditor& edit, std::uint32_t root) {
    Object* catalog = edit(root);
    Dict* catalog_dict = catalog != nullptr ? catalog->dict_like() : nullptr;
    Object* form = followed(edit, catalog_dict != nullptr ? catalog_dict->get_mut("AcroForm") : nullptr);
    Dict* form_dict = form != nullptr ? form->dict_like() : nullptr;
    Object* fields = followed(edit, form_dict != nullptr ? form_dict->get_mut("Fields") : nullptr);
    return fields != nullptr ? fields->as_array() : nullptr;
}

void prune_fields(const ObjectEditor& edit, std::uint32_t root, const std::set<std::uint32_t>& removed) {
    if (removed.empty()) return;
    std::set<std::uint32_t> visited;
    if (Array* fields = form_fields(edit, root)) prune(edit, *fields, removed, visited, 0);
}

}  // namespace folivant::pdf::edit
