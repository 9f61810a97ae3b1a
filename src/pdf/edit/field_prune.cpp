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

const Object* followed(const ObjectReader& read, const Object* value) {
    if (value == nullptr) return nullptr;
    const auto ref = value->as_reference();
    return ref ? read(ref->num) : value;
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

// The walk of prune, reading only: whether it would take anything out.
bool lists_any(const ObjectReader& read, const Array& fields, const std::set<std::uint32_t>& numbers,
               std::set<std::uint32_t>& visited, std::size_t depth) {
    for (const Object& field : fields) {
        const auto ref = field.as_reference();
        if (ref && numbers.contains(ref->num)) return true;
        if (depth >= max_field_depth || (ref && !visited.insert(ref->num).second)) continue;
        const Object* target = followed(read, &field);
        const Dict* dict = target != nullptr ? target->dict_like() : nullptr;
        const Object* kids = followed(read, dict != nullptr ? dict->get("Kids") : nullptr);
        const Array* list = kids != nullptr ? kids->as_array() : nullptr;
        if (list != nullptr && lists_any(read, *list, numbers, visited, depth + 1)) return true;
    }
    return false;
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

bool fields_list_any(const ObjectReader& read, std::uint32_t root, const std::set<std::uint32_t>& numbers) {
    if (numbers.empty()) return false;
    const Object* catalog = read(root);
    const Dict* catalog_dict = catalog != nullptr ? catalog->dict_like() : nullptr;
    const Object* form = followed(read, catalog_dict != nullptr ? catalog_dict->get("AcroForm") : nullptr);
    const Dict* form_dict = form != nullptr ? form->dict_like() : nullptr;
    const Object* fields = followed(read, form_dict != nullptr ? form_dict->get("Fields") : nullptr);
    const Array* top = fields != nullptr ? fields->as_array() : nullptr;
    std::set<std::uint32_t> visited;
    return top != nullptr && lists_any(read, *top, numbers, visited, 0);
}

}  // namespace folivant::pdf::edit
