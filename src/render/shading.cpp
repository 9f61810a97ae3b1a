#include "render/shading.hpp"

#include <algorithm>
#include <cmath>

#include "render/color.hpp"
#include "render/content.hpp"
#include "render/func.hpp"
#include "render/numbers.hpp"

namespace folivant::render {

std::optional<std::vector<float>> shading::floats(const cos::object::Dict& dict, std::string_view key) {
    return func::floats(dict.get(key));
}

namespace content {

namespace {

// The gradient's geometry from Coords, or none for a shading this renderer
// does not paint.
std::optional<canvas::Gradient> geometry(std::int64_t type, const std::vector<float>& coords) {
    canvas::Gradient g;
    if (type == 2 && coords.size() >= 4) {
        g.x0 = coords[0], g.y0 = coords[1], g.x1 = coords[2], g.y1 = coords[3];
        // A gradient without length has no direction to spread along.
        if (g.x0 == g.x1 && g.y0 == g.y1) return std::nullopt;
        return g;
    }
    if (type == 3 && coords.size() >= 6) {
        g.radial = true;
        g.x0 = coords[0], g.y0 = coords[1], g.x1 = coords[3], g.y1 = coords[4];
        // However small, as a transform may enlarge it many times; a
        // circle of no size gets a small one.
        g.r1 = coords[5] > 0.0f ? coords[5] : 0.001f;
        return g;
    }
    return std::nullopt;
}

}  // namespace

void Renderer::paint_shading(std::string_view name, const Resources& resources, const gstate::GState& gstate) {
    const cos::object::Object* entry = resources.find(ResourceKind::Shading, name);
    const cos::object::Dict* dict = entry != nullptr ? reader_.resolve_dict(*entry) : nullptr;
    if (dict == nullptr) return;
    const canvas::Matrix transform = base_ * gstate.ctm;
    const auto type = integer_of(dict->get("ShadingType"));
    const auto coords = shading::floats(*dict, "Coords");
    if (!type || !coords) return;
    auto gradient = geometry(*type, *coords);
    if (!gradient) return;

    const cos::object::Object* space_entry = dict->get("ColorSpace");
    const color::ColorSpace space = space_entry != nullptr ? color::ColorSpace::parse(reader_, *space_entry, resources)
                                                           : color::ColorSpace{color::ColorSpace::Rgb{}};
    const cos::object::Object* function_entry = dict->get("Function");
    const std::shared_ptr<const func::Function> function =
        function_entry != nullptr ? func::Function::parse(reader_, *function_entry, resources.functions()) : nullptr;
    float t0 = 0;
    float t1 = 1;
    if (const auto domain = shading::floats(*dict, "Domain")) {
        t0 = domain->empty() ? 0.0f : (*domain)[0];
        t1 = domain->size() < 2 ? 1.0f : (*domain)[1];
    }

    // Each stop evaluates the function and the colour space.
    const std::size_t per_stop = (function ? function->cost() : 1) + space.cost();
    if (!afford(std::uint64_t{shading::stop_count} * per_stop)) return;
    gradient->stops.reserve(shading::stop_count);
    for (int i = 0; i < shading::stop_count; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(shading::stop_count - 1);
        const float t[1] = {t0 + (t1 - t0) * u};
        const color::Rgb rgb = space.to_rgb(function ? function->eval(t) : func::Values{t[0]});
        canvas::GradientStop stop;
        stop.position = std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.0f;
        if (!std::isnan(rgb[0]) && !std::isnan(rgb[1]) && !std::isnan(rgb[2])) {
            stop.r = std::clamp(rgb[0], 0.0f, 1.0f);
            stop.g = std::clamp(rgb[1], 0.0f, 1.0f);
            stop.b = std::clamp(rgb[2], 0.0f, 1.0f);
        }
        gradient->stops.push_back(stop);
    }
    // A shading paints at the fill opacity, as other viewers paint it.
    canvas_->fill_gradient(*gradient, transform, gstate.fill_alpha, gstate.blend_mode, gstate.clip);
}

}  // namespace content

}  // namespace folivant::render
