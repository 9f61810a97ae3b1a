#include "pdf/redact/button_states.hpp"

#include <string>

#include "pdf/redact/lookup.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;

// As far up a field's ancestors as the form code looks.
constexpr int max_parent_steps = 64;

Dict* dict_at(edit::EditableDoc& doc, std::uint32_t num) {
    const auto it = doc.objects.find(num);
    return it != doc.objects.end() ? it->second.dict_like() : nullptr;
}

std::optional<std::uint32_t> parent_of(const Dict& dict) {
    const Object* parent = dict.get("Parent");
    const auto ref = parent != nullptr ? parent->as_reference() : std::nullopt;
    return ref ? std::optional(ref->num) : std::nullopt;
}

const std::string* name_at(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const auto* name = value != nullptr ? value->as_name() : nullptr;
    return name != nullptr ? &name->text : nullptr;
}

// The states the widget can show other than Off: its normal appearances'
// names and its /AS.
std::set<std::string> on_states(const edit::EditableDoc& doc, const Dict& widget) {
    std::set<std::string> states;
    const Dict* appearances = look_up_dict(doc.objects, widget.get("AP"));
    const Object* normal = appearances != nullptr ? appearances->get("N") : nullptr;
    const Object* found = normal != nullptr ? look_up(doc.objects, *normal) : nullptr;
    if (const Dict* by_state = found != nullptr && found->as_stream() == nullptr ? found->dict_like() : nullptr) {
        for (const auto& entry : *by_state) states.insert(entry.key.text);
    }
    if (const std::string* shown = name_at(widget, "AS")) states.insert(*shown);
    states.erase("Off");
    return states;
}

// The field's own entry of that key, else the nearest ancestor's: the
// dictionary holding it.
Dict* holder_of(edit::EditableDoc& doc, std::uint32_t field, std::string_view key) {
    std::optional<std::uint32_t> at = field;
    for (int step = 0; at && step <= max_parent_steps; ++step) {
        Dict* dict = dict_at(doc, *at);
        if (dict == nullptr) return nullptr;
        if (dict->contains_key(key)) return dict;
        at = parent_of(*dict);
    }
    return nullptr;
}

bool names_one_of(const Dict* dict, std::string_view key, const std::set<std::string>& states) {
    const std::string* name = dict != nullptr ? name_at(*dict, key) : nullptr;
    return name != nullptr && states.contains(*name);
}

}  // namespace

void release_states(edit::EditableDoc& doc, const std::set<std::uint32_t>& removed) {
    for (const std::uint32_t num : removed) {
        const Dict* widget = dict_at(doc, num);
        const Object* subtype = widget != nullptr ? widget->get("Subtype") : nullptr;
        if (subtype == nullptr || !subtype->is_name("Widget")) continue;
        const auto field = parent_of(*widget);
        const std::set<std::string> states = on_states(doc, *widget);
        // A widget that is its own field (it has a name) leaves with its
        // value; its parent only gives it a place in the names, and the
        // check boxes beside it are fields of their own.
        if (!field || widget->contains_key("T") || states.empty()) continue;
        Dict* value = holder_of(doc, *field, "V");
        if (!names_one_of(widget, "AS", states) && !names_one_of(value, "V", states)) continue;
        for (const std::string_view key : {"V", "DV"}) {
            Dict* holder = key == "V" ? value : holder_of(doc, *field, key);
            if (names_one_of(holder, key, states)) holder->set(Name(key), Name("Off"));
        }
        const Dict* parent = dict_at(doc, *field);
        const cos::object::Array* kids = parent != nullptr ? look_up_array(doc.objects, parent->get("Kids")) : nullptr;
        if (kids == nullptr) continue;
        for (const Object& kid : *kids) {
            const auto ref = kid.as_reference();
            // The field itself among its kids would change the array being read.
            const bool other_widget = ref && ref->num != *field && !removed.contains(ref->num);
            Dict* other = other_widget ? dict_at(doc, ref->num) : nullptr;
            if (other != nullptr && !other->contains_key("T") && names_one_of(other, "AS", states)) {
                other->set("AS", Name("Off"));
            }
        }
    }
}

}  // namespace folivant::pdf::redact
