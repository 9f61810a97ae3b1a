/*
 * Builds a document's structure tree from the collected leaves: a StructElem per leaf, group
 * elements along each leaf's group path under one Document element, and a parent tree mapping
 * every page's marked-content ids back to elements. References are reserved first and filled
 * later, so elements can point at parents and kids not yet written. A first pass collects table
 * header ids; the main pass places each leaf with its runs and attributes; groups, Document and
 * root are assigned last.
 */
#include "pdf/tagtree/tree_builder.hpp"

#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>

namespace folivant::pdf::tagtree {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Null;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;
using tag::StructTag;

namespace {

// Header ids of table columns, keyed by (table group id, column).
using HeaderIds = std::map<std::pair<std::uint64_t, std::size_t>, std::string>;

// The id of the first table that encloses a leaf, outermost first.
std::optional<std::uint64_t> enclosing_table(const tag::GroupPath& path) {
    // The path runs outermost first, so in nested tables a cell is keyed by the outermost table's
    // id.
    for (const auto& [group_tag, id] : path) {
        if (group_tag == StructTag::Table) return id;
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::size_t>> header_key(const Leaf& leaf) {
    const auto table = enclosing_table(leaf.group_path);
    if (!table || !leaf.column) return std::nullopt;
    return std::make_pair(*table, *leaf.column);
}

// Every TH cell names its column's header id, so a TD cell can point at a
// header that comes later in the content.
HeaderIds collect_header_ids(const std::vector<Leaf>& leaves) {
    HeaderIds ids;
    for (const Leaf& leaf : leaves) {
        if (leaf.tag != StructTag::TH) continue;
        const auto key = header_key(leaf);
        if (!key) continue;
        // Table 7, column 2 gives "th_7_2"; try_emplace keeps the first TH of a column, and later
        // ones get the same id.
        ids.try_emplace(*key, "th_" + std::to_string(key->first) + "_" + std::to_string(key->second));
    }
    return ids;
}

const std::string* header_id(const HeaderIds& ids, const Leaf& leaf) {
    const auto key = header_key(leaf);
    if (!key) return nullptr;
    const auto it = ids.find(*key);
    return it == ids.end() ? nullptr : &it->second;
}

Dict struct_elem(StructTag tag) {
    return Dict().with("Type", Name("StructElem")).with("S", Name(std::string(tag::name(tag))));
}

// Puts `element` at position `mcid` of a page's parent-tree array, padding
// the positions before it with null.
void own_mcid(Array& page_array, std::size_t mcid, Reference element) {
    // An array of size 2 and mcid 5 grows to size 6 with nulls at 2 to 4; an mcid already filled
    // is overwritten.
    if (page_array.size() <= mcid) page_array.resize(mcid + 1, Object(Null{}));
    page_array[mcid] = element;
}

// The group elements, found by their parent and their own (tag, id): two
// paths are equal exactly when their parents' paths are equal and their
// last steps are, so no lookup ever compares whole paths.
class Groups {
public:
    static constexpr std::size_t document = std::numeric_limits<std::size_t>::max();

    struct Group {
        StructTag tag;
        Reference ref;
        Reference parent;
        Array kids;
    };

    explicit Groups(Reference document_ref) : document_ref_(document_ref) {}

    // Walks the path, opening the groups that do not exist yet, and appends
    // `element` to the kids of the innermost one. Returns the element's
    // parent.
    Reference place(writer::Document& doc, const tag::GroupPath& path, Reference element) {
        std::size_t current = document;
        for (const auto& [group_tag, id] : path) {
            // The key holds the parent's index, so the same tag and id under another parent opens
            // another group.
            const Key key{current, static_cast<std::uint8_t>(group_tag), id};
            auto it = index_.find(key);
            if (it == index_.end()) {
                // Only a reference is reserved here; the group's dictionary is written by
                // assign_all once its kids are complete.
                const Reference ref = doc.reserve();
                groups_.push_back(Group{group_tag, ref, ref_of(current), {}});
                // The new group joins its parent's kids at its first appearance, so kid order
                // follows leaf order.
                kids_of(current).emplace_back(ref);
                it = index_.emplace(key, groups_.size() - 1).first;
            }
            current = it->second;
        }
        kids_of(current).emplace_back(element);
        return ref_of(current);
    }

    Array take_document_kids() { return std::move(document_kids_); }

    // Must follow every place call: it moves each group's kids out into the written dictionary.
    void assign_all(writer::Document& doc) {
        for (Group& group : groups_) {
            doc.assign(group.ref, struct_elem(group.tag)
                                      .with("P", group.parent)
                                      .with("K", std::move(group.kids)));
        }
    }

private:
    using Key = std::tuple<std::size_t, std::uint8_t, std::uint64_t>;

    Reference ref_of(std::size_t index) const {
        return index == document ? document_ref_ : groups_[index].ref;
    }
    Array& kids_of(std::size_t index) {
        return index == document ? document_kids_ : groups_[index].kids;
    }

    Reference document_ref_;
    Array document_kids_;
    std::vector<Group> groups_;
    std::map<Key, std::size_t> index_;
};

}  // namespace

Reference TreeBuilder::build(writer::Document& doc, std::size_t page_count) && {
    // Root and Document are reserved before any leaf so that groups and leaves can point at them
    // as parents.
    const Reference root = doc.reserve();
    const Reference document = doc.reserve();
    std::vector<Array> parent_tree(page_count);
    const HeaderIds header_ids = collect_header_ids(leaves);
    Groups groups(document);

    for (Leaf& leaf : leaves) {
        // A leaf whose page is out of range or whose mcid is negative is a caller error, thrown as
        // logic_error.
        if (leaf.page_index >= page_count || leaf.mcid < 0) {
            throw std::logic_error("structure leaf outside the document's pages or ids");
        }
        Array& page_array = parent_tree[leaf.page_index];
        const Reference element = doc.reserve();
        const Reference parent = groups.place(doc, leaf.group_path, element);

        // K is the bare mcid, or, with runs, an array of the leaf's own mcid followed by one child
        // element per run.
        Object kids(static_cast<std::int64_t>(leaf.mcid));
        if (!leaf.runs.empty()) {
            Array k{Object(static_cast<std::int64_t>(leaf.mcid))};
            for (const auto& [run_tag, run_mcid] : leaf.runs) {
                // Each run element takes the leaf as parent and owns its own mcid in the page's
                // parent-tree array.
                const Reference run = doc.add(struct_elem(run_tag)
                                                  .with("Pg", leaf.page)
                                                  .with("K", static_cast<std::int64_t>(run_mcid))
                                                  .with("P", element));
                k.emplace_back(run);
                own_mcid(page_array, run_mcid, run);
            }
            kids = std::move(k);
        }

        Dict dict = struct_elem(leaf.tag)
                        .with("Pg", leaf.page)
                        .with("K", std::move(kids))
                        .with("P", parent);
        if (leaf.alt) dict.set("Alt", PdfString::text(*leaf.alt));
        const std::string* id = header_id(header_ids, leaf);
        // TH gets a Table attribute with column scope and, when keyed, its ID; TD gets Headers
        // only if its table and column have a TH.
        if (leaf.tag == StructTag::TH) {
            dict.set("A", Dict().with("O", Name("Table")).with("Scope", Name("Column")));
            if (id) dict.set("ID", PdfString(*id));
        } else if (leaf.tag == StructTag::TD && id) {
            dict.set("Headers", Array{PdfString(*id)});
        }
        doc.assign(element, std::move(dict));
        own_mcid(page_array, static_cast<std::size_t>(leaf.mcid), element);
    }

    // Groups are written only now, when every leaf has been added to their kids.
    groups.assign_all(doc);
    doc.assign(document, struct_elem(StructTag::Document)
                             .with("P", root)
                             .with("K", groups.take_document_kids()));

    // Each page contributes its index and its array, even when empty, so the number tree has one
    // entry per page.
    Array nums;
    nums.reserve(page_count * 2);
    for (std::size_t i = 0; i < page_count; ++i) {
        nums.emplace_back(static_cast<std::int64_t>(i));
        nums.emplace_back(std::move(parent_tree[i]));
    }
    const Reference parent_tree_ref = doc.add(Dict().with("Nums", std::move(nums)));

    // Keys 0 to page_count - 1 are used, so the next free key is page_count.
    doc.assign(root, Dict()
                         .with("Type", Name("StructTreeRoot"))
                         .with("K", Array{document})
                         .with("ParentTree", parent_tree_ref)
                         .with("ParentTreeNextKey", static_cast<std::int64_t>(page_count)));
    return root;
}

}  // namespace folivant::pdf::tagtree
