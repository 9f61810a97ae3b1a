/*
 * Builds the parent-field tree implied by dotted names in a single pass over the terminals, then
 * writes the parents. Each distinct leading path gets a ParentPath, found through a hash map keyed
 * by its parent's index and its own last segment, so looking a path up never rehashes the whole
 * prefix. During the pass each terminal gets /Parent as soon as its path is known, while the kids
 * collect in their ParentPath. The parent dictionaries are assigned only at the end.
 */
#include "pdf/form/hierarchy.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace folivant::pdf::form {

using cos::object::Array;
using cos::object::Dict;
using cos::object::PdfString;
using cos::object::Reference;

namespace {

// A parent path, found by its own last segment below its parent path, so
// that a long name is never hashed or copied once per level.
struct PathKey {
    std::size_t parent;  // index of the parent path, or TOP
    std::string_view segment;
    bool operator==(const PathKey&) const = default;
};

// The segment's hash is combined with the parent index, so equal segments under different parents
// get different keys.
struct PathKeyHash {
    std::size_t operator()(const PathKey& key) const {
        const std::size_t h = std::hash<std::string_view>{}(key.segment);
        return h ^ (key.parent + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
    }
};

// The segment is a view into the full name of the terminal that first met the path, and stays
// valid for the call; parent is empty for a top-level path.
struct ParentPath {
    std::string_view segment;
    std::optional<std::size_t> parent;
    Reference ref;
    Array kids;
};

// TOP is the largest size_t, which no index into paths can reach.
constexpr std::size_t TOP = static_cast<std::size_t>(-1);

// The terminal was already assigned by write_field, so /Parent is added to its stored dictionary
// in place.
void set_parent(writer::Document& doc, Reference terminal, Reference parent) {
    if (terminal.num >= doc.objects.size() || !doc.objects[terminal.num]) {
        throw std::logic_error("a field's terminal object must be stored before its parent is set");
    }
    Dict* dict = doc.objects[terminal.num]->as_dict();
    if (dict == nullptr) throw std::logic_error("a field's terminal object must be a dictionary");
    dict->set("Parent", parent);
}

}  // namespace

Array build_hierarchy(writer::Document& doc, std::span<const Terminal> terminals) {
    Array fields;
    std::vector<ParentPath> paths;
    std::unordered_map<PathKey, std::size_t, PathKeyHash> index;

    for (const Terminal& terminal : terminals) {
        const std::string_view name = terminal.full_name;
        std::size_t parent = TOP;
        std::size_t start = 0;
        // Every segment but the last names a parent path.
        for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
             start = dot + 1, dot = name.find('.', start)) {
            // For a.b.c, this sees a with parent TOP, then b with a's index as parent; c, after
            // the last dot, is the terminal itself.
            const PathKey key{parent, name.substr(start, dot - start)};
            auto found = index.find(key);
            if (found == index.end()) {
                const Reference ref = doc.reserve();
                (parent == TOP ? fields : paths[parent].kids).emplace_back(ref);
                paths.push_back(ParentPath{key.segment,
                                           parent == TOP ? std::nullopt : std::optional(parent),
                                           ref, {}});
                // The map stores indices rather than pointers because paths grows and may move its
                // elements.
                found = index.emplace(key, paths.size() - 1).first;
            }
            parent = found->second;
        }
        // A name with no dots stays at the top level without /Parent.
        if (parent == TOP) {
            fields.emplace_back(terminal.ref);
        } else {
            paths[parent].kids.emplace_back(terminal.ref);
            set_parent(doc, terminal.ref, paths[parent].ref);
        }
    }

    // The parents are written only after all terminals, because kids keep growing until the last
    // terminal is seen. The kids are moved out here, so paths is spent afterwards.
    for (ParentPath& path : paths) {
        Dict dict = Dict()
                        .with("T", PdfString::text(path.segment))
                        .with("Kids", std::move(path.kids));
        if (path.parent) dict.set("Parent", paths[*path.parent].ref);
        doc.assign(path.ref, std::move(dict));
    }
    return fields;
}

}  // namespace folivant::pdf::form
