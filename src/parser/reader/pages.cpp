// The page list: the shared walk of the page tree (page_tree.hpp). A page
// listed twice is shown twice by every viewer, and counts twice here, as
// long as the copies it costs stay within a budget.

#include <unordered_map>
#include <unordered_set>

#include "parser/reader/page_tree.hpp"
#include "parser/reader/reader.hpp"
#include "parser/scaled.hpp"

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

// Repeated pages together weigh at most this plus a multiple of the input.
std::size_t repeat_budget(std::size_t input_size) {
    return scaled(input_size, 8, std::size_t{16} << 20);
}

// The pages found, less the repeats past the budget: a page met again
// costs a copy in pages().
std::vector<const Dict*> within_budget(const std::vector<PageLeaf>& leaves, std::size_t input_size) {
    std::size_t budget = repeat_budget(input_size);
    std::unordered_set<const Dict*> seen;
    std::unordered_map<const Dict*, std::size_t> weights;
    std::vector<const Dict*> pages;
    pages.reserve(leaves.size());
    for (const PageLeaf& leaf : leaves) {
        const Dict* dict = &leaf.dict();
        if (!seen.insert(dict).second) {
            auto [it, added] = weights.try_emplace(dict, 0);
            if (added) it->second = weight(*dict);
            if (it->second > budget) continue;
            budget -= it->second;
        }
        pages.push_back(dict);
    }
    return pages;
}

}  // namespace

error::Result<std::vector<const Dict*>> PdfReader::checked_pages() const {
    const auto catalog = root();
    if (!catalog) return std::unexpected(catalog.error());
    const Object* tree = (*catalog)->get("Pages");
    if (tree == nullptr) return std::vector<const Dict*>{};
    const PageList found = find_pages(*tree, objects);
    if (found.lost) {
        return std::unexpected(error::PdfError::syntax("the page tree holds no page, though its /Count is " +
                                                       std::to_string(found.declared)));
    }
    return within_budget(found.pages, input_size);
}

std::vector<const Dict*> PdfReader::page_dicts() const {
    auto pages = checked_pages();
    return pages ? std::move(*pages) : std::vector<const Dict*>{};
}

std::vector<Dict> PdfReader::pages() const {
    const std::vector<const Dict*> found = page_dicts();
    std::vector<Dict> out;
    out.reserve(found.size());
    for (const Dict* page : found) out.push_back(*page);
    return out;
}

}  // namespace folivant::parser::reader
