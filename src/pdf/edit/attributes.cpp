// Page attributes inherited through the page tree, the numbers of an
// array, and the settings of later complete saves.

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/pdfa_claim.hpp"

namespace folivant::pdf::edit {

namespace {

// The page and up to 31 ancestors.
constexpr int max_inherit_depth = 32;

}  // namespace

// Copies the value out, so the result outlives later changes to `objects`, unlike the pointer from
// inherited_at.
std::optional<cos::object::Object> EditableDoc::inherited(const ObjectMap& objects, std::uint32_t page,
                                                          std::string_view key) {
    const cos::object::Object* value = inherited_at(objects, page, key);
    return value != nullptr ? std::optional{*value} : std::nullopt;
}

// Looks up `key` on the page, then follows /Parent references upward and returns the first value
// found. It gives null when an object is missing or not dictionary-like, when /Parent is absent or
// not a reference, or after 32 dictionaries, which also ends a parent cycle. The pointer points
// into `objects`.
const cos::object::Object* EditableDoc::inherited_at(const ObjectMap& objects, std::uint32_t page,
                                                     std::string_view key) {
    std::uint32_t num = page;
    for (int depth = 0; depth < max_inherit_depth; ++depth) {
        const auto it = objects.find(num);
        const cos::object::Dict* dict = it != objects.end() ? it->second.dict_like() : nullptr;
        if (dict == nullptr) return nullptr;
        // The nearest definition wins, so a page's own value overrides its ancestors'.
        if (const cos::object::Object* value = dict->get(key)) return value;
        const cos::object::Object* parent = dict->get("Parent");
        const auto ref = parent != nullptr ? parent->as_reference() : std::nullopt;
        if (!ref) return nullptr;
        num = ref->num;
    }
    return nullptr;
}

// Elements that are not numbers are skipped, not reported, so callers must check the count. For
// example, [0 0 /x 612 792] gives four numbers.
std::vector<double> array_numbers(const cos::object::Array& array) {
    std::vector<double> numbers;
    numbers.reserve(4);
    for (const auto& element : array) {
        if (const auto n = element.as_number()) numbers.push_back(*n);
    }
    return numbers;
}

std::expected<void, std::string> EditableDoc::encrypt_with(encrypt::EncryptAlgorithm algorithm,
                                                           std::string user_password, std::string owner_password,
                                                           encrypt::Permissions permissions) {
    // Any PDF/A level refuses encryption and leaves the earlier setting unchanged.
    if (pdfa != PdfaLevel::None) return std::unexpected(claim_forbids(pdfa, "encryption"));
    encrypt = encrypt::EncryptConfig{std::move(user_password), std::move(owner_password), permissions, algorithm};
    return {};
}

std::expected<void, std::string> EditableDoc::set_compact(bool on) {
    // Only PDF/A part 1 refuses object streams; turning compaction off is always accepted.
    if (on && pdfa_part(pdfa) == 1) return std::unexpected(claim_forbids(pdfa, "object streams"));
    compact = on;
    return {};
}

}  // namespace folivant::pdf::edit
