#include "render/glyph_masks.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace folivant::render::content {

namespace {

// A glyph's origin is placed to a quarter of a pixel each way while it is
// smaller than this many pixels, to half a pixel while it is smaller than
// twice that, and to whole pixels beyond: it moves by at most about a
// hundredth of its size, and large glyphs, whose masks are large, have few.
constexpr double quarter_pixel_below = 24;
// Steps of the linear part per unit of the glyph box's extent: a step
// moves a corner of the box by at most a 32nd of a pixel per entry.
constexpr double linear_steps = 32;
// Pixels around the box a glyph declares, for the smoothing of its edges.
constexpr double mask_margin = 2;
// Origins further out than this many pixels are not placed by whole
// pixels; their glyphs run their procedures.
constexpr double max_origin = 1 << 24;
}  // namespace

std::optional<std::pair<GlyphKey, GlyphPlacing>> place_glyph(const std::array<float, 4>& box,
                                                             const canvas::Matrix& to_pixels) {
    if (!to_pixels.usable() || !(std::fabs(to_pixels.e) < max_origin) || !(std::fabs(to_pixels.f) < max_origin)) {
        return std::nullopt;
    }
    GlyphKey key;
    const double extent = std::max({std::fabs(box[0]), std::fabs(box[1]), std::fabs(box[2]), std::fabs(box[3])});
    const float linear[4] = {to_pixels.a, to_pixels.b, to_pixels.c, to_pixels.d};
    for (std::size_t i = 0; i < 4; ++i) {
        const double steps = static_cast<double>(linear[i]) * extent * linear_steps;
        if (!(std::fabs(steps) < 1e15)) return std::nullopt;
        key.linear[i] = std::llround(steps);
    }
    // The origin's whole pixels and its quarters of a pixel, in steps of
    // one, two or four quarters by the glyph's size.
    const canvas::Box size =
        canvas::bounds(box[0], box[1], box[2], box[3], {to_pixels.a, to_pixels.b, to_pixels.c, to_pixels.d, 0, 0});
    const double side = std::max(size.x1 - size.x0, size.y1 - size.y0);
    const long step = side < quarter_pixel_below ? 1 : side < 2 * quarter_pixel_below ? 2 : 4;
    const auto split = [step](double v, std::int32_t& whole, std::uint8_t& quarters) {
        double floor = std::floor(v);
        long sub = std::lround((v - floor) * 4 / static_cast<double>(step)) * step;
        if (sub == 4) floor += 1, sub = 0;
        whole = static_cast<std::int32_t>(floor);
        quarters = static_cast<std::uint8_t>(sub);
    };
    GlyphPlacing place;
    split(to_pixels.e, place.x, key.sub_x);
    split(to_pixels.f, place.y, key.sub_y);
    const canvas::Matrix at_origin{to_pixels.a, to_pixels.b, to_pixels.c, to_pixels.d,
                                   static_cast<float>(key.sub_x / 4.0), static_cast<float>(key.sub_y / 4.0)};
    const canvas::Box reach = canvas::bounds(box[0], box[1], box[2], box[3], at_origin).grown(mask_margin);
    const auto near = [](double v) { return std::fabs(v) < max_origin; };
    if (!near(reach.x0) || !near(reach.y0) || !near(reach.x1) || !near(reach.y1)) return std::nullopt;
    place.box = {static_cast<std::int32_t>(std::floor(reach.x0)), static_cast<std::int32_t>(std::floor(reach.y0)),
                 static_cast<std::int32_t>(std::ceil(reach.x1)), static_cast<std::int32_t>(std::ceil(reach.y1))};
    if (place.box.empty() || place.box.area() > max_mask_pixels) return std::nullopt;
    place.transform = canvas::Matrix{1, 0, 0, 1, static_cast<float>(-place.box.x0), static_cast<float>(-place.box.y0)} *
                      at_origin;
    return std::pair{std::move(key), place};
}


std::size_t GlyphMasks::Hash::operator()(const GlyphKey* key) const {
    std::size_t h = 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(key->procedure.num);
    mix(key->procedure.gen);
    mix(std::hash<const void*>{}(key->procedure.direct));
    mix(std::hash<const void*>{}(key->resources));
    for (const std::int64_t v : key->linear) mix(static_cast<std::size_t>(v));
    mix(std::size_t{key->sub_x} << 8 | key->sub_y);
    for (const std::uint32_t v : key->inherited) mix(v);
    return h;
}

const canvas::Mask* GlyphMasks::find(const GlyphKey& key) {
    const auto found = index_.find(&key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->mask;
}

const canvas::Mask* GlyphMasks::keep(GlyphKey key, canvas::Mask mask) {
    if (const auto found = index_.find(&key); found != index_.end()) {
        const Order::iterator entry = found->second;
        bytes_ -= entry->mask.bytes();
        index_.erase(found);
        order_.erase(entry);
    }
    bytes_ += mask.bytes();
    order_.push_front(Entry{std::move(key), std::move(mask)});
    index_.emplace(&order_.front().key, order_.begin());
    // The mask just kept stays whatever its size.
    while (order_.size() > 1 && (bytes_ > max_bytes || order_.size() > max_masks)) {
        bytes_ -= order_.back().mask.bytes();
        index_.erase(&order_.back().key);
        order_.pop_back();
    }
    return &order_.front().mask;
}

}  // namespace folivant::render::content
