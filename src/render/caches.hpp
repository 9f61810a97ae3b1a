#pragma once
// What one page render decodes once and shares between its runs: fonts,
// image pixmaps, form content, the resources of forms and Type3 fonts and
// the masks of Type3 glyphs, keyed by the object that holds them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "fonts/handles.hpp"
#include "pdf/extract/font_cmap.hpp"
#include "render/canvas/canvas.hpp"
#include "render/font/glyph_procedure.hpp"
#include "render/glyph_masks.hpp"
#include "render/object_key.hpp"
#include "render/resources.hpp"

namespace folivant::render::font {
class LoadedFont;
}

namespace folivant::render::content {

struct RenderCaches {
    // Decoded image pixels kept at most; beyond this, images are decoded
    // at each use.
    static constexpr std::uint64_t max_image_bytes = std::uint64_t{256} << 20;
    // Distinct fonts one render loads.
    static constexpr std::size_t max_fonts = 1024;

    // The renderer's own FreeType library, shared by the fonts it loads.
    std::shared_ptr<FT_LibraryRec_> freetype;
    // An empty entry records a font that failed to load.
    std::map<ObjectKey, std::shared_ptr<const font::LoadedFont>> fonts;
    // The CMaps of composite fonts, each predefined one read once.
    pdf::extract::FontCMaps cmaps;
    // Stencil masks depend on the fill colour, which is part of their key,
    // and images kept reduced on the size they are kept at (width << 32 |
    // height).
    std::map<std::tuple<ObjectKey, std::uint32_t, std::uint64_t>, std::shared_ptr<const canvas::Pixmap>> images;
    std::uint64_t image_bytes = 0;
    // Images and soft masks decoded at least once: decoding one again
    // draws on the reader's budget.
    std::set<ObjectKey> decoded_images;
    // Form and Type3 glyph content kept at most, likewise: beyond this, it
    // is decoded at each use. Every reading after the first, kept or
    // decoded again, draws on the reader's budget
    // (parser/reader/stream_reads.hpp).
    static constexpr std::uint64_t max_form_bytes = std::uint64_t{256} << 20;
    std::map<ObjectKey, std::shared_ptr<const cos::Bytes>> forms;
    std::uint64_t form_bytes = 0;
    // Forms, glyph procedures, images and soft masks whose bytes have grown
    // the render's work.
    std::set<ObjectKey> counted;
    // By the resource dictionary, which lives as long as the reader: a form
    // drawn many times would otherwise index its resources at every run.
    std::unordered_map<const cos::object::Dict*, std::unique_ptr<const Resources>> resources;
    // What the first operator of each Type3 glyph procedure drawn says,
    // and whether its glyph may be kept as a mask: not once it painted
    // beyond the box it declares.
    struct Procedure {
        font::ProcedureHead head;
        bool maskable = true;
    };
    std::map<ObjectKey, Procedure> procedures;
    GlyphMasks glyph_masks;
};

}  // namespace folivant::render::content
