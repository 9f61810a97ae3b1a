// The page list: a walk of the page tree with a stack of its own, each
// object visited at most once, so that neither deep nor cyclic nor shared
// trees can blow the stack or multiply the work.

#include <unordered_set>

#include "parser/reader/reader.hpp"

namespace folivant::parser::reader {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

class PageWalk {
public:
    explicit PageWalk(const PdfReader& reader) : reader_(reader) {}

    std::vector<Dict> run(const Object& tree) {
        visit(tree);
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.next == top.kids->size()) {
                stack_.pop_back();
                continue;
            }
            visit((*top.kids)[top.next++]);
        }
        return std::move(pages_);
    }

private:
    struct Frame {
        const Array* kids;
        std::size_t next;
    };

    // Follows `node` within the hop limit, marking every number on the way;
    // null when one of them was seen before (or nothing is there).
    const Object* follow(const Object& node) {
        const Object* current = &node;
        for (std::size_t hop = 0; hop < max_hops; ++hop) {
            const auto* ref = std::get_if<cos::object::Reference>(&current->value());
            if (ref == nullptr) return current;
            if (!visited_.insert(ref->num).second) return nullptr;
            current = reader_.get(ref->num);
            if (current == nullptr) return nullptr;
        }
        return current;
    }

    void visit(const Object& node) {
        const Object* resolved = follow(node);
        const Dict* dict = resolved != nullptr ? resolved->dict_like() : nullptr;
        if (dict == nullptr) return;
        const Object* type = dict->get("Type");
        if (type == nullptr || !type->is_name("Pages")) {
            pages_.push_back(*dict);
            return;
        }
        const Object* kids = dict->get("Kids");
        const Object* list = kids != nullptr ? follow(*kids) : nullptr;
        if (const Array* array = list != nullptr ? list->as_array() : nullptr) stack_.push_back({array, 0});
    }

    const PdfReader& reader_;
    std::unordered_set<std::uint32_t> visited_;
    std::vector<Frame> stack_;
    std::vector<Dict> pages_;
};

}  // namespace

std::vector<Dict> PdfReader::pages() const {
    const auto catalog = root();
    if (!catalog) return {};
    const Object* tree = (*catalog)->get("Pages");
    if (tree == nullptr) return {};
    return PageWalk(*this).run(*tree);
}

}  // namespace folivant::parser::reader
