/*
 * Turns a page dictionary into pixels. The media and crop boxes, inherited through Parent, give
 * the visible rectangle, Rotate gives a quarter turn, and the scale gives the raster's size. A
 * transform from page space to pixels is built to match, and the page content runs through the
 * content renderer, followed by form-field values. A refusal or an exhausted work budget turns the
 * whole result into an error. The PNG path renders the same way and encodes the finished raster.
 */
#include "render/page.hpp"

#include <algorithm>
#include <cmath>

#include "images/rgba_png.hpp"
#include "pdf/extract/page_source.hpp"
#include "pdf/extract/value_widgets.hpp"
#include "pdf/geometry/measure.hpp"
#include "render/content.hpp"
#include "render/gstate.hpp"
#include "render/numbers.hpp"
#include "render/resources.hpp"

namespace folivant::render {

namespace {

using cos::object::Dict;
using cos::object::Object;

// Pages rotate by quarter turns only; every other value is 0.
std::int32_t rotation_of(const parser::reader::PdfReader& reader, const Dict& page) {
    const Object* value = pdf::geometry::inherited(reader, page, "Rotate");
    const auto turn = value != nullptr ? value->as_int() : std::nullopt;
    if (!turn) return 0;
    // The integer is cut to its low 32 bits before the remainder, and a negative remainder is
    // moved into 0..359, so -90 gives 270 and 450 gives 90; 45 is no quarter turn and gives 0.
    std::int32_t degrees = static_cast<std::int32_t>(static_cast<std::uint32_t>(*turn)) % 360;
    if (degrees < 0) degrees += 360;
    return degrees == 90 || degrees == 180 || degrees == 270 ? degrees : 0;
}

// A side in pixels: at least one, saturating into 32 bits.
std::uint32_t pixels(float points, float scale) {
    float v = std::round(points * scale);
    // The negated test also catches NaN, which gives a one-pixel side; 612 points at scale 1.5
    // round to 918.
    if (!(v >= 1.0f)) v = 1.0f;
    return v >= 4294967296.0f ? UINT32_MAX : static_cast<std::uint32_t>(v);
}

// Maps the visible box (corner x0, y0, size w by h) onto the raster at scale s, flipping y so that
// page y0 + h lands on row 0 unturned: with s 2, y0 0 and h 792, y 792 gives 0 and y 0 gives 1584.
canvas::Matrix base_transform(std::int32_t rotation, float s, float x0, float y0, float w, float h) {
    const float sw = s * w;
    const float sh = s * h;
    switch (rotation) {
        case 90: return {0, s, s, 0, -s * y0, -s * x0};
        case 180: return {-s, 0, 0, s, s * x0 + sw, -s * y0};
        case 270: return {0, -s, -s, 0, s * y0 + sh, s * x0 + sw};
        default: return {s, 0, 0, -s, -s * x0, s * y0 + sh};
    }
}

// The first Resources entry of the page or its ancestors that is a
// dictionary.
const Dict* resources_of(const parser::reader::PdfReader& reader, const Dict& page) {
    const Dict* node = &page;
    // The walk is bounded by the inheritance depth, so a Parent chain that loops ends with no
    // resources; an entry that does not resolve to a dictionary is passed over for the parent's.
    for (std::size_t i = 0; i < pdf::geometry::max_inherit_depth && node != nullptr; ++i) {
        if (const Object* entry = node->get("Resources")) {
            if (const Dict* dict = reader.resolve_dict(*entry)) return dict;
        }
        const Object* parent = node->get("Parent");
        node = parent != nullptr ? reader.resolve_dict(*parent) : nullptr;
    }
    return nullptr;
}

}  // namespace

std::optional<std::array<float, 4>> inherited_rect(const parser::reader::PdfReader& reader, const Dict& page,
                                                   std::string_view key) {
    const Object* value = pdf::geometry::inherited(reader, page, key);
    const auto* items = value != nullptr ? value->as_array() : nullptr;
    // Elements past the fourth are ignored; any of the four that is not a number after resolving
    // rejects the whole rectangle.
    if (items == nullptr || items->size() < 4) return std::nullopt;
    std::array<float, 4> rect{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = reader.resolve((*items)[i]).as_number();
        if (!number) return std::nullopt;
        rect[i] = narrow(*number);
    }
    return rect;
}

RenderResult<canvas::Pixmap> render_page(const parser::reader::PdfReader& reader, const Dict& page,
                                         const RenderOptions& options) {
    const auto media = inherited_rect(reader, page, "MediaBox");
    if (!media) return std::unexpected(RenderError{RenderError::NoMediaBox{}});
    const auto [m0, m1, m2, m3] = *media;
    // The media box is normalised, so [612 792 0 0] reads as 0 0 612 792.
    const float mx0 = std::min(m0, m2), my0 = std::min(m1, m3), mx1 = std::max(m0, m2), my1 = std::max(m1, m3);
    const auto crop = inherited_rect(reader, page, "CropBox").value_or(*media);
    // The crop box is clipped to the media box as given: crop 0 0 600 800 within media 0 0 612 792
    // leaves 0 0 600 792. A crop box that misses the media box or has its corners reversed leaves
    // no area, and the whole media box is used instead.
    float x0 = std::max(crop[0], mx0), y0 = std::max(crop[1], my0), x1 = std::min(crop[2], mx1),
          y1 = std::min(crop[3], my1);
    if (!(x1 - x0 > 0.0f && y1 - y0 > 0.0f)) x0 = mx0, y0 = my0, x1 = mx1, y1 = my1;
    const float w = x1 - x0;
    const float h = y1 - y0;
    // Still no area means the media box itself is degenerate or not finite.
    if (!(w > 0.0f && h > 0.0f)) return std::unexpected(RenderError{RenderError::NoMediaBox{}});

    const std::int32_t rotation = rotation_of(reader, page);
    std::uint32_t width = pixels(w, options.scale);
    std::uint32_t height = pixels(h, options.scale);
    // A quarter turn either way lays the page on its side, so the raster's sides trade places,
    // matching base_transform.
    if (rotation == 90 || rotation == 270) std::swap(width, height);
    if (width == 0 || height == 0 || (options.max_dim != 0 && (width > options.max_dim || height > options.max_dim))) {
        return std::unexpected(RenderError{RenderError::BitmapTooLarge{width, height}});
    }
    // One spare byte per row: the PNG encoder filters the rows in place, and
    // a filtered row is one byte longer.
    auto pixmap = canvas::Pixmap::create(width, height, height);
    if (!pixmap) return std::unexpected(RenderError{RenderError::PixmapAllocFailed{}});
    // Each background byte is scaled from 0..255 to the 0..1 that fill takes.
    if (const auto& bg = options.background) {
        pixmap->fill(static_cast<float>((*bg)[0]) / 255.0f, static_cast<float>((*bg)[1]) / 255.0f,
                     static_cast<float>((*bg)[2]) / 255.0f, static_cast<float>((*bg)[3]) / 255.0f);
    }

    const Resources resources(reader, resources_of(reader, page));
    // Before the renderer, whose caches know their fonts by address.
    pdf::extract::ValueWidgets values(reader);
    {
        // The renderer paints into pixmap and lives only in this block, so it is destroyed before
        // the pixmap is moved out below.
        content::Renderer renderer(reader, *pixmap, base_transform(rotation, options.scale, x0, y0, w, h));
        const cos::Bytes content = pdf::extract::page_content(renderer.reads(), page);
        // Each stop_if_refused follows reads that may be refused, and each grant_for comes before
        // a run and is sized by the content about to run.
        renderer.stop_if_refused();
        renderer.grant_for(content.size());
        renderer.run(content, pdf::extract::content_role(page), resources, gstate::GState{}, 0);
        // Form fields without an appearance that show their values; no
        // other annotation is drawn.
        for (const pdf::extract::ValueDrawn& drawn : values.page(page, renderer.reads())) {
            renderer.stop_if_refused();
            // Once the budget is spent, the remaining field values are not drawn, and the spent
            // check after the loop reports it.
            if (renderer.spent()) break;
            renderer.grant_for(drawn.content.size());
            const Resources own(reader, drawn.resources);
            renderer.run_placed(drawn.content, {"annotation", {}, drawn.entry}, own, narrow(drawn.x), narrow(drawn.y),
                                narrow(drawn.width), narrow(drawn.height));
        }
        renderer.stop_if_refused();
        // A page drawn in part would pass for the whole page.
        if (const auto& refusal = renderer.refusal()) {
            return std::unexpected(RenderError{RenderError::ContentRefused{*refusal}});
        }
        if (renderer.spent()) return std::unexpected(RenderError{RenderError::TooMuchWork{}});
    }
    return std::move(*pixmap);
}

RenderResult<cos::Bytes> render_page_to_png(const parser::reader::PdfReader& reader, const Dict& page,
                                            const RenderOptions& options) {
    auto painted = render_page(reader, page, options);
    if (!painted) return std::unexpected(painted.error());
    canvas::Pixmap& pixmap = *painted;
    const auto straight_row = [&](std::uint32_t y, std::span<std::uint8_t> row) { pixmap.straight_row(y, row.data()); };
    auto png = images::encode_rgba_png(pixmap.width(), pixmap.height(), straight_row, pixmap.memory());
    if (!png) return std::unexpected(RenderError{RenderError::PngEncodeFailed{png.error().detail}});
    return std::move(*png);
}

}  // namespace folivant::render
