// The interactive form's field tree: its roots, full names, lookup by name,
// and what a field's widgets hold (rectangles, appearance states). Every
// entry is read through its references, as readers of the file take it
// (ConTeXt writes /Fields by reference, PDFBox each widget's /AP). Nothing
// here changes the document.

#include <algorithm>
#include <span>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/text_string.hpp"
#include "pdf/fields/value_appearance.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// Real forms nest a few levels; deeper kids are not followed, so that a
// hostile chain cannot make the names of its levels grow without end.
constexpr std::size_t max_field_depth = 256;

// Calls visit(number, full name) for the terminal fields at and below the
// starts, depth-first in /Kids order, each field once (a /Kids cycle ends
// there); stops when visit returns true.
template <typename Visit>
void walk_terminals(const EditableDoc& doc, std::span<const std::uint32_t> starts, const std::string& parent,
                    Visit&& visit) {
    // A field still to visit: its number, the index in names of its parent's full name, and how
    // many /Kids levels lie above it.
    struct Pending {
        std::uint32_t num;
        std::size_t parent;  // index into names
        std::size_t depth;
    };
    // names[0] is the prefix the starts are qualified with. Each field with kids appends its own
    // full name, and its kids refer to it by index, which stays valid as the vector grows.
    std::vector<std::string> names{parent};  // full names of the fields entered
    std::vector<Pending> stack;
    // Starts and kids are pushed in reverse, so the stack pops them in their given order and the
    // walk is depth-first in /Kids order.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) stack.push_back({*it, 0, 0});
    std::set<std::uint32_t> visited;
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        // A field reached again, through a cycle or by being listed twice, is skipped, so visit
        // sees it only at its first position.
        if (!visited.insert(at.num).second) continue;
        // A field without a /T string takes its parent's full name unchanged.
        std::string name = EditableDoc::qualified(doc.objects, names[at.parent], at.num);
        // At max_field_depth the kids are not read, so the field there is treated as terminal and
        // visited.
        const auto kids = at.depth < max_field_depth ? doc.child_fields(at.num) : std::vector<std::uint32_t>{};
        // Kids without /T are widgets that child_fields leaves out, so a field whose kids are all
        // widgets is terminal.
        if (kids.empty()) {
            if (visit(at.num, name)) return;
            continue;
        }
        names.push_back(std::move(name));
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, names.size() - 1, at.depth + 1});
    }
}

}  // namespace

// Looks the object up by resolving a reference to it, the same path an entry's reference takes;
// null when it is not dictionary-like.
const Dict* dict_at(const ObjectMap& objects, std::uint32_t num) {
    return resolver(objects)(Object(cos::object::Reference{num, 0})).dict_like();
}

// The key's value with references followed; null only when the key is absent.
const Object* entry_of(const ObjectMap& objects, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    return entry != nullptr ? &resolver(objects)(*entry) : nullptr;
}

const Dict* dict_entry(const ObjectMap& objects, const Dict& dict, std::string_view key) {
    const Object* entry = entry_of(objects, dict, key);
    return entry != nullptr ? entry->dict_like() : nullptr;
}

const Array* array_entry(const ObjectMap& objects, const Dict& dict, std::string_view key) {
    const Object* entry = entry_of(objects, dict, key);
    return entry != nullptr ? entry->as_array() : nullptr;
}

const Dict* acro_form_of(const EditableDoc& doc) {
    const Dict* catalog = dict_at(doc.objects, doc.root);
    return catalog != nullptr ? dict_entry(doc.objects, *catalog, "AcroForm") : nullptr;
}

// The /Fields array, written directly or by reference, as object numbers; entries that resolve to
// no object number are left out.
std::vector<std::uint32_t> form_roots(const ObjectMap& objects, const Dict& form) {
    const Array* array = array_entry(objects, form, "Fields");
    return array != nullptr ? references_in(objects, *array) : std::vector<std::uint32_t>{};
}

std::vector<std::uint32_t> EditableDoc::acro_field_roots(const ObjectMap& objects, std::uint32_t acro_form) {
    const Dict* form = dict_at(objects, acro_form);
    return form != nullptr ? form_roots(objects, *form) : std::vector<std::uint32_t>{};
}

