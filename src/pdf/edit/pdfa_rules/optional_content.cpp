/*
 * Applies PDF/A's optional content rules: on_catalog refuses any /OCProperties at part 1, and
 * mend_configurations, run after the walk, names each configuration distinctly, drops /AS and
 * appends the groups of /OCGs that an /Order leaves out. Changes go into copies held in the plan's
 * mended map, made from the stored object on first use by mended_copy, so several changes to one
 * object build on each other. changeable follows references into such copies, and changed_config
 * finds within the mended catalog the dictionary a configuration stands in. unordered_groups reads
 * an order without recursion and refuses one that contains itself.
 */
#include "pdf/edit/pdfa_rules/optional_content.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;

// Groups that conversion adds to optional content orders, beyond 64 for
// each group and configuration the file lists.
constexpr std::size_t max_order_additions = std::size_t{1} << 20;

}  // namespace

void OptionalContentRules::on_catalog(const Dict& catalog) {
    // Only part 1 forbids the key outright; later parts mend it in mend_configurations.
    if (walk_.part() == 1 && catalog.contains_key("OCProperties")) {
        walk_.refuse("optional content (PDF/A-1 allows none)", "the catalog");
    }
}

// The object as mended so far, copied from the document the first time.
Object* OptionalContentRules::mended_copy(std::uint32_t num) {
    ObjectMap& mended = walk_.plan().mended;
    // An object copied before is returned as it is, so earlier changes to it are kept.
    if (const auto it = mended.find(num); it != mended.end()) return &it->second;
    const auto stored = walk_.doc().objects.find(num);
    // A number the document does not hold gives nullptr.
    if (stored == walk_.doc().objects.end()) return nullptr;
    return &mended.emplace(num, stored->second).first->second;
}

// A value to change in place: itself, or the mended copy of what its chain
// of references leads to.
Object* OptionalContentRules::changeable(Object* value) {
    // A direct value is changed where it sits; callers pass values taken from mended copies, so
    // the change lands in a copy.
    if (value == nullptr || !value->as_reference()) return value;
    const auto end = walk_.chains().end_of(value);
    // A chain that leads to no object gives nullptr.
    return end ? mended_copy(*end) : nullptr;
}

void OptionalContentRules::mend_configurations() {
    const Dict* catalog = walk_.dict_at(walk_.stored(walk_.doc().root));
    const Dict* properties = catalog != nullptr ? walk_.dict_at(catalog->get("OCProperties")) : nullptr;
    // Without a catalog or /OCProperties dictionary there is nothing to mend.
    if (properties == nullptr) return;
    std::vector<std::pair<std::string_view, const Object*>> configs;
    // /D goes first so that index 1 is /D when present; changed_config counts positions the same
    // way.
    if (const Object* d = properties->get("D")) configs.emplace_back("D", d);
    if (const Array* more = walk_.array_at(properties->get("Configs"))) {
        // Every /Configs element is listed, dictionary or not, so index keeps matching its
        // position in the array.
        for (const Object& config : *more) configs.emplace_back("", &config);
    }
    std::set<std::uint32_t> groups;
    if (const Array* all = walk_.array_at(properties->get("OCGs"))) {
        for (const Object& group : *all) {
            // Groups are known by the object number their chain ends at; a group written directly
            // in /OCGs is not counted.
            if (const auto end = walk_.chains().end_of(&group)) groups.insert(*end);
        }
    }
    // With 10 groups and 3 configurations: 1048576 + 64 × 13 = 1049408 groups may be added in all.
    const std::size_t most_added = max_order_additions + 64 * (groups.size() + configs.size());
    std::size_t added = 0;
    std::set<std::string> names;
    std::map<std::string, int> next_suffix;
    std::set<std::uint32_t> mended;
    std::map<const Array*, std::vector<std::uint32_t>> unlisted_by_order;
    std::size_t index = 0;
    for (const auto& [key, value] : configs) {
        ++index;
        const Dict* config = walk_.dict_at(value);
        if (config == nullptr) continue;
        // One configuration listed twice has one name twice, which no
        // renaming mends.
        if (const auto end = walk_.chains().end_of(value); end && !mended.insert(*end).second) {
            walk_.refuse("an optional content configuration listed twice", PlanWalk::object(*end));
            continue;
        }
        const Object* name = walk_.resolved(config->get("Name"));
        // A /Name that is missing or not a string counts as empty.
        const std::string text = name != nullptr && name->as_string() != nullptr ? name->as_string()->bytes : "";
        // An unnamed /D becomes "Default", any other "Configuration N" with N its index; with /D
        // present, the first /Configs entry gets "Configuration 2".
        const std::string base =
            text.empty() ? (key == "D" ? "Default" : "Configuration " + std::to_string(index)) : text;
        std::string wanted = base;
        if (names.contains(wanted)) {
            // next_suffix remembers where the search for a base stopped: if "Print" and "Print
            // (2)" are taken, the next "Print" tries 3 first instead of starting again at 2.
            int& n = next_suffix.try_emplace(base, 2).first->second;
            for (; names.contains(wanted = base + " (" + std::to_string(n) + ")"); ++n) {
            }
        }
        names.insert(wanted);
        const Array* order = walk_.array_at(config->get("Order"));
        // Cached by array pointer, so an order shared by configurations is read once; a missing
        // /Order is cached under nullptr with an empty list.
        auto cached = unlisted_by_order.find(order);
        if (cached == unlisted_by_order.end()) {
            cached = unlisted_by_order.emplace(order, unordered_groups(order, groups)).first;
        }
        const std::vector<std::uint32_t>& unlisted = cached->second;
        // A configuration already rightly named, without /AS and with a complete order, is left
        // untouched.
        if (wanted == text && !config->contains_key("AS") && unlisted.empty()) continue;
        added += unlisted.size();
        // The count runs across all configurations; once past the bound, mending stops for the
        // whole catalog.
        if (added > most_added) {
            walk_.refuse("optional content orders that leave out more groups than conversion adds", "the catalog");
            return;
        }
        Dict* changed = changed_config(key, index);
        // A configuration that cannot be reached in the mended catalog is skipped.
        if (changed == nullptr) continue;
        changed->set("Name", PdfString::text(wanted));
        changed->remove("AS");
        if (!unlisted.empty()) {
            Object* order_copy = changeable(changed->get_mut("Order"));
            if (order_copy != nullptr && order_copy->as_array() != nullptr) {
                // Missing groups are appended at the top level of the order, as references of
                // generation 0, in ascending number.
                for (const std::uint32_t group : unlisted) order_copy->as_array()->emplace_back(Reference{group, 0});
            }
        }
    }
}

