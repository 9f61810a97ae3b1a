// Optimisation: the finalised objects with duplicates merged, plain streams
// compressed, what nothing reaches dropped, and the rest renumbered densely.

#include <algorithm>
#include <set>

#include "cos/bytes_less.hpp"
#include "images/flate.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/remap.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::Bytes;
using cos::object::Name;
using cos::object::Object;

// The finalised objects as a map of their own. The document's objects are
// moved, not copied: the map replaces them.
ObjectMap working_map(ObjectMap& objects, const Finalized& finalized) {
    ObjectMap working;
    for (const std::uint32_t num : finalized.numbers()) {
        Object object = finalized.changed(num) ? *finalized.get(num) : std::move(objects.at(num));
        working.emplace_hint(working.end(), num, std::move(object));
    }
    return working;
}

// Maps each object to the lowest-numbered object that serialises the same.
Renumbering duplicates(const ObjectMap& working, const std::set<std::uint32_t>& protected_numbers) {
    std::map<Bytes, std::uint32_t, cos::BytesLess> first;
    Renumbering found;
    for (const auto& [num, object] : working) {
        if (protected_numbers.contains(num)) continue;
        auto [it, added] = first.try_emplace(object.to_bytes(), num);
        if (!added) found.emplace(num, it->second);
    }
    return found;
}

std::set<std::uint32_t> reachable(const ObjectMap& working, std::vector<std::uint32_t> pending) {
    std::set<std::uint32_t> visited;
    while (!pending.empty()) {
        const std::uint32_t num = pending.back();
        pending.pop_back();
        if (!visited.insert(num).second) continue;
        if (const auto it = working.find(num); it != working.end()) collect_refs_skipping(it->second, {}, pending);
    }
    return visited;
}

void compress(cos::object::Stream& stream) {
    const Object* subtype = stream.dict.get("Subtype");
    const Object* type = stream.dict.get("Type");
    if (stream.dict.contains_key("Filter") || stream.data.empty() || (subtype != nullptr && subtype->is_name("Image")) ||
        (type != nullptr && type->is_name("Metadata"))) {
        return;
    }
    Bytes packed = images::flate_encode(stream.data);
    if (packed.size() >= stream.data.size()) return;
    stream.data = std::move(packed);
    stream.dict.set("Filter", Name("FlateDecode"));
}

std::optional<std::uint32_t> renumbered(const Renumbering& map, std::optional<std::uint32_t> num) {
    if (!num) return std::nullopt;
    const auto it = map.find(*num);
    return it != map.end() ? std::optional(it->second) : std::nullopt;
}

}  // namespace

void EditableDoc::optimize() {
    compact = true;
    auto finalized = finalize();
    // Finalisation fails only when a stamp font cannot be subset; the
    // document is then left as it is, and its next save reports that.
    if (!finalized) return;
    ObjectMap working = working_map(objects, *finalized);

    // Numbers the document stores are neither merged away nor merged into.
    std::set<std::uint32_t> kept(pages.begin(), pages.end());
    kept.insert(root);
    kept.insert(pages_root);
    for (const auto stored : {info, metadata, helvetica_font}) {
        if (stored) kept.insert(*stored);
    }
    for (const StampFont& font : stamp_fonts) {
        if (font.obj_num != 0) kept.insert(font.obj_num);
    }

    const Renumbering merged = duplicates(working, kept);
    if (!merged.empty()) {
        for (auto& [num, object] : working) remap(object, merged);
        for (const auto& [num, target] : merged) working.erase(num);
    }

    // Reserved stamp-font numbers count as reached, so that the font
    // embedded there at the next save keeps a number of its own.
    std::vector<std::uint32_t> starts{root};
    if (info) starts.push_back(*info);
    for (const StampFont& font : stamp_fonts) {
        if (font.obj_num != 0) starts.push_back(font.obj_num);
    }
    const std::set<std::uint32_t> visited = reachable(working, std::move(starts));

    for (auto& [num, object] : working) {
        if (auto* stream = object.as_stream()) compress(*stream);
    }

    Renumbering fresh;
    std::uint32_t next = 1;
    for (const std::uint32_t num : visited) fresh.emplace_hint(fresh.end(), num, next++);
    ObjectMap renumbered_objects;
    for (auto& [num, object] : working) {
        const auto it = fresh.find(num);
        if (it == fresh.end()) continue;
        remap(object, fresh);
        renumbered_objects.emplace_hint(renumbered_objects.end(), it->second, std::move(object));
    }
    objects = std::move(renumbered_objects);

    root = renumbered(fresh, root).value_or(root);
    pages_root = renumbered(fresh, pages_root).value_or(pages_root);
    info = renumbered(fresh, info);
    metadata = renumbered(fresh, metadata);
    helvetica_font = renumbered(fresh, helvetica_font);
    for (StampFont& font : stamp_fonts) {
        if (font.obj_num != 0) font.obj_num = renumbered(fresh, font.obj_num).value_or(font.obj_num);
    }
    std::vector<std::uint32_t> moved;
    moved.reserve(pages.size());
    for (const std::uint32_t page : pages) {
        if (const auto now = renumbered(fresh, page)) moved.push_back(*now);
    }
    const auto follow = [&](const std::set<std::uint32_t>& numbers) {
        std::set<std::uint32_t> now;
        for (const std::uint32_t num : numbers) {
            if (const auto found = renumbered(fresh, num)) now.insert(*found);
        }
        return now;
    };
    pages = std::move(moved);
    wrapped_pages = follow(wrapped_pages);
    // A deleted page that something still reaches keeps its mark.
    deleted_pages = follow(deleted_pages);
    // An image a redaction stopped drawing that another page still draws
    // stays a candidate: that page may go later.
    undrawn = follow(undrawn);
    next_id = next;
    // The numbers are dense again: what the search past the limit knew is
    // out of date.
    spare_numbers = writer::NewNumbers{};
    // Finalisation left the withdrawn annotations out.
    withdrawn.clear();
}

}  // namespace folivant::pdf::edit
