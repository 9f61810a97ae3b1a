/*
 * Removes what points at pages that leave a document: link annotations, outline items, /OpenAction
 * and named destinations, all on a save copy. For localize_links it also turns named link
 * destinations into explicit arrays. Edits holds copy-on-write changes: reads see the stored
 * objects until an object is first changed, and commit() writes the copies back. named_dests
 * collects the destination names once, as pointers into stored objects. target_of, explicit_of and
 * page_of then resolve a value to its explicit array and to the page object that array's first
 * element references.
 */
#include "pdf/edit/page_targets.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/object.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;

// Name trees deeper than this are not followed further.
constexpr std::size_t max_tree_depth = 64;

// Changes to the save copy. An object is copied out the first time it is
// changed and put back by commit(); until then the objects read stay where
// they are, so that what was read before a change can still be used.
class Edits {
public:
    explicit Edits(Finalized& objects) : objects_(objects) {}

    const Object* get(std::uint32_t num) const {
        const auto it = copies_.find(num);
        return it != copies_.end() ? &it->second : objects_.get(num);
    }
    Object* get_mut(std::uint32_t num) {
        if (const auto it = copies_.find(num); it != copies_.end()) return &it->second;
        const Object* found = objects_.get(num);
        // The first mutable access copies the stored object into copies_, and std::map keeps
        // earlier pointers valid as more copies are added. A number missing from the save copy
        // gives null and makes no copy.
        return found != nullptr ? &copies_.emplace(num, *found).first->second : nullptr;
    }
    // The value itself, or the object its reference names.
    const Object* follow(const Object* value) const {
        if (value == nullptr) return nullptr;
        // Only one reference is followed, so a reference to a reference yields the inner
        // reference.
        const auto ref = value->as_reference();
        return ref ? get(ref->num) : value;
    }
    Object* follow_mut(Object* value) {
        if (value == nullptr) return nullptr;
        const auto ref = value->as_reference();
        // A referenced object is copied before it is changed. A direct value is returned as it is,
        // so the caller must pass a value inside an object it already obtained through get_mut.
        return ref ? get_mut(ref->num) : value;
    }
    // The entry `key` of a dictionary that can be changed: the value
    // itself, or the object its reference names.
    Object* entry_mut(Object* holder, std::string_view key) {
        Dict* dict = holder != nullptr ? holder->dict_like() : nullptr;
        return dict != nullptr ? follow_mut(dict->get_mut(key)) : nullptr;
    }
    void commit() {
        // Each copy is moved into the save copy with put. Pointers into copies_ are dangling after
        // this, because the map is cleared.
        for (auto& [num, object] : copies_) objects_.put(num, std::move(object));
        copies_.clear();
    }

private:
    // Held by reference, so an Edits must not outlive the save copy it changes.
    Finalized& objects_;
    std::map<std::uint32_t, Object> copies_;
};

// dict_at and array_at follow at most one reference. They give null when the value or its target
// is missing or of another kind.
const Dict* dict_at(const Edits& edits, const Object* value) {
    const Object* object = edits.follow(value);
    return object != nullptr ? object->dict_like() : nullptr;
}

const Array* array_at(const Edits& edits, const Object* value) {
    const Object* object = edits.follow(value);
    return object != nullptr ? object->as_array() : nullptr;
}

// Named destinations by their bytes, pointing at the stored values: the
// /Dests name tree of the catalog's /Names first, then its /Dests
// dictionary (names of the older form).
using NamedDests = std::map<std::string, const Object*, std::less<>>;

// Calls visit(node dictionary, how it was reached) for every node of a name
// tree, without recursion; a node reached again is skipped.
template <typename Visit>
void walk_name_tree(const Edits& edits, const Object* root, Visit visit) {
    // Each entry carries its depth: the root is 0, and kids of a node at max_tree_depth are not
    // queued, so at most 65 levels are visited.
    std::vector<std::pair<const Object*, std::size_t>> pending{{root, 0}};
    std::set<std::uint32_t> seen;
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (const auto ref = value != nullptr ? value->as_reference() : std::nullopt) {
            // Only nodes reached through a reference can be skipped as repeats or cycles, since a
            // node stored in place has no number to remember.
            if (!seen.insert(ref->num).second) continue;
        }
        const Dict* node = dict_at(edits, value);
        if (node == nullptr) continue;
        // visit gets the value the node was reached by, so a caller can tell a referenced node,
        // with its number, from one stored in place.
        visit(*node, *value);
        const Array* kids = depth < max_tree_depth ? array_at(edits, node->get("Kids")) : nullptr;
        if (kids == nullptr) continue;
        // Kids go on the back of the stack and come off the back, so the tree is walked
        // depth-first.
        for (const Object& kid : *kids) pending.emplace_back(&kid, depth + 1);
    }
}

