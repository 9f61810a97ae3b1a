// Text painting: the codes of a shown string become glyphs of the current
// font, painted in the text render mode (filled, stroked, collected for
// clipping) or, for Type3 fonts, drawn by their procedures (type3.cpp); every
// glyph advances the text matrix by its width and costs one operation,
// shown or not (one string can hold millions).

#include <string>

#include "render/caches.hpp"
#include "render/content.hpp"
#include "render/font/loaded_font.hpp"
#include "render/numbers.hpp"

namespace folivant::render::content {

namespace {

canvas::Matrix translation(float x, float y) { return {1, 0, 0, 1, x, y}; }

// Appends the path with every point mapped through `m`.
void append_transformed(const canvas::Path& path, const canvas::Matrix& m, canvas::PathBuilder& out) {
    const auto x = [&](const float* p) { return m.a * p[0] + m.c * p[1] + m.e; };
    const auto y = [&](const float* p) { return m.b * p[0] + m.d * p[1] + m.f; };
    const float* p = path.coords.data();
    for (const canvas::Verb verb : path.verbs) {
        switch (verb) {
            case canvas::Verb::Move: out.move_to(x(p), y(p)); p += 2; break;
            case canvas::Verb::Line: out.line_to(x(p), y(p)); p += 2; break;
            case canvas::Verb::Quad: out.quad_to(x(p), y(p), x(p + 2), y(p + 2)); p += 4; break;
            case canvas::Verb::Cubic: out.cubic_to(x(p), y(p), x(p + 2), y(p + 2), x(p + 4), y(p + 4)); p += 6; break;
            case canvas::Verb::Close: out.close(); break;
        }
    }
}

}  // namespace

std::shared_ptr<const font::LoadedFont> Renderer::load_font_uncached(const cos::object::Dict& dict) {
    auto& freetype = caches().freetype;
    if (!freetype) {
        auto library = fonts::new_ft_library();
        if (!library) return nullptr;
        freetype = std::shared_ptr<FT_LibraryRec_>(library.release(), fonts::FtLibraryCloser{});
    }
    auto loaded = font::LoadedFont::load(reads_, caches().cmaps, freetype, dict);
    stop_if_refused();
    return loaded ? std::make_shared<const font::LoadedFont>(std::move(*loaded)) : nullptr;
}

std::shared_ptr<const font::LoadedFont> Renderer::load_font(std::string_view name, const Resources& resources) {
    const cos::object::Object* entry = resources.find(ResourceKind::Font, name);
    return entry != nullptr ? load_font(*entry) : nullptr;
}

std::shared_ptr<const font::LoadedFont> Renderer::load_font(const cos::object::Object& entry) {
    const ObjectKey key = key_of(entry);
    if (const auto found = caches().fonts.find(key); found != caches().fonts.end()) return found->second;
    const cos::object::Dict* dict = reader_.resolve_dict(entry);
    if (dict == nullptr) return nullptr;
    // Each loaded font holds a program and tables, and one page could name
    // any number of them: past the limit the render stops rather than
    // leave their text out.
    if (caches().fonts.size() >= RenderCaches::max_fonts) {
        reads_.refuse({"", {}, "it uses more than " + std::to_string(RenderCaches::max_fonts) +
                                   " fonts, the most one render loads", {}});
        work_.stop();
        return nullptr;
    }
    auto font = load_font_uncached(*dict);
    caches().fonts.emplace(key, font);
    return font;
}

void Renderer::show_text(std::string_view bytes, gstate::GState& gstate, TextPosition& text,
                         const Resources& resources, std::uint32_t depth) {
    const std::shared_ptr<const font::LoadedFont> font = gstate.font;
    if (!font) return;
    const float size = gstate.font_size;
    const float th = gstate.horiz_scale;
    const bool visible = gstate.render_mode != 3 && size != 0.0f;
    const canvas::Matrix scale{size * th, 0, 0, size, 0, gstate.rise};
    const std::uint8_t mode = gstate.render_mode;

    const auto advance = [&](float width, bool word_space) {
        float tx = (width * size + gstate.char_spacing) * th;
        if (word_space) tx += gstate.word_spacing * th;
        text.tm = text.tm * translation(tx, 0);
    };
    // Down a column: by the glyph's vertical displacement (negative),
    // not scaled horizontally.
    const auto advance_down = [&](float w1, bool word_space) {
        float ty = w1 * size + gstate.char_spacing;
        if (word_space) ty += gstate.word_spacing;
        text.tm = text.tm * translation(0, ty);
    };

    // `origin` moves the glyph in its font-size units: a glyph of a column
    // stands with its horizontal origin at minus its position vector.
    const auto outline_glyph = [&](std::uint16_t glyph, const canvas::Matrix& origin = {}) {
        const auto path = font->outline(glyph);
        if (!path) {
            // A glyph without an outline (a space) adds nothing to the
            // clip but still makes the text object clip, as readers take
            // it: shown alone, it clips everything.
            if (mode >= 4) text.clip_pending = true;
            return;
        }
        const float k = 1.0f / font->units_per_em;
        const canvas::Matrix to_user = text.tm * scale * origin * canvas::Matrix{k, 0, 0, k, 0, 0};
        const canvas::Matrix to_pixels = base_ * gstate.ctm * to_user;
        if (mode % 2 == 0) {
            canvas_->fill(*path, to_pixels, canvas::FillRule::NonZero,
                         paint_of(gstate.fill_rgb, gstate.fill_alpha, gstate.blend_mode), gstate.clip);
        }
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
            // Stroked in user space, so that the line width is the state's.
            canvas::PathBuilder builder;
            append_transformed(*path, to_user, builder);
            if (auto user_path = builder.finish()) stroke(*user_path, gstate, base_ * gstate.ctm);
        }
        // Outlines kept for clipping pile up in one path until ET: each of
        // their points costs as much as four tokens.
        if (mode >= 4 && work_.take_operations(4 * path->verbs.size())) {
            append_transformed(*path, to_pixels, text.clip);
            text.clip_pending = true;
        }
    };

