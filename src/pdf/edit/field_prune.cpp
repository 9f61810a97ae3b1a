#include "pdf/edit/field_prune.hpp"

#include <cstddef>
#include <vector>

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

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

// A field's /Kids array, directly or through one reference.
Array* kids_of(const ObjectEditor& edit, Object& field) {
    Object* target = followed(edit, &field);
    Dict* dict = target != nullptr ? target->dict_like() : nullptr;
    Object* kids = followed(edit, dict != nullptr ? dict->get_mut("Kids") : nullptr);
    return kids != nullptr ? kids->as_array() : nullptr;
}

const Array* kids_of(const ObjectReader& read, const Object& field) {
    const Object* target = followed(read, &field);
    const Dict* dict = target != nullptr ? target->dict_like() : nullptr;
    const Object* kids = followed(read, dict != nullptr ? dict->get("Kids") : nullptr);
    return kids != nullptr ? kids->as_array() : nullptr;
}

// Whether the walk goes into this field: each field object once, so that
// a tree that lists a field twice or in a cycle ends.
bool first_visit(const Object& field, std::set<std::uint32_t>& visited) {
    const auto ref = field.as_reference();
    return !ref || visited.insert(ref->num).second;
}

// Removes the references to removed objects from a field array and from
// every /Kids array below it; a field whose kids were all taken out goes
// too, and its number joins `emptied`. The walk keeps its own stack: a
// hostile tree may nest as deep as the file is long, and every level must
// be searched, or a removed widget's field and its value would survive.
void prune(const ObjectEditor& edit, Array& fields, const std::set<std::uint32_t>& removed,
           std::set<std::uint32_t>& emptied) {
    struct Level {
        Array* list;
        std::size_t at = 0;
        bool changed = false;
    };
    std::set<std::uint32_t> visited;
    std::vector<Level> levels{Level{&fields}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.at >= level.list->size()) {
            const Level done = level;
            levels.pop_back();
            if (levels.empty()) break;
            Level& parent = levels.back();
            // A field whose kids were all taken out goes with them.
            if (done.changed && done.list->empty() && parent.at < parent.list->size()) {
                if (const auto ref = (*parent.list)[parent.at].as_reference()) emptied.insert(ref->num);
                parent.list->erase(parent.list->begin() + static_cast<std::ptrdiff_t>(parent.at));
                parent.changed = true;
            } else {
                ++parent.at;
            }
            continue;
        }
        Object& field = (*level.list)[level.at];
        const auto ref = field.as_reference();
        if (ref && removed.contains(ref->num)) {
            level.list->erase(level.list->begin() + static_cast<std::ptrdiff_t>(level.at));
            level.changed = true;
            continue;
        }
        Array* kids = first_visit(field, visited) ? kids_of(edit, field) : nullptr;
        if (kids != nullptr) {
            levels.push_back(Level{kids});
        } else {
            ++level.at;
        }
    }
}

// The walk of prune, reading only: whether it would take anything out.
bool lists_any(const ObjectReader& read, const Array& fields, const std::set<std::uint32_t>& numbers) {
    std::set<std::uint32_t> visited;
    std::vector<const Object*> pending;
    for (const Object& field : fields) pending.push_back(&field);
    while (!pending.empty()) {
        const Object& field = *pending.back();
        pending.pop_back();
        const auto ref = field.as_reference();
        if (ref && numbers.contains(ref->num)) return true;
        const Array* kids = first_visit(field, visited) ? kids_of(read, field) : nullptr;
        if (kids == nullptr) continue;
        for (const Object& kid : *kids) pending.push_back(&kid);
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

std::set<std::uint32_t> prune_fields(const ObjectEditor& edit, std::uint32_t root,
                                     const std::set<std::uint32_t>& removed) {
    std::set<std::uint32_t> emptied;
    if (removed.empty()) return emptied;
    if (Array* fields = form_fields(edit, root)) prune(edit, *fields, removed, emptied);
    return emptied;
}

bool fields_list_any(const ObjectReader& read, std::uint32_t root, const std::set<std::uint32_t>& numbers) {
    if (numbers.empty()) return false;
    const Object* catalog = read(root);
    const Dict* catalog_dict = catalog != nullptr ? catalog->dict_like() : nullptr;
    const Object* form = followed(read, catalog_dict != nullptr ? catalog_dict->get("AcroForm") : nullptr);
    const Dict* form_dict = form != nullptr ? form->dict_like() : nullptr;
    const Object* fields = followed(read, form_dict != nullptr ? form_dict->get("Fields") : nullptr);
    const Array* top = fields != nullptr ? fields->as_array() : nullptr;
    return top != nullptr && lists_any(read, *top, numbers);
}

}  // namespace folivant::pdf::edit
