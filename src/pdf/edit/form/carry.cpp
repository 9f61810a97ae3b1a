// Forms that travel with copied pages (extraction and merging).

#include "pdf/edit/form/carry.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/edit/text_string.hpp"
#include "pdf/shared_dictionary.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;

// How many fields a widget's /Parent chain may climb.
constexpr std::size_t max_chain = 64;

const Dict* dict_in(const Finalized& objects, std::uint32_t num) {
    const Object* object = objects.get(num);
    return object != nullptr ? object->dict_like() : nullptr;
}

// The number of the object a reference stands for, an object that is
// itself a reference followed on as readers follow it; none for a value
// that is no reference, one to nothing or a chain past the readers' bound.
// `passed` gets the numbers of the objects that are references on the way.
std::optional<std::uint32_t> number_in(const Finalized& objects, const Object& value,
                                       std::vector<std::uint32_t>* passed = nullptr) {
    auto ref = value.as_reference();
    for (std::size_t hop = 0; ref && hop < parser::reader::max_hops; ++hop) {
        const Object* object = objects.get(ref->num);
        if (object == nullptr) return std::nullopt;
        const auto next = object->as_reference();
        if (!next) return ref->num;
        if (passed != nullptr) passed->push_back(ref->num);
        ref = next;
    }
    return std::nullopt;
}

// The value, or the object it stands for; null when that is none.
const Object* resolved_in(const Finalized& objects, const Object& value) {
    if (!value.as_reference()) return &value;
    const auto num = number_in(objects, value);
    return num ? objects.get(*num) : nullptr;
}

const Array* array_in(const Finalized& objects, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    const Object* value = entry != nullptr ? resolved_in(objects, *entry) : nullptr;
    return value != nullptr ? value->as_array() : nullptr;
}

std::vector<std::uint32_t> numbers_in(const Finalized& objects, const Array& array) {
    std::vector<std::uint32_t> numbers;
    for (const Object& item : array) {
        if (const auto num = number_in(objects, item)) numbers.push_back(*num);
    }
    return numbers;
}

const Dict* form_in(const Finalized& objects, std::uint32_t root) {
    const Dict* catalog = dict_in(objects, root);
    const Object* form = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    const Object* value = form != nullptr ? resolved_in(objects, *form) : nullptr;
    return value != nullptr ? value->dict_like() : nullptr;
}

// The form's top-level fields, in order.
std::vector<std::uint32_t> roots_in(const Finalized& objects, const Dict& form) {
    const Array* fields = array_in(objects, form, "Fields");
    return fields != nullptr ? numbers_in(objects, *fields) : std::vector<std::uint32_t>{};
}

bool is_widget(const Object& object) {
    const Dict* dict = object.dict_like();
    const Object* subtype = dict != nullptr ? dict->get("Subtype") : nullptr;
    return subtype != nullptr && subtype->is_name("Widget");
}

// Which field lists each object in its /Kids, from the form's /Fields
// down; the first one when several do.
std::map<std::uint32_t, std::uint32_t> kids_of_form(const Finalized& objects, const Dict& form) {
    std::map<std::uint32_t, std::uint32_t> parents;
    std::vector<std::uint32_t> stack = roots_in(objects, form);
    std::set<std::uint32_t> visited;
    while (!stack.empty()) {
        const std::uint32_t num = stack.back();
        stack.pop_back();
        if (!visited.insert(num).second) continue;
        const Dict* dict = dict_in(objects, num);
        const Array* array = dict != nullptr ? array_in(objects, *dict, "Kids") : nullptr;
        if (array == nullptr) continue;
        for (const std::uint32_t kid : numbers_in(objects, *array)) {
            parents.emplace(kid, num);
            stack.push_back(kid);
        }
    }
    return parents;
}

// A widget's or field's parent field: its /Parent (through the references
// it passes, which `passed` gets), or else the field whose /Kids lists it
// (writers do leave /Parent out); a plain dictionary without /Type or
// /Subtype, so never a page, a page-tree node or an annotation.
std::optional<std::uint32_t> parent_field(const Finalized& objects, std::uint32_t num, const Dict& dict,
                                          const std::map<std::uint32_t, std::uint32_t>& listed_by,
                                          std::vector<std::uint32_t>& passed) {
    const Object* parent = dict.get("Parent");
    std::optional<std::uint32_t> at;
    if (parent != nullptr && parent->as_reference()) {
        at = number_in(objects, *parent, &passed);
    } else if (const auto it = listed_by.find(num); it != listed_by.end()) {
        at = it->second;
    }
    if (!at) return std::nullopt;
    const Object* object = objects.get(*at);
    const Dict* field = object != nullptr ? object->as_dict() : nullptr;
    if (field == nullptr || field->contains_key("Type") || field->contains_key("Subtype")) return std::nullopt;
    return at;
}

