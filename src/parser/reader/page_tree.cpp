// The page-tree walk, with a stack of its own so that deep trees cannot
// blow the C++ stack.

#include "parser/reader/page_tree.hpp"

#include <unordered_set>

#include "parser/reader/reader.hpp"

namespace folivant::parser::reader {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;
using ObjectMap = std::map<std::uint32_t, Object>;

// An object reached from `node` within the hop limit, with the number of
// the last object a reference led to.
struct Reached {
    // Null when a reference on the way names a number with no object in the map.
    const Object* object = nullptr;
    std::optional<std::uint32_t> num;
    std::uint16_t gen = 0;
};

// Follows at most max_hops references from `node`. If `node` is not a reference, `num` stays
// empty. If a number has no object, the result is empty. After the last hop the object may still
// be a reference, and visit then finds no dictionary in it.
Reached follow(const Object& node, const ObjectMap& objects) {
    Reached at{&node, std::nullopt, 0};
    for (std::size_t hop = 0; hop < max_hops; ++hop) {
        const auto* ref = std::get_if<cos::object::Reference>(&at.object->value());
        if (ref == nullptr) return at;
        const auto it = objects.find(ref->num);
        if (it == objects.end()) return {};
        at = {&it->second, ref->num, ref->gen};
    }
    return at;
}

// Walks depth-first with its own stack, one Frame per /Kids array being read. Pages are collected
// in the order the arrays list them.
class Walk {
public:
    explicit Walk(const ObjectMap& objects) : objects_(objects) {}

    std::vector<PageLeaf> run(const Object& tree) {
        visit(tree, std::nullopt);
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            // A frame is popped once each of its kids has been visited.
            if (top.next == top.kids->size()) {
                stack_.pop_back();
                continue;
            }
            // visit may push onto stack_, which can reallocate it and leave `top` dangling. Both
            // arguments are read before the call, and `top` is not touched after it.
            visit((*top.kids)[top.next++], top.node);
        }
        return std::move(pages_);
    }

private:
    struct Frame {
        const Array* kids;
        std::optional<std::uint32_t> node;  // the nearest numbered node: this one or above
        std::size_t next;
    };

    void visit(const Object& node, std::optional<std::uint32_t> parent) {
        const Reached reached = follow(node, objects_);
        // dict_like also gives a stream's dictionary. A kid that is not a dictionary at all is
        // skipped and yields no page.
        const Dict* dict = reached.object != nullptr ? reached.object->dict_like() : nullptr;
        if (dict == nullptr) return;
        const Object* kids = dict->get("Kids");
        // /Kids may itself be a reference, so it is followed before it is checked for an array.
        const Object* list_object = kids != nullptr ? follow(*kids, objects_).object : nullptr;
        const Array* list = list_object != nullptr ? list_object->as_array() : nullptr;
        if (list == nullptr) {
            pages_.push_back({reached.object, reached.num, reached.gen, parent});
            return;
        }
        // Keyed by the array's address, so an array reached a second time, through a cycle or a
        // second parent, adds no frame.
        if (!walked_.insert(list).second) return;
        // A node without a number passes on the number it was given. For example, root 3 0 R with
        // /Kids [<< /Kids [5 0 R] >>] gives page 5 the parent 3.
        stack_.push_back({list, reached.num ? reached.num : parent, 0});
    }

    const ObjectMap& objects_;
    std::unordered_set<const Array*> walked_;
    std::vector<Frame> stack_;
    std::vector<PageLeaf> pages_;
};

// The /Count of the tree's root, when it is an integer.
std::int64_t declared_count(const Object& tree, const ObjectMap& objects) {
    const Object* root = follow(tree, objects).object;
    const Dict* dict = root != nullptr ? root->dict_like() : nullptr;
    const Object* count = dict != nullptr ? dict->get("Count") : nullptr;
    const Object* value = count != nullptr ? follow(*count, objects).object : nullptr;
    return value != nullptr ? value->as_int().value_or(0) : 0;
}

}  // namespace

// The scan is used only when the walk found nothing. It goes through `objects` in ascending number
// order, since it is a std::map, and gives each page generation 0 and no parent.
PageList find_pages(const Object& tree, const ObjectMap& objects) {
    PageList list;
    list.pages = Walk(objects).run(tree);
    if (!list.pages.empty()) return list;
    list.declared = declared_count(tree, objects);
    // A /Count of zero or less returns an empty list with `lost` left false.
    if (list.declared <= 0) return list;
    for (const auto& [num, object] : objects) {
        const Dict* dict = object.dict_like();
        const Object* type = dict != nullptr ? dict->get("Type") : nullptr;
        if (type != nullptr && type->is_name("Page")) list.pages.push_back({&object, num, 0, std::nullopt});
    }
    list.lost = list.pages.empty();
    return list;
}

}  // namespace folivant::parser::reader
