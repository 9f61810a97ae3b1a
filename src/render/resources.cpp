/*
 * Maps each resource category's names to their stored entries, built lazily: the first `find` for
 * a kind fills that kind's index, and later lookups only hash the name.
 */
#include "render/resources.hpp"

namespace folivant::render {

namespace {

// Indexed by the `ResourceKind` value, so this order must match the enum's.
constexpr std::array<std::string_view, 7> category_keys = {"ExtGState", "ColorSpace", "Pattern",   "Shading",
                                                           "XObject",   "Font",       "Properties"};

}  // namespace

Resources::Resources(const parser::reader::PdfReader& reader, const cos::object::Dict* dict)
    : reader_(reader), dict_(dict) {}

const Resources::Index& Resources::index(ResourceKind kind) const {
    auto& slot = indexes_[static_cast<std::size_t>(kind)];
    // A category that is absent still gets an empty index, so it is looked up only once.
    if (slot) return *slot;
    slot.emplace();
    const cos::object::Object* category =
        dict_ != nullptr ? dict_->get(category_keys[static_cast<std::size_t>(kind)]) : nullptr;
    const cos::object::Dict* entries = category != nullptr ? reader_.resolve_dict(*category) : nullptr;
    if (entries != nullptr) {
        slot->reserve(entries->size());
        // The first entry of a repeated key wins, as a lookup by key would.
        for (const auto& entry : *entries) slot->emplace(entry.key.text, &entry.value);
    }
    return *slot;
}

const cos::object::Object* Resources::find(ResourceKind kind, std::string_view name) const {
    const Index& entries = index(kind);
    const auto it = entries.find(name);
    return it != entries.end() ? it->second : nullptr;
}

}  // namespace folivant::render