const Object* dests_tree(const Edits& edits, const Dict& catalog) {
    const Dict* names = dict_at(edits, catalog.get("Names"));
    // The tree root value exactly as stored, a reference or a dictionary in place. drop_named
    // compares this pointer with the value each node was reached by.
    return names != nullptr ? names->get("Dests") : nullptr;
}

NamedDests named_dests(const Edits& edits, const Dict& catalog) {
    NamedDests found;
    walk_name_tree(edits, dests_tree(edits, catalog), [&](const Dict& node, const Object&) {
        const Array* pairs = array_at(edits, node.get("Names"));
        if (pairs == nullptr) return;
        // /Names alternates key and value. A trailing key without a value is ignored, and a pair
        // whose key is not a string is skipped.
        for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
            if (const auto* key = (*pairs)[i].as_string()) found.emplace(key->bytes, &(*pairs)[i + 1]);
        }
    });
    if (const Dict* dests = dict_at(edits, catalog.get("Dests"))) {
        // Older-form names are added after the tree, and emplace never overwrites, so a name
        // present in both keeps the tree's destination.
        for (const auto& entry : *dests) found.emplace(entry.key.text, &entry.value);
    }
    return found;
}

// The explicit destination (an array) a destination value stands for: the
// array itself, or a dictionary's /D, each one reference away at most.
const Array* explicit_of(const Edits& edits, const Object* value) {
    const Object* dest = edits.follow(value);
    // A dictionary destination gives its /D, following one reference. For example, << /D [5 0 R
    // /Fit] >> gives [5 0 R /Fit].
    if (const Dict* dict = dest != nullptr ? dest->dict_like() : nullptr) dest = edits.follow(dict->get("D"));
    return dest != nullptr ? dest->as_array() : nullptr;
}

struct Target {
    const Array* dest = nullptr;  // the explicit destination, when known
    bool named = false;           // reached through a name
};

Target target_of(const Edits& edits, const Object* value, const NamedDests& names) {
    const Object* dest = edits.follow(value);
    if (dest == nullptr) return {};
    std::string_view key;
    if (const auto* name = dest->as_name()) {
        key = name->text;
    } else if (const auto* string = dest->as_string()) {
        key = string->bytes;
    } else {
        // Any value that is not a name or a string is taken as an explicit destination and does
        // not count as named.
        return {explicit_of(edits, dest), false};
    }
    // A name with no entry gives a null dest but still counts as named, so fix_links neither drops
    // nor rewrites that link.
    const auto it = names.find(key);
    return {it != names.end() ? explicit_of(edits, it->second) : nullptr, true};
}

std::optional<std::uint32_t> page_of(const Array* dest) {
    if (dest == nullptr || dest->empty()) return std::nullopt;
    // Only a page given as a reference counts. A first element of another kind, such as an
    // integer, gives no page.
    const auto ref = dest->front().as_reference();
    return ref ? std::optional(ref->num) : std::nullopt;
}

// The /D of a GoTo action.
const Object* goto_dest(const Edits& edits, const Dict& action) {
    const Object* kind = edits.follow(action.get("S"));
    // /S may itself be a reference. /D is returned unresolved, for target_of to follow.
    return kind != nullptr && kind->is_name("GoTo") ? action.get("D") : nullptr;
}

// Where a link or an outline item leads: its /Dest, else its GoTo action.
const Object* destination_value(const Edits& edits, const Dict& item) {
    // A /Dest that is present wins over an action the item also has.
    if (const Object* dest = item.get("Dest")) return dest;
    const Dict* action = dict_at(edits, item.get("A"));
    return action != nullptr ? goto_dest(edits, *action) : nullptr;
}

bool leads_into(const Edits& edits, const Object* value, const NamedDests& names,
                const std::set<std::uint32_t>& gone) {
    // A destination that does not resolve to a page never counts as leading into gone.
    const auto page = page_of(target_of(edits, value, names).dest);
    return page && gone.contains(*page);
}

