/*
 * Reads the operands of Tf and gs by the same rules in both forms a content reader may hold them,
 * extraction's operands and COS objects, and the font that a graphics state's /Font sets.
 */
#include "pdf/find/font_in_force.hpp"

namespace folivant::pdf::find {

using cos::object::Object;

std::optional<NamedFont> tf_operands(std::span<const extract::Operand> operands) {
    if (operands.empty() || !operands[0].is_name()) return std::nullopt;
    // A second operand that is absent or not a number gives a size of 0, so "/F1 (x) Tf" gives F1
    // at size 0.
    const double size = operands.size() > 1 && operands[1].is_num() ? operands[1].num : 0.0;
    return NamedFont{operands[0].bytes, size};
}

std::optional<NamedFont> tf_operands(std::span<const Object> operands) {
    const auto* name = operands.empty() ? nullptr : operands[0].as_name();
    if (name == nullptr) return std::nullopt;
    const auto size = operands.size() > 1 ? operands[1].as_number() : std::nullopt;
    return NamedFont{name->text, size.value_or(0.0)};
}

std::optional<std::string_view> gs_operand(std::span<const extract::Operand> operands) {
    if (operands.empty() || !operands[0].is_name()) return std::nullopt;
    return operands[0].bytes;
}

std::optional<std::string_view> gs_operand(std::span<const Object> operands) {
    const auto* name = operands.empty() ? nullptr : operands[0].as_name();
    if (name == nullptr) return std::nullopt;
    return std::string_view(name->text);
}

std::optional<StateFont> state_font(const cos::object::Dict& ext_gstate, const Resolve& resolve) {
    const Object* font = ext_gstate.get("Font");
    const auto* pair = font != nullptr ? resolve(*font).as_array() : nullptr;
    // Both elements are resolved for the checks, but the returned entry is the first one as
    // stored, a reference where it was one. A size that is not a number, or a first element that
    // is not a dictionary, gives none.
    if (pair == nullptr || pair->size() < 2) return std::nullopt;
    const auto size = resolve((*pair)[1]).as_number();
    if (!size || resolve((*pair)[0]).dict_like() == nullptr) return std::nullopt;
    return StateFont{&(*pair)[0], *size};
}

}  // namespace folivant::pdf::find
