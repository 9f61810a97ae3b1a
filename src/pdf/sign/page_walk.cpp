#include "pdf/sign/page_walk.hpp"

#include <unordered_set>

namespace folivant::pdf::sign {

namespace {

constexpr std::size_t max_depth = 64;

struct Walk {
    const parser::reader::PdfReader& reader;
    std::vector<cos::object::Reference> pages;
    std::unordered_set<std::uint32_t> visited;

    void visit(cos::object::Reference ref, std::size_t depth) {
        if (depth > max_depth || !visited.insert(ref.num).second) return;
        const cos::object::Object* object = reader.get(ref.num);
        const cos::object::Dict* dict = object != nullptr ? object->dict_like() : nullptr;
        if (dict == nullptr) return;
        const cos::object::Object* type = dict->get("Type");
        if (type == nullptr || !reader.resolve(*type).is_name("Pages")) {
            pages.push_back(ref);
            return;
        }
        const cos::object::Object* kids = dict->get("Kids");
        const cos::object::Array* array = kids != nullptr ? reader.resolve(*kids).as_array() : nullptr;
        if (array == nullptr) return;
        for (const auto& kid : *array) {
            if (const auto kid_ref = kid.as_reference()) visit(*kid_ref, depth + 1);
        }
    }
};

}  // namespace

std::vector<cos::object::Reference> collect_pages(const parser::reader::PdfReader& reader,
                                                  cos::object::Reference root) {
    Walk walk{reader, {}, {}};
    walk.visit(root, 0);
    return std::move(walk.pages);
}

}  // namespace folivant::pdf::sign
