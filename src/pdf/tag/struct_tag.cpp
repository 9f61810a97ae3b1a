/*
 * Converts between StructTag values, their PDF names and byte codes, and maps heading levels to
 * tags, each relying on the enum's codes running 0 to 18 in order.
 */
#include "pdf/tag/struct_tag.hpp"

#include <array>

namespace folivant::pdf::tag {

namespace {

constexpr std::array<std::string_view, 19> names = {
    "Document", "P",     "H1", "H2", "H3", "H4", "H5",    "H6",   "Figure", "Caption",
    "Table",    "TR",    "TH", "TD", "L",  "LI", "LBody", "Span", "",
};

}  // namespace

std::string_view name(StructTag tag) {
    const auto code = static_cast<std::size_t>(tag);
    return code < names.size() ? names[code] : std::string_view{};
}

std::optional<StructTag> from_code(std::uint8_t code) {
    if (code > static_cast<std::uint8_t>(StructTag::None)) return std::nullopt;
    return static_cast<StructTag>(code);
}

StructTag heading(std::uint32_t level) {
    if (level >= 1 && level <= 6) {
        // Level 3 gives H1's code 2 plus 2, that is 4, H3.
        return static_cast<StructTag>(static_cast<std::uint8_t>(StructTag::H1) + level - 1);
    }
    return StructTag::P;
}

}  // namespace folivant::pdf::tag