bool names_a_field(const Dict& dict) { return dict.contains_key("T") || dict.contains_key("FT"); }

// The copy's form dictionary in the receiving document, for change.
Dict* form_for_update(EditableDoc& doc) {
    const auto catalog = doc.objects.find(doc.root);
    Dict* dict = catalog != doc.objects.end() ? catalog->second.dict_like() : nullptr;
    Object* form = dict != nullptr ? dict->get_mut("AcroForm") : nullptr;
    if (form == nullptr) return nullptr;
    if (const auto ref = form->as_reference()) {
        const auto it = doc.objects.find(ref->num);
        return it != doc.objects.end() ? it->second.dict_like() : nullptr;
    }
    return form->as_dict();
}

// A form dictionary that is also something else (the information
// dictionary, the catalog, a page) gets one of its own before fields join
// it, so that the change stays the form's.
void own_form(EditableDoc& doc) {
    const Dict* catalog = dict_at(doc.objects, doc.root);
    const Object* entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    const auto ref = entry != nullptr ? entry->as_reference() : std::nullopt;
    if (!ref || doc.form_owned == ref->num) return;
    if (!doc.plays_other_part(ref->num, EditableDoc::Part::Form)) {
        doc.form_owned = ref->num;
        return;
    }
    const Dict* shared = dict_at(doc.objects, ref->num);
    Dict own = shared != nullptr ? form_entries(*shared) : Dict();
    const std::uint32_t num = doc.take_id();
    doc.objects.insert_or_assign(num, std::move(own));
    set_page_key(doc, doc.root, "AcroForm", Reference{num, 0});
    doc.form_owned = num;
}

// The form's /Fields array, written into it or referred to from it.
Array* listed_fields(EditableDoc& doc, Dict& form) {
    Object* fields = form.get_mut("Fields");
    if (fields == nullptr) return nullptr;
    if (const auto ref = fields->as_reference()) {
        const auto it = doc.objects.find(ref->num);
        return it != doc.objects.end() ? it->second.as_array() : nullptr;
    }
    return fields->as_array();
}

// The dictionary a value is or refers to, for change.
Dict* resolved_for_update(EditableDoc& doc, Object& value) {
    if (Dict* dict = value.as_dict()) return dict;
    const auto ref = value.as_reference();
    if (!ref) return nullptr;
    const auto it = doc.objects.find(ref->num);
    return it != doc.objects.end() ? it->second.dict_like() : nullptr;
}

const Dict* resolved(const EditableDoc& doc, const Object& value) {
    if (const Dict* dict = value.as_dict()) return dict;
    const auto ref = value.as_reference();
    return ref ? dict_at(doc.objects, ref->num) : nullptr;
}

// Adds the resources of `from` that `into` lacks, category by category;
// a name both have keeps the receiving document's resource.
void merge_resources(EditableDoc& doc, Object& into_value, const Object& from_value) {
    const Dict* from = resolved(doc, from_value);
    if (from == nullptr) return;
    const Dict source = *from;  // copied: `into` may be the same object
    Dict* into = resolved_for_update(doc, into_value);
    if (into == nullptr) return;
    for (const auto& [category, entries] : source) {
        Object* existing = into->get_mut(category.text);
        if (existing == nullptr) {
            into->set(category, entries);
            continue;
        }
        const Dict* adding = resolved(doc, entries);
        if (adding == nullptr) continue;
        const Dict names = *adding;
        Dict* target = resolved_for_update(doc, *existing);
        if (target == nullptr) continue;
        for (const auto& [name, value] : names) {
            if (!target->contains_key(name.text)) target->entries.push_back({name, value});
        }
    }
}

std::string partial_name(const Dict& field) {
    const Object* t = field.get("T");
    const auto* text = t != nullptr ? t->as_string() : nullptr;
    return text != nullptr ? decode_text_string(text->bytes) : std::string();
}

// The first NAME_2, NAME_3, ... that no name in `taken` is.
std::string free_name(const std::string& name, const std::set<std::string>& taken) {
    for (std::size_t k = 2;; ++k) {
        std::string candidate = name + "_" + std::to_string(k);
        if (!taken.contains(candidate)) return candidate;
    }
}