std::vector<std::uint32_t> references_in(const ObjectMap& objects, const Array& array) {
    std::vector<std::uint32_t> refs;
    for (const Object& item : array) {
        if (const auto num = resolved_number(objects, item)) refs.push_back(*num);
    }
    return refs;
}

// Full names of all terminal fields in tree order; two fields with the same full name both appear.
std::vector<std::string> EditableDoc::field_names() const {
    std::vector<std::string> out;
    const Dict* form = acro_form_of(*this);
    if (form == nullptr) return out;
    const auto roots = form_roots(objects, *form);
    walk_terminals(*this, roots, std::string(), [&](std::uint32_t, const std::string& name) {
        out.push_back(name);
        return false;
    });
    return out;
}

// Appends to out rather than replacing it. `parent` is the full name above field, so the names
// come out fully qualified.
void EditableDoc::walk_fields(const std::string& parent, std::uint32_t field, std::vector<std::string>& out) const {
    const std::uint32_t start[] = {field};
    walk_terminals(*this, start, parent, [&](std::uint32_t, const std::string& name) {
        out.push_back(name);
        return false;
    });
}

// Only kids carrying /T count as fields. Widget kids are left out, which is what lets the walk
// treat a field with only widgets below it as terminal.
std::vector<std::uint32_t> EditableDoc::child_fields(std::uint32_t field) const {
    std::vector<std::uint32_t> kids;
    const Dict* dict = dict_at(objects, field);
    const Array* array = dict != nullptr ? array_entry(objects, *dict, "Kids") : nullptr;
    if (array == nullptr) return kids;
    for (const std::uint32_t kid : references_in(objects, *array)) {
        const Dict* kid_dict = dict_at(objects, kid);
        if (kid_dict != nullptr && kid_dict->contains_key("T")) kids.push_back(kid);
    }
    return kids;
}

std::string EditableDoc::qualified(const ObjectMap& objects, std::string_view parent, std::uint32_t field) {
    const Dict* dict = dict_at(objects, field);
    const Object* t = dict != nullptr ? entry_of(objects, *dict, "T") : nullptr;
    const auto* partial = t != nullptr ? t->as_string() : nullptr;
    if (partial == nullptr) return std::string(parent);
    // A text string: UTF-16 with its byte-order mark, else PDFDocEncoding
    // (UTF-8 as it is, as some writers store it).
    std::string name = decode_text_string(partial->bytes);
    // Names join with a period: parent "a.b" and /T "c" give "a.b.c", while an empty parent gives
    // "c" alone.
    if (parent.empty()) return name;
    return std::string(parent) + "." + name;
}

// The first terminal field in tree order whose full name matches; the walk stops there. A field
// that has child fields is never matched, so its name finds nothing.
std::optional<std::uint32_t> EditableDoc::find_field(std::string_view full_name) const {
    const Dict* form = acro_form_of(*this);
    if (form == nullptr) return std::nullopt;
    const auto roots = form_roots(objects, *form);
    std::optional<std::uint32_t> found;
    walk_terminals(*this, roots, std::string(), [&](std::uint32_t num, const std::string& name) {
        if (name == full_name) found = num;
        return found.has_value();
    });
    return found;
}

// Like find_field, but searches only at and below field, building names on `parent`.
std::optional<std::uint32_t> EditableDoc::resolve_field(const std::string& parent, std::uint32_t field,
                                                        std::string_view full_name) const {
    const std::uint32_t start[] = {field};
    std::optional<std::uint32_t> found;
    walk_terminals(*this, start, parent, [&](std::uint32_t num, const std::string& name) {
        if (name == full_name) found = num;
        return found.has_value();
    });
    return found;
}

// A field with /Rect is its own widget. Otherwise its /Kids are its widgets; a field with neither,
// or a number that is no dictionary, is returned alone.
std::vector<std::uint32_t> EditableDoc::field_widgets(const ObjectMap& objects, std::uint32_t field) {
    const Dict* dict = dict_at(objects, field);
    if (dict == nullptr || dict->contains_key("Rect")) return {field};
    const Array* array = array_entry(objects, *dict, "Kids");
    return array != nullptr ? references_in(objects, *array) : std::vector<std::uint32_t>{field};
}

