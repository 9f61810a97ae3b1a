/*
 * Collects page object numbers by a depth-first walk of the page tree. Walk holds the shared
 * state: the pages found so far, in tree order, and every number entered, which stops cycles and
 * repeated kids.
 */
#include "pdf/sign/page_numbers.hpp"

#include <unordered_set>

namespace folivant::pdf::sign {

namespace {

constexpr std::size_t max_depth = 64;

struct Walk {
    const parser::reader::PdfReader& reader;
    std::vector<std::uint32_t> pages;
    std::unordered_set<std::uint32_t> visited;

    void visit(std::uint32_t num, std::size_t depth) {
        // A number is marked visited before it is looked up, so it is tried once even when it
        // proves to be no dictionary. The root is depth 0, so at most 65 levels are walked.
        if (depth > max_depth || !visited.insert(num).second) return;
        const cos::object::Object* object = reader.get(num);
        const cos::object::Dict* dict = object != nullptr ? object->dict_like() : nullptr;
        if (dict == nullptr) return;
        const cos::object::Object* type = dict->get("Type");
        // A missing /Type, or one other than /Pages, makes a page; a root that is no Pages node
        // yields itself alone.
        if (type == nullptr || !reader.resolve(*type).is_name("Pages")) {
            pages.push_back(num);
            return;
        }
        const cos::object::Object* kids = dict->get("Kids");
        const cos::object::Array* array = kids != nullptr ? reader.resolve(*kids).as_array() : nullptr;
        if (array == nullptr) return;
        for (const auto& kid : *array) {
            // Kids written directly as dictionaries are not references and are skipped.
            if (const auto ref = kid.as_reference()) visit(ref->num, depth + 1);
        }
    }
};

}  // namespace

std::vector<std::uint32_t> collect_page_numbers(const parser::reader::PdfReader& reader, std::uint32_t root) {
    Walk walk{reader, {}, {}};
    walk.visit(root, 0);
    return std::move(walk.pages);
}

}  // namespace folivant::pdf::sign
