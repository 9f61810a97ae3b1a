// Type3 glyphs: each code's procedure runs as nested content in the glyph's
// space. A colourless glyph (d1) shown filled is drawn once into a coverage
// mask at the size, turn and quarter pixel it shows at, and painted from
// that mask in the current colour, within the current clip, wherever it
// shows so again: a page of text in a font of detailed glyphs costs the
// drawing of each glyph once per size, and a mask's painting at each use.

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "render/caches.hpp"
#include "render/content.hpp"
#include "render/font/loaded_font.hpp"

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
// Pixels a glyph's mask may hold; a larger glyph runs its procedure each
// time it shows.
constexpr std::uint64_t max_mask_pixels = std::uint64_t{1} << 20;
// Pixels around the box a glyph declares, for the smoothing of its edges.
constexpr double mask_margin = 2;
// Origins further out than this many pixels are not placed by whole
// pixels; their glyphs run their procedures.
constexpr double max_origin = 1 << 24;
// What drawing a mask costs besides the run of the procedure: operations
// for making the mask and the canvas over it, and for each of its pixels
// measured for coverage.
constexpr std::uint64_t mask_operations = 64;
constexpr std::uint64_t mask_pixels_per_operation = 32;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// What a glyph inherits that could change its shape: the line parameters
// of its strokes and the text parameters of the text it shows.
std::vector<std::uint32_t> shape_state(const gstate::GState& s) {
    std::vector<std::uint32_t> out{bits(s.line_width),   bits(s.miter_limit), bits(s.dash_phase),
                                   bits(s.char_spacing), bits(s.word_spacing), bits(s.horiz_scale),
                                   bits(s.leading),      bits(s.rise),
                                   static_cast<std::uint32_t>(s.line_cap) |
                                       static_cast<std::uint32_t>(s.line_join) << 8 |
                                       static_cast<std::uint32_t>(s.render_mode) << 16};
    for (const float d : s.dash) out.push_back(bits(d));
    return out;
}

// The key and placing of a glyph of box `box` drawn through `to_pixels`;
// none when it cannot be masked (too large, too far out, degenerate).
std::optional<std::pair<GlyphKey, GlyphPlacing>> placing(const std::array<float, 4>& box, const canvas::Matrix& to_pixels) {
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

}  // namespace

void Renderer::show_type3_glyph(const font::LoadedFont& font, std::uint8_t code, const gstate::GState& gstate,
                                const canvas::Matrix& to_user, const Resources& resources, std::uint32_t depth) {
    const font::Type3& type3 = *font.type3;
    const cos::object::Object* entry = type3.char_procs[code];
    const auto* stream = entry != nullptr ? reader_.resolve(*entry).as_stream() : nullptr;
    if (stream == nullptr) return;
    const Resources& own = type3.resources != nullptr ? resources_of(*type3.resources) : resources;
    const parser::reader::StreamRole role{"Type3 glyph procedure", {}, entry};

    // The procedure's first operator, read once.
    const ObjectKey procedure = key_of(*entry);
    std::shared_ptr<const cos::Bytes> content;
    auto known = caches().procedures.find(procedure);
    if (known == caches().procedures.end()) {
        content = nested_content(*entry, *stream, role);
        if (content == nullptr) return;
        known = caches().procedures.emplace(procedure, RenderCaches::Procedure{font::read_head(*content), true}).first;
    }
    const font::ProcedureHead head = known->second.head;

    gstate::GState state = gstate;
    state.font = nullptr;
    state.ctm = gstate.ctm * to_user * type3.font_matrix;
    if (head.colourless) {
        // Strokes too take the colour the glyph shows in.
        state.colourless = true;
        state.stroke_rgb = state.fill_rgb;
        state.stroke_alpha = state.fill_alpha;
    }
    // Glyphs shown filled; outlines and clips are what the procedure
    // paints itself.
    const std::optional<std::array<float, 4>> box = head.box ? head.box : type3.font_box;
    if (head.colourless && known->second.maskable && box && gstate.render_mode % 2 == 0) {
        if (auto place = placing(*box, base_ * state.ctm)) {
            GlyphKey& key = place->first;
            key.procedure = procedure;
            key.resources = own.dict();
            key.inherited = shape_state(state);
            if (fill_glyph_mask(std::move(key), place->second, *entry, *stream, own, state, depth)) return;
        }
    }
    const auto running = running_.enter(*stream);
    if (!running) return;
    if (content == nullptr) content = nested_content(*entry, *stream, role);
    if (content == nullptr) return;
    run(*content, role, own, std::move(state), depth + 1);
}

bool Renderer::fill_glyph_mask(GlyphKey key, const GlyphPlacing& place, const cos::object::Object& entry,
                               const cos::object::Stream& stream, const Resources& resources,
                               const gstate::GState& state, std::uint32_t depth) {
    const canvas::Mask* mask = caches().glyph_masks.find(key);
    if (mask == nullptr) {
        auto drawn = draw_glyph_mask(place, entry, stream, resources, state, depth);
        // A render whose work is spent draws nothing more.
        if (work_.spent()) return true;
        if (!drawn) return false;
        mask = caches().glyph_masks.keep(std::move(key), std::move(*drawn));
    }
    canvas_->fill_mask(*mask, place.x, place.y, paint_of(state.fill_rgb, state.fill_alpha, state.blend_mode),
                       state.clip);
    return true;
}

std::optional<canvas::Mask> Renderer::draw_glyph_mask(const GlyphPlacing& place, const cos::object::Object& entry,
                                                      const cos::object::Stream& stream, const Resources& resources,
                                                      const gstate::GState& state, std::uint32_t depth) {
    const std::uint64_t pixels = place.box.area();
    if (!work_.take_pixels(pixels) || !work_.take_operations(mask_operations + pixels / mask_pixels_per_operation)) {
        return std::nullopt;
    }
    const auto running = running_.enter(stream);
    if (!running) return std::nullopt;
    const parser::reader::StreamRole role{"Type3 glyph procedure", {}, &entry};
    const auto content = nested_content(entry, stream, role);
    if (content == nullptr) return std::nullopt;
    auto mask = canvas::Mask::create(place.box);
    if (!mask) return std::nullopt;
    bool spilled = false;
    {
        canvas::Canvas canvas(*mask, work_);
        // Paints go to the mask's pixels while the procedure runs.
        struct Target {
            Renderer& renderer;
            canvas::Canvas* canvas;
            canvas::Matrix base;
            ~Target() {
                renderer.canvas_ = canvas;
                renderer.base_ = base;
            }
        } target{*this, std::exchange(canvas_, &canvas), std::exchange(base_, canvas::Matrix{})};
        // Coverage alone: opaque paint of any colour, no clip but its own.
        gstate::GState glyph = state;
        glyph.ctm = place.transform;
        glyph.clip = nullptr;
        glyph.fill_rgb = glyph.stroke_rgb = {0, 0, 0};
        glyph.fill_alpha = glyph.stroke_alpha = 1;
        glyph.blend_mode = canvas::BlendMode::Normal;
        run(*content, role, resources, std::move(glyph), depth + 1);
        spilled = canvas.spilled();
    }
    if (work_.spent()) return std::nullopt;
    if (spilled) {
        // It paints beyond the box it declares: its procedure runs at each
        // use from now on.
        caches().procedures[key_of(entry)].maskable = false;
        return std::nullopt;
    }
    mask->measure();
    return mask;
}

}  // namespace folivant::render::content
