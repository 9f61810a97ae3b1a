// The page list: a walk of the page tree with a stack of its own, each list
// of kids walked at most once, so that neither deep nor cyclic nor shared
// trees can blow the stack or multiply the work. Pages are not guarded that way: a
// page listed twice is shown twice by every viewer, and counts twice here.

#include <unordered_map>
#include <unordered_set>

#include "parser/reader/reader.hpp"

namespace folivant::parser::reader {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// Roughly what a copy of `dict` costs in bytes: its values and the bytes of
// its strings and streams, references not followed.
std::size_t weight(const Dict& dict) {
    constexpr std::size_t per_value = sizeof(cos::object::DictEntry);
    std::size_t total = sizeof(Dict);
    std::vector<const Object*> pending;
    for (const auto& entry : dict) pending.push_back(&entry.value);
    while (!pending.empty()) {
        const Object* o = pending.back();
        pending.pop_back();
        total += per_value;
        if (const auto* s = o->as_string()) total += s->bytes.size();
        if (const auto* s = o->as_stream()) total += s->data.size();
        if (const auto* a = o->as_array()) {
            for (const Object& e : *a) pending.push_back(&e);
        }
        if (const auto* d = o->dict_like()) {
            for (const auto& e : *d) pending.push_back(&e.value);
        }
    }
    return total;
}

class PageWalk {
public:
    explicit PageWalk(const PdfReader& reader)
        : reader_(reader), repeat_budget_(std::size_t{16} << 20) {
        const std::size_t per_input = 8;
        if (reader.input_size <= (SIZE_MAX - repeat_budget_) / per_input) {
            repeat_budget_ += reader.input_size * per_input;
        } else {
            repeat_budget_ = SIZE_MAX;
        }
    }

    std::vector<const Dict*> run(const Object& tree) {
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

    // `node` followed within the hop limit; null when nothing is there.
    const Object* follow(const Object& node) const {
        const Object* current = &node;
        for (std::size_t hop = 0; hop < max_hops; ++hop) {
            const auto* ref = std::get_if<cos::object::Reference>(&current->value());
            if (ref == nullptr) return current;
            current = reader_.get(ref->num);
            if (current == nullptr) return nullptr;
        }
        return current;
    }

    void visit(const Object& node) {
        const Object* target = follow(node);
        const Dict* dict = target != nullptr ? target->dict_like() : nullptr;
        if (dict == nullptr) return;
        const Object* type = dict->get("Type");
        const Object* kids = dict->get("Kids");
        const Object* kids_target = kids != nullptr ? follow(*kids) : nullptr;
        const Array* list = kids_target != nullptr ? kids_target->as_array() : nullptr;
        if (list == nullptr || (type != nullptr && type->is_name("Page"))) {
            add_page(dict);
            return;
        }
        // Each /Kids array is walked once, wherever it is reached from: a
        // cycle, a shared node or nodes sharing one array (even direct nodes
        // inside it) cost nothing more, and the walk stays linear.
        if (!walked_.insert(list).second) return;
        stack_.push_back({list, 0});
    }

    // A page met again costs a copy in pages(); such repeats together stay
    // within a budget scaled to the input.
    void add_page(const Dict* dict) {
        if (!leaves_.insert(dict).second) {
            auto [it, added] = weights_.try_emplace(dict, 0);
            if (added) it->second = weight(*dict);
            if (it->second > repeat_budget_) return;
            repeat_budget_ -= it->second;
        }
        pages_.push_back(dict);
    }

    const PdfReader& reader_;
    std::size_t repeat_budget_;
    std::unordered_set<const Array*> walked_;
    std::unordered_set<const Dict*> leaves_;
    std::unordered_map<const Dict*, std::size_t> weights_;
    std::vector<Frame> stack_;
    std::vector<const Dict*> pages_;
};

}  // namespace

std::vector<const Dict*> PdfReader::page_dicts() const {
    const auto catalog = root();
    if (!catalog) return {};
    const Object* tree = (*catalog)->get("Pages");
    if (tree == nullptr) return {};
    return PageWalk(*this).run(*tree);
}

std::vector<Dict> PdfReader::pages() const {
    const std::vector<const Dict*> found = page_dicts();
    std::vector<Dict> out;
    out.reserve(found.size());
    for (const Dict* page : found) out.push_back(*page);
    return out;
}

}  // namespace folivant::parser::reader