std::optional<std::array<double, 4>> EditableDoc::widget_rect(const ObjectMap& objects, std::uint32_t widget) {
    const Dict* dict = dict_at(objects, widget);
    return dict != nullptr ? fields::widget_rect(resolver(objects), *dict) : std::nullopt;
}

// The widget's /AP /N when it is a dictionary of states; a single appearance there, or a missing
// /AP or /N, gives null.
const Dict* normal_appearances(const ObjectMap& objects, std::uint32_t widget) {
    const Dict* dict = dict_at(objects, widget);
    const Dict* ap = dict != nullptr ? dict_entry(objects, *dict, "AP") : nullptr;
    const Object* normal = ap != nullptr ? entry_of(objects, *ap, "N") : nullptr;
    return normal != nullptr ? normal->as_dict() : nullptr;
}

std::optional<std::uint32_t> shown_appearance(const ObjectMap& objects, const Dict& widget) {
    const Dict* ap = dict_entry(objects, widget, "AP");
    const Object* normal = ap != nullptr ? ap->get("N") : nullptr;
    if (normal == nullptr) return std::nullopt;
    // /N is the appearance itself, or the appearances of its states.
    const Object* shown = normal;
    // With a dictionary of states, the state is picked by /AS. A missing /AS, or one that is not a
    // name, looks up "Off", and a state with no entry falls back to "Off" as well.
    if (const Dict* states = resolver(objects)(*normal).as_dict()) {
        const Object* as = entry_of(objects, widget, "AS");
        const auto* state = as != nullptr ? as->as_name() : nullptr;
        shown = states->get(state != nullptr ? std::string_view(state->text) : "Off");
        if (shown == nullptr) shown = states->get("Off");
        if (shown == nullptr) return std::nullopt;
    }
    // Only an appearance with an object number that holds a stream is returned.
    const auto num = resolved_number(objects, *shown);
    if (!num || objects.at(*num).as_stream() == nullptr) return std::nullopt;
    return num;
}

// Object numbers of the terminal fields in tree order, each once even when listed twice.
std::vector<std::uint32_t> terminal_fields(const EditableDoc& doc) {
    std::vector<std::uint32_t> out;
    const Dict* form = acro_form_of(doc);
    if (form == nullptr) return out;
    const auto roots = form_roots(doc.objects, *form);
    walk_terminals(doc, roots, std::string(), [&](std::uint32_t num, const std::string&) {
        out.push_back(num);
        return false;
    });
    return out;
}

// Unknown when the number is not dictionary-like; otherwise FieldEntries classifies the field from
// its dictionary.
FieldKind field_kind(const ObjectMap& objects, std::uint32_t field) {
    const Dict* dict = dict_at(objects, field);
    if (dict == nullptr) return FieldKind::Unknown;
    const Resolve resolve = resolver(objects);
    return fields::FieldEntries(resolve, *dict).kind();
}

// Phrases with their article, spliced into messages such as "field 'x' is a check box, which takes
// no text". Unknown leaves the switch for the last phrase.
std::string_view kind_text(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text: return "a text field";
        case FieldKind::Choice: return "a choice field";
        case FieldKind::CheckBox: return "a check box";
        case FieldKind::RadioGroup: return "a radio group";
        case FieldKind::PushButton: return "a push button";
        case FieldKind::Signature: return "a signature field";
        case FieldKind::Unknown: break;
    }
    return "a field of no known type";
}

// The /N state names in the dictionary's order, "Off" included when present; empty when /N is a
// single appearance or absent.
std::vector<std::string> EditableDoc::widget_ap_states(const ObjectMap& objects, std::uint32_t widget) {
    std::vector<std::string> states;
    if (const Dict* normal = normal_appearances(objects, widget)) {
        for (const auto& entry : *normal) states.push_back(entry.key.text);
    }
    return states;
}

}  // namespace folivant::pdf::edit
