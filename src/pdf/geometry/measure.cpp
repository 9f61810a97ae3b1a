/*
 * Works out a page's media box, visible crop box, size and rotation, each looked up through the
 * page tree's Parent chain, where the first dictionary holding the key decides. measure reads
 * MediaBox through inherited_rect and falls back to the default box when it is unusable. It then
 * clips any CropBox to that box, and finally reduces Rotate to a quarter turn, swapping width and
 * height for sideways pages. Missing or malformed entries fall back instead of failing.
 */
#include "pdf/geometry/measure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace folivant::pdf::geometry {

namespace {

using cos::object::Dict;
using cos::object::Object;

// Orders each pair of corners so that x0 <= x1 and y0 <= y1; for example, [100 200 0 0] becomes [0
// 0 100 200].
Rect normalised(const Rect& r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// /Rotate as an integer: a real truncated toward zero, anything else 0.
std::int64_t rotate_value(const Object* value) {
    if (value == nullptr) return 0;
    if (const auto i = value->as_int()) return *i;
    if (const auto* d = std::get_if<double>(&value->value())) {
        if (std::isnan(*d)) return 0;
        constexpr double limit = 9.2e18;  // inside the range of int64
        // Clamping before the cast keeps a huge real such as 1e30 inside the range the conversion
        // can take; 450.7 becomes 450.
        return static_cast<std::int64_t>(std::clamp(std::trunc(*d), -limit, limit));
    }
    return 0;
}

}  // namespace

const Object* inherited(const parser::reader::PdfReader& reader, const Dict& page, std::string_view key) {
    const Dict* node = &page;
    // At most max_inherit_depth dictionaries are visited, which also ends a Parent chain that
    // loops back on itself. A Parent that does not resolve to a dictionary ends the walk with
    // nothing.
    for (std::size_t i = 0; i < max_inherit_depth && node != nullptr; ++i) {
        // A key on a nearer node wins even when its value is unusable; ancestors are not consulted
        // after that.
        if (const Object* value = node->get(key)) return &reader.resolve(*value);
        const Object* parent = node->get("Parent");
        node = parent != nullptr ? reader.resolve_dict(*parent) : nullptr;
    }
    return nullptr;
}

std::optional<Rect> inherited_rect(const parser::reader::PdfReader& reader, const Dict& page, std::string_view key) {
    const Object* value = inherited(reader, page, key);
    const cos::object::Array* array = value != nullptr ? value->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    Rect rect{};
    std::size_t count = 0;
    for (const Object& element : *array) {
        const auto number = reader.resolve(element).as_number();
        if (!number) continue;
        // Non-numbers are skipped without counting, but a fifth number rejects the whole array: [0
        // 0 612 792 /X] still gives a rect, while [0 0 612 792 1] does not.
        if (count == 4) return std::nullopt;
        rect[count++] = *number;
    }
    if (count != 4) return std::nullopt;
    return rect;
}

PageGeometry measure(const parser::reader::PdfReader& reader, const Dict& page, std::size_t index) {
    PageGeometry g;
    g.page = index;
    g.media_box = normalised(inherited_rect(reader, page, "MediaBox").value_or(default_media_box));
    g.crop_box = g.media_box;
    if (const auto crop = inherited_rect(reader, page, "CropBox")) {
        const Rect c = normalised(*crop);
        // Intersects the crop box with the media box; an empty or inverted result, such as a crop
        // box lying wholly outside, leaves the media box as the visible box.
        const Rect clipped{std::max(c[0], g.media_box[0]), std::max(c[1], g.media_box[1]),
                           std::min(c[2], g.media_box[2]), std::min(c[3], g.media_box[3])};
        if (clipped[0] < clipped[2] && clipped[1] < clipped[3]) g.crop_box = clipped;
    }
    g.width = g.crop_box[2] - g.crop_box[0];
    g.height = g.crop_box[3] - g.crop_box[1];

    // % keeps the sign of its left side, so -90 becomes -90 and then 270 below, and 450 becomes
    // 90. A value that is not a quarter turn, such as 45, ends as 0.
    std::int64_t turn = rotate_value(inherited(reader, page, "Rotate")) % 360;
    if (turn < 0) turn += 360;
    g.rotation = turn == 90 || turn == 180 || turn == 270 ? static_cast<std::int32_t>(turn) : 0;
    const bool sideways = g.rotation == 90 || g.rotation == 270;
    g.rotated_width = sideways ? g.height : g.width;
    g.rotated_height = sideways ? g.width : g.height;
    return g;
}

}  // namespace folivant::pdf::geometry