void drop_named(Edits& edits, std::uint32_t root, const std::set<std::uint32_t>& gone) {
    const Dict* catalog = dict_at(edits, edits.get(root));
    if (catalog == nullptr) return;
    const auto gone_value = [&](const Object& value) {
        // Unlike target_of, this reads stored values as explicit destinations only, so a value
        // that is itself a name never counts as gone.
        const auto page = page_of(explicit_of(edits, &value));
        return page && gone.contains(*page);
    };
    // Tree leaves reached through a reference, and whether the root itself
    // (stored in place) loses pairs; then the changes.
    std::vector<std::uint32_t> leaves;
    bool root_changes = false;
    const Object* tree_root = dests_tree(edits, *catalog);
    walk_name_tree(edits, tree_root, [&](const Dict& node, const Object& reached) {
        const Array* pairs = array_at(edits, node.get("Names"));
        if (pairs == nullptr) return;
        bool changes = false;
        // One pair whose value leads into a gone page is enough to mark the node, so the scan
        // stops at the first one.
        for (std::size_t i = 0; i + 1 < pairs->size() && !changes; i += 2) changes = gone_value((*pairs)[i + 1]);
        if (!changes) return;
        if (const auto ref = reached.as_reference()) leaves.push_back(ref->num);
        else if (&reached == tree_root) root_changes = true;
    });
    std::vector<std::string> dropped_keys;
    if (const Dict* dests = dict_at(edits, catalog->get("Dests"))) {
        for (const auto& entry : *dests) {
            // Keys are copied as strings because they are read from the stored dictionary and
            // removed later from a copy.
            if (gone_value(entry.value)) dropped_keys.push_back(entry.key.text);
        }
    }

    // Rebuilds /Names from the pairs whose value stays, moving them out of the copy. A trailing
    // unpaired element is not kept.
    const auto prune = [&](Object* node) {
        Object* pairs_value = edits.entry_mut(node, "Names");
        Array* pairs = pairs_value != nullptr ? pairs_value->as_array() : nullptr;
        if (pairs == nullptr) return;
        Array kept;
        for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
            if (gone_value((*pairs)[i + 1])) continue;
            kept.push_back(std::move((*pairs)[i]));
            kept.push_back(std::move((*pairs)[i + 1]));
        }
        *pairs = std::move(kept);
    };
    for (const std::uint32_t leaf : leaves) prune(edits.get_mut(leaf));
    // A root stored in place is reached through a copy of the catalog, then its /Names dictionary
    // (copied when referenced), then that dictionary's /Dests entry.
    if (root_changes) prune(edits.entry_mut(edits.entry_mut(edits.get_mut(root), "Names"), "Dests"));
    if (!dropped_keys.empty()) {
        Object* dests = edits.entry_mut(edits.get_mut(root), "Dests");
        Dict* dict = dests != nullptr ? dests->dict_like() : nullptr;
        for (const std::string& key : dropped_keys) {
            // remove is repeated until it reports nothing removed, so every entry under the key
            // goes.
            while (dict != nullptr && dict->remove(key)) {
            }
        }
    }
}

// One outline node: its object number, whether its destination leads into a gone page, and whether
// it is open, which is read from a positive /Count.
struct OutlineItem {
    std::uint32_t num = 0;
    bool gone = false;
    bool open = false;
    std::vector<std::size_t> kids;  // positions in the item list
};