// Gives the copied top-level fields names the form does not have yet; the
// same source name gets the same new name, so fields the source joined
// stay joined.
void rename_clashes(EditableDoc& doc, const std::vector<std::uint32_t>& existing,
                    const std::vector<std::uint32_t>& copied) {
    std::set<std::string> held;
    for (const std::uint32_t field : existing) {
        if (const Dict* dict = dict_at(doc.objects, field)) held.insert(partial_name(*dict));
    }
    std::set<std::string> taken = held;
    for (const std::uint32_t field : copied) {
        if (const Dict* dict = dict_at(doc.objects, field)) taken.insert(partial_name(*dict));
    }
    std::map<std::string, std::string> renamed;
    for (const std::uint32_t field : copied) {
        const Dict* dict = dict_at(doc.objects, field);
        if (dict == nullptr || !dict->contains_key("T")) continue;
        const std::string name = partial_name(*dict);
        if (!held.contains(name)) continue;
        auto it = renamed.find(name);
        if (it == renamed.end()) {
            it = renamed.emplace(name, free_name(name, taken)).first;
            taken.insert(it->second);
        }
        set_page_key(doc, field, "T", cos::string::PdfString::text(it->second));
    }
}

// A copied field that would now inherit the receiving form's /DA or /Q
// keeps its source's instead.
void keep_own_default(EditableDoc& doc, const std::vector<std::uint32_t>& copied, std::string_view key,
                      const Object* receiving, const std::optional<Object>& source, const Object& fallback) {
    const Object& wanted = source ? *source : fallback;
    if ((receiving != nullptr ? *receiving : fallback) == wanted) return;
    if (!source && key == "DA") return;  // no source /DA to keep
    for (const std::uint32_t field : copied) {
        const Dict* dict = dict_at(doc.objects, field);
        if (dict != nullptr && !dict->contains_key(key)) set_page_key(doc, field, key, wanted);
    }
}

}  // namespace

PageClosure page_closure(const Finalized& objects, std::uint32_t root, std::span<const std::uint32_t> chosen,
                         const std::set<std::uint32_t>& left) {
    PageClosure out;
    std::vector<std::uint32_t> pending(chosen.begin(), chosen.end());
    std::vector<std::uint32_t> widgets;
    const auto drain = [&] {
        while (!pending.empty()) {
            const std::uint32_t num = pending.back();
            pending.pop_back();
            const Object* object = objects.get(num);
            if (object == nullptr || left.contains(num) || !out.kept.insert(num).second) continue;
            collect_refs_skipping(*object, "Parent", pending);
            if (is_widget(*object)) widgets.push_back(num);
        }
    };
    drain();

    const Dict* form = form_in(objects, root);
    const auto listed_by = form != nullptr && !widgets.empty() ? kids_of_form(objects, *form)
                                                               : std::map<std::uint32_t, std::uint32_t>{};
    std::vector<std::uint32_t> tops;
    std::set<std::uint32_t> climbed;  // fields whose chain was followed
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        std::uint32_t at = widgets[i];
        const Dict* dict = dict_in(objects, at);
        for (std::size_t step = 0; step < max_chain && dict != nullptr; ++step) {
            std::vector<std::uint32_t> passed;
            const auto parent = parent_field(objects, at, *dict, listed_by, passed);
            if (!parent) break;
            // The references on the way travel too, so that the copy's
            // /Parent leads where the source's did.
            out.kept.insert(passed.begin(), passed.end());
            at = *parent;
            dict = dict_in(objects, at);
            if (!climbed.insert(at).second) {
                dict = nullptr;  // the rest of this chain is known
                break;
            }
            if (out.kept.insert(at).second) {
                out.parent_fields.insert(at);
                for (const auto& entry : *dict) {
                    if (entry.key.text != "Parent" && entry.key.text != "Kids") {
                        collect_refs_skipping(entry.value, "Parent", pending);
                    }
                }
                drain();
            }
        }
        if (dict != nullptr && names_a_field(*dict)) tops.push_back(at);
    }

    if (form == nullptr || tops.empty()) return out;
    if (const Object* dr = form->get("DR")) {
        collect_refs_skipping(*dr, "Parent", pending);
        drain();
    }
    // The form's own order first, then the fields it does not list.
    std::set<std::uint32_t> unlisted(tops.begin(), tops.end());
    for (const std::uint32_t field : roots_in(objects, *form)) {
        if (unlisted.erase(field) > 0) out.top_fields.push_back(field);
    }
    for (const std::uint32_t field : tops) {
        if (unlisted.erase(field) > 0) out.top_fields.push_back(field);
    }
    return out;
}