    if (font->type3) {
        for (const char c : bytes) {
            if (!work_.take_operations(1)) return;
            const auto code = static_cast<std::uint8_t>(c);
            if (visible) show_type3_glyph(*font, code, gstate, text.tm * scale, resources, depth);
            advance(font->type3->widths[code], code == 32);
        }
    } else if (font->cids) {
        font->cids->each_code(bytes, [&](std::uint32_t code, std::size_t length) {
            if (!work_.take_operations(1)) return false;
            const std::uint32_t cid = font->cids->cid(code);
            // CIDs past the two-byte range have no glyph of their own.
            auto glyph = static_cast<std::uint16_t>(cid < font::cid_count ? cid : 0);
            if (font->cid_to_gid) glyph = glyph < font->cid_to_gid->size() ? (*font->cid_to_gid)[glyph] : 0;
            const float width = cid < font->cid_widths.size() ? font->cid_widths[cid] : font->default_width;
            const bool word_space = code == 32 && length == 1;
            if (font->column) {
                const auto [w1, vx, vy] = font->column->metric(cid, width);
                if (visible) outline_glyph(glyph, translation(narrow(-vx), narrow(-vy)));
                advance_down(narrow(w1), word_space);
            } else {
                if (visible) outline_glyph(glyph);
                advance(width, word_space);
            }
            return true;
        });
    } else {
        for (const char c : bytes) {
            if (!work_.take_operations(1)) return;
            const auto code = static_cast<std::uint8_t>(c);
            if (visible) outline_glyph(font->code_to_gid ? (*font->code_to_gid)[code] : code);
            advance(font->code_widths ? (*font->code_widths)[code] : 0.5f, code == 32);
        }
    }
}

void Renderer::show_text_array(const cos::object::Array& items, gstate::GState& gstate, TextPosition& text,
                               const Resources& resources, std::uint32_t depth) {
    for (const auto& item : items) {
        if (const auto* s = item.as_string()) {
            show_text(s->bytes, gstate, text, resources, depth);
        } else if (const auto n = float_of(&item)) {
            const float d = -*n / 1000.0f * gstate.font_size;
            const bool down = gstate.font && gstate.font->column;
            text.tm = text.tm * (down ? translation(0, d) : translation(d * gstate.horiz_scale, 0));
        }
    }
}

void Renderer::end_text(gstate::GState& gstate, TextPosition& text) {
    if (!text.clip_pending) return;
    text.clip_pending = false;
    auto path = text.clip.finish();
    // Text that collected no outline leaves nothing visible.
    intersect_clip(gstate, path ? std::make_shared<const canvas::Path>(std::move(*path)) : nullptr,
                   canvas::FillRule::NonZero, canvas::Matrix{});
}

}  // namespace folivant::render::content