void drop_outline_items(Edits& edits, std::uint32_t root, const NamedDests& names,
                        const std::set<std::uint32_t>& gone) {
    const Dict* catalog = dict_at(edits, edits.get(root));
    const Object* outlines = catalog != nullptr ? catalog->get("Outlines") : nullptr;
    const auto outline_root = outlines != nullptr ? outlines->as_reference() : std::nullopt;
    if (!outline_root) return;

    // Every item once, each after its parent; a sibling chain ends at an
    // item met before, so cycles end.
    std::vector<OutlineItem> items{{outline_root->num, false, true, {}}};
    std::set<std::uint32_t> seen{outline_root->num};
    bool any_gone = false;
    // items grows while it is read. Each child's index is larger than its parent's, which the
    // bottom-up pass below relies on.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Dict* item = dict_at(edits, edits.get(items[i].num));
        const Object* first = item != nullptr ? item->get("First") : nullptr;
        // A chain runs /First, then /Next. It stops at a repeated number or a missing reference;
        // an item that is not a dictionary ends the rest of its chain.
        for (auto ref = first != nullptr ? first->as_reference() : std::nullopt; ref && seen.insert(ref->num).second;) {
            const Dict* kid = dict_at(edits, edits.get(ref->num));
            if (kid == nullptr) break;
            const Object* count = kid->get("Count");
            const auto count_value = count != nullptr ? count->as_int() : std::nullopt;
            const bool kid_gone = leads_into(edits, destination_value(edits, *kid), names, gone);
            any_gone = any_gone || kid_gone;
            // The index this child is about to take in items.
            items[i].kids.push_back(items.size());
            items.push_back({ref->num, kid_gone, count_value && *count_value > 0, {}});
            const Object* next = kid->get("Next");
            ref = next != nullptr ? next->as_reference() : std::nullopt;
        }
    }
    // With nothing gone, the outline is not rewritten at all.
    if (!any_gone) return;

    // Children before parents: an item that goes is replaced by its own
    // remaining children, then the visible descendants are counted again.
    std::vector<std::vector<std::size_t>> kept(items.size());
    std::vector<std::int64_t> visible(items.size(), 0);
    for (std::size_t i = items.size(); i-- > 0;) {
        for (const std::size_t k : items[i].kids) {
            if (items[k].gone) {
                // A gone child is replaced by its own kept children, which were computed already,
                // so they move up one level. For example, root → A(gone) → [B, C] becomes root →
                // [B, C].
                kept[i].insert(kept[i].end(), kept[k].begin(), kept[k].end());
            } else {
                kept[i].push_back(k);
            }
        }
        // Each kept child counts once, plus its own visible count when it is open. For example, an
        // open child with two visible descendants adds 3.
        for (const std::size_t k : kept[i]) visible[i] += 1 + (items[k].open ? visible[k] : 0);
    }

    const auto link = [](Dict& dict, std::string_view key, std::optional<std::uint32_t> num) {
        if (num) {
            dict.set(cos::object::Name(key), Reference{*num, 0});
        } else {
            dict.remove(key);
        }
    };
    // Gone items are not rewritten; they drop out because no remaining item links to them.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].gone) continue;
        Object* object = edits.get_mut(items[i].num);
        Dict* dict = object != nullptr ? object->dict_like() : nullptr;
        if (dict == nullptr) continue;
        const std::vector<std::size_t>& kids = kept[i];
        link(*dict, "First", kids.empty() ? std::nullopt : std::optional(items[kids.front()].num));
        link(*dict, "Last", kids.empty() ? std::nullopt : std::optional(items[kids.back()].num));
        if (kids.empty()) {
            dict->remove("Count");
        } else {
            // The outline root (index 0) always gets a positive count. Other items keep their open
            // or closed state in the sign.
            dict->set("Count", i == 0 || items[i].open ? visible[i] : -visible[i]);
        }
        for (std::size_t j = 0; j < kids.size(); ++j) {
            Object* kid_object = edits.get_mut(items[kids[j]].num);
            Dict* kid = kid_object != nullptr ? kid_object->dict_like() : nullptr;
            if (kid == nullptr) continue;
            // /Parent is reset because a promoted child may now sit under a different item.
            kid->set("Parent", Reference{items[i].num, 0});
            link(*kid, "Prev", j > 0 ? std::optional(items[kids[j - 1]].num) : std::nullopt);
            link(*kid, "Next", j + 1 < kids.size() ? std::optional(items[kids[j + 1]].num) : std::nullopt);
        }
    }
}

void drop_open_action(Edits& edits, std::uint32_t root, const NamedDests& names,
                      const std::set<std::uint32_t>& gone) {
    const Dict* catalog = dict_at(edits, edits.get(root));
    // /OpenAction is either an action dictionary or a destination. Only a GoTo action's /D is
    // examined; other actions give no destination.
    const Object* open = catalog != nullptr ? edits.follow(catalog->get("OpenAction")) : nullptr;
    if (open == nullptr) return;
    const Dict* action = open->dict_like();
    const Object* dest = action != nullptr ? goto_dest(edits, *action) : open;
    if (!leads_into(edits, dest, names, gone)) return;
    // get_mut(root) is not null here, since the catalog was found under that number. The catalog
    // is copied only when the entry is removed.
    if (Dict* changed = edits.get_mut(root)->dict_like()) changed->remove("OpenAction");
}

