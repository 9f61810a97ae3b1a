#include "pdf/edit/unreached.hpp"

#include <algorithm>
#include <string_view>

#include "pdf/edit/field_prune.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// Keys whose arrays list annotations, fields or structure items, each on
// its own: a withdrawn one leaves them rather than leaving a null behind.
// (Pages' /Annots, fields' /Kids, the form's and actions' /Fields, the
// calculation order, structure elements' /K, a hide action's targets.)
bool lists_members(std::string_view key) {
    return key == "Annots" || key == "Kids" || key == "Fields" || key == "CO" || key == "K" || key == "T";
}

// An object reference (/OBJR) to an object that is withdrawn: it goes with
// it, as it cannot stand without its /Obj.
bool refers_to(const Object& value, const std::vector<bool>& withdrawn) {
    const Dict* dict = value.dict_like();
    const Object* type = dict != nullptr ? dict->get("Type") : nullptr;
    if (type == nullptr || !type->is_name("OBJR")) return false;
    const Object* target = dict->get("Obj");
    const auto ref = target != nullptr ? target->as_reference() : std::nullopt;
    return ref && ref->num < withdrawn.size() && withdrawn[ref->num];
}

bool withdrawn_item(const Object& value, const std::vector<bool>& withdrawn) {
    const auto ref = value.as_reference();
    if (ref) return ref->num < withdrawn.size() && withdrawn[ref->num];
    return refers_to(value, withdrawn);
}

// Takes what is withdrawn out of the lists in `object` (the object itself
// when `listing`): a reference to a withdrawn object and an /OBJR to one
// leave the array, and a /K that is such an /OBJR leaves its dictionary.
// Other references to withdrawn objects are the save's to leave out.
void mend(Object& object, bool listing, const std::vector<bool>& withdrawn) {
    std::vector<std::pair<Object*, bool>> pending{{&object, listing}};
    while (!pending.empty()) {
        const auto [value, list] = pending.back();
        pending.pop_back();
        if (Array* array = value->as_array()) {
            if (list) std::erase_if(*array, [&](const Object& item) { return withdrawn_item(item, withdrawn); });
            for (Object& item : *array) pending.emplace_back(&item, false);
        } else if (Dict* dict = value->dict_like()) {
            std::erase_if(dict->entries,
                          [&](const auto& entry) { return entry.key.text == "K" && refers_to(entry.value, withdrawn); });
            for (auto& entry : *dict) pending.emplace_back(&entry.value, lists_members(entry.key.text));
        }
    }
}

}  // namespace

void leave_out_unreached(const EditableDoc& doc, Finalized& objects) {
    // A redaction takes its widgets out of the fields along their /Parent
    // chains; a tree that lists them elsewhere too is pruned here, on
    // copies made only when there is something to take out. A field left
    // without kids is withdrawn too.
    std::set<std::uint32_t> taken = doc.withdrawn;
    const auto read = [&objects](std::uint32_t num) { return objects.get(num); };
    if (fields_list_any(read, doc.root, doc.withdrawn)) {
        taken.merge(
            prune_fields([&objects](std::uint32_t num) { return objects.edit(num); }, doc.root, doc.withdrawn));
    }

    // The objects by number, looked up once each.
    const std::vector<std::uint32_t> held = objects.numbers();
    std::vector<const Object*> by_number(held.empty() ? 1 : std::size_t{held.back()} + 1);
    for (const std::uint32_t num : held) by_number[num] = objects.get(num);
    const std::size_t count = by_number.size();
    std::vector<bool> reached(count);
    std::vector<bool> withdrawn(count);
    // A damaged file may list a page or the catalog as an annotation: those
    // stay what they are.
    std::vector<std::uint32_t> kept = doc.pages;
    kept.push_back(doc.root);
    kept.push_back(doc.pages_root);
    std::sort(kept.begin(), kept.end());
    const auto keeps = [&kept](std::uint32_t num) { return std::binary_search(kept.begin(), kept.end(), num); };
    for (const std::uint32_t num : taken) {
        if (num < count && !keeps(num)) withdrawn[num] = true;
    }
    // An /OBJR stored on its own goes with what it refers to.
    for (const std::uint32_t num : held) {
        if (refers_to(*by_number[num], withdrawn) && !keeps(num)) withdrawn[num] = true;
    }

    std::vector<std::uint32_t> numbers = kept;
    for (const auto extra : {doc.info, doc.metadata, doc.helvetica_font}) {
        if (extra) numbers.push_back(*extra);
    }
    // What the reached objects hold that lists members (an /Annots array
    // stored on its own), and the reached objects that name a withdrawn
    // one.
    std::vector<bool> listing(count);
    std::vector<std::uint32_t> naming;
    // Iterative: objects nest without limit in hostile files.
    std::vector<const Object*> values;
    while (!numbers.empty()) {
        const std::uint32_t num = numbers.back();
        numbers.pop_back();
        if (num >= count || reached[num] || withdrawn[num] || by_number[num] == nullptr) continue;
        reached[num] = true;
        values.push_back(by_number[num]);
        bool names_withdrawn = false;
        while (!values.empty()) {
            const Object* value = values.back();
            values.pop_back();
            if (const auto ref = value->as_reference()) {
                if (ref->num >= count) continue;
                names_withdrawn = names_withdrawn || withdrawn[ref->num];
                if (!reached[ref->num]) numbers.push_back(ref->num);
            } else if (const Array* array = value->as_array()) {
                for (const Object& item : *array) values.push_back(&item);
            } else if (const Dict* dict = value->dict_like()) {
                for (const auto& entry : *dict) {
                    const auto ref = entry.value.as_reference();
                    if (ref && ref->num < count && lists_members(entry.key.text)) listing[ref->num] = true;
                    values.push_back(&entry.value);
                }
            }
        }
        if (names_withdrawn) naming.push_back(num);
    }
    for (const std::uint32_t num : held) {
        if (!reached[num]) objects.drop(num);
    }
    for (const std::uint32_t num : naming) {
        if (Object* object = objects.edit(num)) mend(*object, listing[num], withdrawn);
    }
}

void EditableDoc::drop_unreached() {
    if (!redacted) return;
    withdrawn.merge(prune_fields(
        [this](std::uint32_t num) {
            const auto it = objects.find(num);
            return it != objects.end() ? &it->second : nullptr;
        },
        root, withdrawn));
    const auto finalized = finalize();
    if (!finalized) return;
    // The document becomes what a save writes: the pages, the tree's root
    // and the catalog, so that the old intermediate nodes, which
    // finalisation leaves out, are no page's parent any more; the outline,
    // destinations and links without what led to deleted pages, whose
    // items and pages are let go of now; the lists without what was
    // withdrawn; the stamp fonts as embedded (made again at every save),
    // so that what they replaced can go.
    for (const std::uint32_t num : finalized->numbers()) {
        if (finalized->changed(num)) objects.insert_or_assign(num, *finalized->get(num));
    }
    next_id = std::max(next_id, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                    finalized->highest() + std::uint64_t{1}, max_object_number + std::uint64_t{1})));
    std::erase_if(objects, [&](const auto& item) { return finalized->get(item.first) == nullptr; });
    withdrawn.clear();
    std::erase_if(undrawn, [this](std::uint32_t num) { return !objects.contains(num); });
    // A deleted page let go of has nothing left that leads to it, and its
    // number may be given out again.
    std::erase_if(deleted_pages, [this](std::uint32_t num) { return !objects.contains(num); });
}

}  // namespace folivant::pdf::edit
