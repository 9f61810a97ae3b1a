// Type3 glyphs: each code's procedure runs as nested content in the glyph's
// space. A colourless glyph (d1) shown filled is drawn once into a coverage
// mask at the size and turn it shows at, its origin placed to a fraction of
// a pixel (glyph_masks.hpp), and painted from that mask in the current
// colour, within the current clip, wherever it shows so again: a page of
// text in a font of detailed glyphs costs the drawing of each glyph once
// per size, and a mask's painting at each use.

#include <bit>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "render/caches.hpp"
#include "render/content.hpp"
#include "render/font/loaded_font.hpp"

namespace folivant::render::content {

namespace {

// Masks drawn within masks under way at most: glyphs nested deeper run
// their procedures onto the mask under way, so that glyphs nested as deep
// as forms go take about the stack their runs take.
constexpr std::uint32_t max_masks_under_way = 4;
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
    const canvas::Matrix to_glyph = gstate.ctm * to_user * type3.font_matrix;

    // Glyphs shown filled; outlines and clips are what the procedure
    // paints itself.
    const std::optional<std::array<float, 4>> box = head.box ? head.box : type3.font_box;
    if (head.colourless && known->second.maskable && box && gstate.render_mode % 2 == 0 &&
        masks_under_way_ < max_masks_under_way &&
        fill_glyph_mask(*box, base_ * to_glyph, *entry, *stream, own, gstate, depth)) {
        return;
    }
    const auto running = running_.enter(*stream);
    if (!running) return;
    if (content == nullptr) content = nested_content(*entry, *stream, role);
    if (content == nullptr) return;
    // On the heap, so that glyphs nested max_run_depth deep take little of
    // the caller's stack.
    auto state = std::make_unique<gstate::GState>(gstate);
    state->font = nullptr;
    state->ctm = to_glyph;
    if (head.colourless) {
        // Strokes too take the colour the glyph shows in.
        state->colourless = true;
        state->stroke_rgb = state->fill_rgb;
        state->stroke_alpha = state->fill_alpha;
    }
    run(*content, role, own, std::move(*state), depth + 1);
}

bool Renderer::fill_glyph_mask(const std::array<float, 4>& box, const canvas::Matrix& to_pixels,
                               const cos::object::Object& entry, const cos::object::Stream& stream,
                               const Resources& resources, const gstate::GState& state, std::uint32_t depth) {
    auto shows = place_glyph(box, to_pixels);
    if (!shows) return false;
    auto& [key, place] = *shows;
    key.procedure = key_of(entry);
    key.resources = resources.dict();
    key.inherited = shape_state(state);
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
        // On the heap, as in show_type3_glyph.
        const auto canvas = std::make_unique<canvas::Canvas>(*mask, work_);
        // Paints go to the mask's pixels while the procedure runs.
        struct Target {
            Renderer& renderer;
            canvas::Canvas* canvas;
            canvas::Matrix base;
            ~Target() {
                renderer.canvas_ = canvas;
                renderer.base_ = base;
                --renderer.masks_under_way_;
            }
        } target{*this, std::exchange(canvas_, canvas.get()), std::exchange(base_, canvas::Matrix{})};
        ++masks_under_way_;
        // Coverage alone: opaque paint of any colour, no clip but its own.
        auto glyph = std::make_unique<gstate::GState>(state);
        glyph->font = nullptr;
        glyph->ctm = place.transform;
        glyph->clip = nullptr;
        glyph->colourless = true;
        glyph->fill_rgb = glyph->stroke_rgb = {0, 0, 0};
        glyph->fill_alpha = glyph->stroke_alpha = glyph->group_alpha = 1;
        glyph->blend_mode = canvas::BlendMode::Normal;
        run(*content, role, resources, std::move(*glyph), depth + 1);
        spilled = canvas->spilled();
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