// The groups that a configuration's /Order leaves out (none without an
// /Order, which then lists nothing). The order is read depth first without
// recursion: a nested list that is one of its own ancestors makes an order
// validators never finish.
std::vector<std::uint32_t> OptionalContentRules::unordered_groups(const Array* order,
                                                                  const std::set<std::uint32_t>& groups) {
    // With no /Order nothing counts as left out, so no groups are added.
    if (order == nullptr) return {};
    struct Frame {
        const Array* list;
        std::size_t next;
    };
    std::set<std::uint32_t> listed;
    std::vector<Frame> path{{order, 0}};
    std::unordered_set<const Array*> on_path{order};
    // on_path holds the arrays of the current path to catch cycles; seen makes a nested array
    // shared by several lists be read only once.
    std::unordered_set<const Array*> seen{order};
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.list->size()) {
            on_path.erase(frame.list);
            path.pop_back();
            continue;
        }
        const Object* item = &(*frame.list)[frame.next++];
        const auto end = walk_.chains().end_of(item);
        // Every item whose chain ends at an object is recorded by that number, including nested
        // lists; direct items record nothing.
        if (end) listed.insert(*end);
        const Array* nested = walk_.array_at(item);
        if (nested == nullptr) continue;
        if (on_path.contains(nested)) {
            walk_.refuse("an optional content order that contains itself",
                         end ? PlanWalk::object(*end) : "the catalog");
            // The cycle is refused and not entered, so the loop still ends.
            continue;
        }
        if (!seen.insert(nested).second) continue;
        on_path.insert(nested);
        path.push_back({nested, 0});
    }
    std::vector<std::uint32_t> missing;
    // set_difference needs both ranges sorted, which std::set gives; the result comes out in
    // ascending number.
    std::set_difference(groups.begin(), groups.end(), listed.begin(), listed.end(), std::back_inserter(missing));
    return missing;
}

// The configuration to change: /D, or element index - 2 of /Configs (index
// counts /D first when it is there).
Dict* OptionalContentRules::changed_config(std::string_view key, std::size_t index) {
    Object* properties = changeable(mended_copy(walk_.doc().root)->dict_like()->get_mut("OCProperties"));
    Dict* dict = properties != nullptr ? properties->dict_like() : nullptr;
    if (dict == nullptr) return nullptr;
    if (key == "D") {
        Object* d = changeable(dict->get_mut("D"));
        return d != nullptr ? d->dict_like() : nullptr;
    }
    Object* more = changeable(dict->get_mut("Configs"));
    Array* list = more != nullptr ? more->as_array() : nullptr;
    // index counts from 1 with /D first: with /D present, index 3 is element 1 of /Configs;
    // without it, element 2.
    const std::size_t at = index - 1 - (dict->contains_key("D") ? 1 : 0);
    // An index past the end of /Configs gives nullptr.
    if (list == nullptr || at >= list->size()) return nullptr;
    Object* config = changeable(&(*list)[at]);
    return config != nullptr ? config->dict_like() : nullptr;
}

}  // namespace folivant::pdf::edit::pdfa_rules