std::vector<std::uint32_t> form_fields_of(const Finalized& objects, std::uint32_t root) {
    const Dict* form = form_in(objects, root);
    return form != nullptr ? roots_in(objects, *form) : std::vector<std::uint32_t>{};
}

std::optional<CarriedForm> carried_form(const Finalized& objects, std::uint32_t root,
                                        std::span<const std::uint32_t> roots, const Renumbering& map) {
    const Dict* form = form_in(objects, root);
    if (form == nullptr) return std::nullopt;
    CarriedForm carried;
    for (const std::uint32_t field : roots) {
        if (const auto it = map.find(field); it != map.end()) carried.roots.push_back(it->second);
    }
    const auto take = [&](std::string_view key) -> std::optional<Object> {
        const Object* value = form->get(key);
        if (value == nullptr) return std::nullopt;
        Object copy = *value;
        remap(copy, map, Unmapped::Null);
        return copy;
    };
    carried.dr = take("DR");
    carried.da = take("DA");
    carried.q = take("Q");
    const Object* need = form->get("NeedAppearances");
    carried.need_appearances = need != nullptr && need->as_bool().value_or(false);
    return carried;
}

void trim_copied_kids(EditableDoc& doc, const std::set<std::uint32_t>& fields) {
    for (const std::uint32_t field : fields) {
        const auto it = doc.objects.find(field);
        Dict* dict = it != doc.objects.end() ? it->second.dict_like() : nullptr;
        Object* kids = dict != nullptr ? dict->get_mut("Kids") : nullptr;
        Array* array = kids != nullptr ? kids->as_array() : nullptr;
        if (array == nullptr) continue;
        std::erase_if(*array, [](const Object& kid) { return kid.is_null(); });
    }
}

void attach_fields(EditableDoc& doc, const CarriedForm& carried) {
    if (carried.roots.empty()) return;
    if (form_for_update(doc) == nullptr) {
        Dict form = Dict().with("Fields", Array{});
        if (carried.dr) form.set(Name("DR"), *carried.dr);
        if (carried.da) form.set(Name("DA"), *carried.da);
        if (carried.q) form.set(Name("Q"), *carried.q);
        if (carried.need_appearances) form.set(Name("NeedAppearances"), true);
        const std::uint32_t num = doc.take_id();
        doc.objects.insert_or_assign(num, std::move(form));
        set_page_key(doc, doc.root, "AcroForm", Reference{num, 0});
        doc.form_owned = num;
    } else {
        own_form(doc);
        // The copied fields change first: the form may sit in the catalog,
        // whose entries a change elsewhere must not move under us.
        const Dict& existing = *form_for_update(doc);
        const auto copy_of = [&](std::string_view key) {
            const Object* value = existing.get(key);
            return value != nullptr ? std::optional<Object>(*value) : std::nullopt;
        };
        const std::optional<Object> da = copy_of("DA");
        const std::optional<Object> q = copy_of("Q");
        const Array* listed = listed_fields(doc, *form_for_update(doc));
        rename_clashes(doc, listed != nullptr ? references_in(doc.objects, *listed) : std::vector<std::uint32_t>{},
                       carried.roots);
        keep_own_default(doc, carried.roots, "DA", da ? &*da : nullptr, carried.da, Object());
        keep_own_default(doc, carried.roots, "Q", q ? &*q : nullptr, carried.q, Object(0));
        Dict* form = form_for_update(doc);
        if (carried.dr) {
            if (Object* dr = form->get_mut("DR")) {
                merge_resources(doc, *dr, *carried.dr);
            } else {
                form->set(Name("DR"), *carried.dr);
            }
        }
        form = form_for_update(doc);
        if (carried.need_appearances) form->set(Name("NeedAppearances"), true);
    }
    Dict* form = form_for_update(doc);
    Array* list = listed_fields(doc, *form);
    if (list == nullptr) {
        form->set(Name("Fields"), Array{});
        list = form->get_mut("Fields")->as_array();
    }
    for (const std::uint32_t field : carried.roots) list->emplace_back(Reference{field, 0});
}

}  // namespace folivant::pdf::edit