// Link annotations on the pages: those leading into `gone` leave their
// page's /Annots; with `make_explicit`, a named destination is replaced by
// its array.
void fix_links(Edits& edits, std::span<const std::uint32_t> pages, const NamedDests& names,
               const std::set<std::uint32_t>& gone, bool make_explicit) {
    std::set<std::uint32_t> done;  // pages, and /Annots arrays pages share
    for (const std::uint32_t page : pages) {
        // A page listed twice is skipped, and so is a later page whose /Annots array is shared
        // with one already handled. Page and array numbers share one set.
        if (!done.insert(page).second) continue;
        const Dict* page_dict = dict_at(edits, edits.get(page));
        const Object* annots_value = page_dict != nullptr ? page_dict->get("Annots") : nullptr;
        const auto shared = annots_value != nullptr ? annots_value->as_reference() : std::nullopt;
        if (shared && !done.insert(shared->num).second) continue;
        const Array* annots = array_at(edits, annots_value);
        if (annots == nullptr) continue;

        std::vector<std::size_t> dropped;
        std::vector<std::pair<std::size_t, Array>> made_explicit;
        for (std::size_t i = 0; i < annots->size(); ++i) {
            const Dict* annot = dict_at(edits, &(*annots)[i]);
            const Object* subtype = annot != nullptr ? annot->get("Subtype") : nullptr;
            // Only /Link annotations are considered; other subtypes stay even when they point at a
            // gone page.
            if (subtype == nullptr || !subtype->is_name("Link")) continue;
            const Target target = target_of(edits, destination_value(edits, *annot), names);
            const auto to = page_of(target.dest);
            // A link into a gone page is dropped even when it was reached through a name.
            if (to && gone.contains(*to)) {
                dropped.push_back(i);
            } else if (make_explicit && target.named && target.dest != nullptr) {
                made_explicit.emplace_back(i, *target.dest);
            }
        }
        // With nothing to change, neither the page nor its array is copied.
        if (dropped.empty() && made_explicit.empty()) continue;

        // The indexes were collected from the stored list, and this copy is taken from that same
        // list, so they still match.
        Object* list_object = shared ? edits.get_mut(shared->num) : edits.get_mut(page)->dict_like()->get_mut("Annots");
        Array& list = *list_object->as_array();
        // Destinations are set before anything is erased, since an erase shifts the indexes after
        // it.
        for (auto& [i, dest] : made_explicit) {
            Object* annot = edits.follow_mut(&list[i]);
            Dict* dict = annot != nullptr ? annot->dict_like() : nullptr;
            if (dict == nullptr) continue;
            if (dict->contains_key("Dest")) {
                // The array replaces the entry where destination_value found the name: /Dest when
                // present, else the action's /D.
                dict->set("Dest", std::move(dest));
            } else if (Object* action = edits.entry_mut(annot, "A"); action != nullptr && action->dict_like()) {
                action->dict_like()->set("D", std::move(dest));
            }
        }
        // Erasing from the back keeps the indexes not yet erased valid.
        for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        // An emptied /Annots stored in place is removed from the page. A shared array stays,
        // empty, for the other pages that refer to it.
        if (list.empty() && !shared) edits.get_mut(page)->dict_like()->remove("Annots");
    }
}

}  // namespace

void drop_targets_to(Finalized& objects, std::uint32_t root, std::span<const std::uint32_t> pages,
                     const std::set<std::uint32_t>& gone) {
    // With no gone pages there is nothing to drop, and no copies are made.
    if (gone.empty()) return;
    Edits edits(objects);
    const Dict* catalog = dict_at(edits, edits.get(root));
    if (catalog == nullptr) return;
    // Read before anything changes: the names point into the stored objects.
    const NamedDests names = named_dests(edits, *catalog);
    // make_explicit is off, so named links that stay keep their names.
    fix_links(edits, pages, names, gone, false);
    drop_outline_items(edits, root, names, gone);
    drop_open_action(edits, root, names, gone);
    drop_named(edits, root, gone);
    // All changes reach the save copy together here; until this call the save copy itself is
    // unchanged.
    edits.commit();
}

void localize_links(Finalized& objects, std::uint32_t root, std::span<const std::uint32_t> pages,
                    const std::set<std::uint32_t>& gone) {
    // Unlike drop_targets_to, this also runs with an empty gone: every link whose name resolves
    // gets the explicit array. A missing catalog gives no names, so only explicit links into gone
    // pages are dropped.
    Edits edits(objects);
    const Dict* catalog = dict_at(edits, edits.get(root));
    const NamedDests names = catalog != nullptr ? named_dests(edits, *catalog) : NamedDests{};
    fix_links(edits, pages, names, gone, true);
    edits.commit();
}

}  // namespace folivant::pdf::edit
