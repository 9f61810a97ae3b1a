// The gs operator: entries of a named ExtGState applied to the state.

#include <algorithm>
#include <array>
#include <utility>

#include "pdf/find/font_in_force.hpp"
#include "render/content.hpp"
#include "render/numbers.hpp"

namespace folivant::render::content {

namespace {

using cos::object::Object;

// The separable blend modes keyed by their PDF names; any name not listed here maps to Normal.
constexpr std::array<std::pair<std::string_view, canvas::BlendMode>, 11> separable_modes = {{
    {"Multiply", canvas::BlendMode::Multiply},
    {"Screen", canvas::BlendMode::Screen},
    {"Overlay", canvas::BlendMode::Overlay},
    {"Darken", canvas::BlendMode::Darken},
    {"Lighten", canvas::BlendMode::Lighten},
    {"ColorDodge", canvas::BlendMode::ColorDodge},
    {"ColorBurn", canvas::BlendMode::ColorBurn},
    {"HardLight", canvas::BlendMode::HardLight},
    {"SoftLight", canvas::BlendMode::SoftLight},
    {"Difference", canvas::BlendMode::Difference},
    {"Exclusion", canvas::BlendMode::Exclusion},
}};

}  // namespace

// A linear search over the eleven entries; an unknown or misspelled name yields Normal rather than
// an error.
canvas::BlendMode blend_mode(std::string_view name) {
    for (const auto& [mode_name, mode] : separable_modes) {
        if (mode_name == name) return mode;
    }
    return canvas::BlendMode::Normal;
}

void Renderer::apply_ext_gstate(std::span<const Object> operands, const Resources& resources,
                                gstate::GState& gstate) {
    // Without a name operand, or when the named resource is missing or does not resolve to a
    // dictionary, the operator changes nothing.
    const auto name = pdf::find::gs_operand(operands);
    if (!name) return;
    const Object* entry = resources.find(ResourceKind::ExtGState, *name);
    const cos::object::Dict* dict = entry != nullptr ? reader_.resolve_dict(*entry) : nullptr;
    if (dict == nullptr) return;
    // Entries are applied in the dictionary's order, each value resolved before it is read.
    for (const auto& [name_key, entry_value] : *dict) {
        const std::string_view key = name_key.text;
        const Object& value = reader_.resolve(entry_value);
        if (key == "ca" || key == "CA" || key == "LW") {
            const auto v = float_of(&value);
            if (!v) continue;
            // Alphas are clamped to 0..1 and scaled by the group alpha, e.g. ca 0.5 inside a group
            // of alpha 0.4 gives a fill alpha of 0.2; LW is taken unclamped, and a non-numeric
            // value leaves the state as it was.
            if (key == "ca") gstate.fill_alpha = std::clamp(*v, 0.0f, 1.0f) * gstate.group_alpha;
            if (key == "CA") gstate.stroke_alpha = std::clamp(*v, 0.0f, 1.0f) * gstate.group_alpha;
            if (key == "LW") gstate.line_width = *v;
        } else if (key == "BM") {
            const cos::object::Name* mode = value.as_name();
            // When BM is an array only its first element counts; an empty array, or one whose
            // first element is not a name, leaves the blend mode unchanged.
            if (const auto* items = value.as_array(); items != nullptr && !items->empty()) {
                mode = reader_.resolve((*items)[0]).as_name();
            }
            if (mode != nullptr) gstate.blend_mode = blend_mode(mode->text);
        } else if (key == "Font") {
            // Read as search and redaction read it.
            const auto chosen = pdf::find::state_font(*dict, pdf::resolver(reader_));
            if (!chosen) continue;
            gstate.font = load_font(*chosen->entry);
            gstate.font_size = narrow(chosen->size);
        }
    }
}

}  // namespace folivant::render::content
