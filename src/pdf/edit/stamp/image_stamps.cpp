// Images drawn on a page, text and image watermarks on every page, and raw
// content a host appends.

#include <algorithm>
#include <cmath>

#include "cos/utf8.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/edit/pdfa_claim.hpp"
#include "pdf/image.hpp"
#include "pdf/pdfa_image.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Reference;
using cos::object::Stream;

// Each decode_one step counts as one character, whatever it decodes, so the count is of UTF-8
// sequences rather than bytes.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        (void)cos::utf8::decode_one(text, pos);
        ++count;
    }
    return count;
}

// The centre of the page's displayed box in upright space.
std::pair<double, double> displayed_centre(const PageGeom& geom) {
    // A page shown at 90 or 270 degrees swaps width and height: a 612 by 792 page turned 90 has
    // its centre at (396, 306).
    const bool turned = geom.rotation == 90 || geom.rotation == 270;
    return {(turned ? geom.height : geom.width) / 2, (turned ? geom.width : geom.height) / 2};
}

// The turn and the position are written as one cm, cosine and sine to 5 decimals and the position
// to 2.
void put_turn_at(std::string& out, const Turn& turn, double x, double y) {
    put_fixed_list(out, {turn.c, turn.s, -turn.s, turn.c}, 5);
    out += ' ';
    put_fixed_list(out, {x, y}, 2);
    out += " cm\n";
}

}  // namespace

// Every call adds new objects. An image with alpha gets a separate mask stream referenced as
// SMask, unless the claimed level forbids transparency; then an opaque copy is inserted instead.
std::uint32_t EditableDoc::insert_image(const images::Image& image) {
    // A level without transparency takes the picture as the builder writes
    // it there.
    if (image.alpha && pdfa_forbids_transparency(pdfa)) return insert_image(opaque_image(image));
    cos::object::Dict dict = image::image_xobject_dict(image);
    if (image.alpha) {
        const std::uint32_t mask = take_id();
        objects.insert_or_assign(mask, image::mask_stream(*image.alpha));
        dict.set("SMask", Reference{mask, 0});
    }
    const std::uint32_t num = take_id();
    objects.insert_or_assign(num, Stream{std::move(dict), image.data});
    return num;
}

// There is no fault unless the document claims a PDF/A level.
std::optional<std::string> EditableDoc::image_fault(const images::Image& image) const {
    if (pdfa == PdfaLevel::None) return std::nullopt;
    return pdfa_image_fault(pdfa, output_intent_components(*this), image);
}

std::optional<std::string> EditableDoc::opacity_fault(double opacity) const {
    // Opacity is clamped first, so NaN counts as 0 and is reported when transparency is forbidden.
    if (!pdfa_forbids_transparency(pdfa) || !(clamp_unit(opacity) < 1.0)) return std::nullopt;
    return claim_forbids(pdfa, "an opacity below 1 (transparency)");
}

bool EditableDoc::draw_image_anchored(std::size_t page_index, const images::Image& image, bool bounding_box,
                                      double x, double y, double w, double h, double rotation) {
    if (page_index >= pages.size()) return false;
    const std::uint32_t page = pages[page_index];
    const std::uint32_t num = insert_image(image);
    const PageGeom geom = page_geometry(page);
    const Turn turn(rotation);
    double ox = 0;
    double oy = 0;
    if (bounding_box) {
        // With bounding_box, these are the corners of the turned w by h rectangle, and their
        // minimum is moved to (x, y). At 90 degrees with w 100 and h 50, xs is {0, 0, -50, -50},
        // so ox is 50 and oy is 0.
        const double xs[] = {0, w * turn.c, -h * turn.s, w * turn.c - h * turn.s};
        const double ys[] = {0, w * turn.s, h * turn.c, w * turn.s + h * turn.c};
        ox = -*std::min_element(std::begin(xs), std::end(xs));
        oy = -*std::min_element(std::begin(ys), std::end(ys));
    }
    const std::string name = resource_name(page, "XObject", "Imd" + std::to_string(num), num);
    std::string out = "q\n" + stamp_prefix(*this, geom);
    put_turn_at(out, turn, x + ox, y + oy);
    // An image fills the unit square, so this cm scales it to w by h after the turn.
    put_fixed(out, w, 2);
    out += " 0 0 ";
    put_fixed(out, h, 2);
    out += " 0 0 cm\n/" + name + " Do\nQ\n";
    append_content(page, bytes_of(out));
    add_page_resource(page, "XObject", name, num);
    return true;
}

// Text with no usable font is skipped without a report.
void EditableDoc::watermark_text(std::string_view text, const WatermarkStyle& style) {
    // The callers refuse text no embedded font shows on a document that
    // claims PDF/A.
    const auto stand_in = helvetica_stand_in(text);
    if (!stand_in) return;
    const double size = style.size;
    std::uint32_t font = 0;
    std::string font_base = "Helvwm";
    std::string operand;
    double width = 0;
    if (*stand_in) {
        const StampFont& stamp = stamp_fonts[**stand_in];
        font = stamp.obj_num;
        font_base = stamp.name;
        auto [glyphs, advance] = shape_stamp_run(**stand_in, text, size);
        operand = "<" + glyphs + ">";
        width = advance;
    } else {
        font = helvetica();
        operand = "(" + escape_pdf_literal(text) + ")";
        // Helvetica width is estimated at 0.52 of the size per character: 10 characters at size 40
        // give 208.
        width = 0.52 * size * static_cast<double>(character_count(text));
    }
    const std::uint32_t state = alloc_extgstate(clamp_unit(style.opacity));
    // Zero without the white box: no page then names it.
    const std::uint32_t opaque = style.white_box ? alloc_extgstate(1.0) : 0;
    // The text is centred horizontally on the page centre, and its baseline is set 0.35 of the
    // size below that centre.
    const double tx = -width / 2;
    const double ty = -0.35 * size;
    const Turn turn(style.rotation);
    const Rgb colour = clamp_colour(style.colour);

    for (const std::uint32_t page : pages) {
        const PageGeom geom = page_geometry(page);
        const auto [cx, cy] = displayed_centre(geom);
        const std::string font_name = resource_name(page, "Font", font_base, font);
        const std::string state_name = resource_name(page, "ExtGState", "GSwm", state);
        const std::string opaque_name = opaque ? resource_name(page, "ExtGState", "GSwmO", opaque) : std::string();

        // The upright matrix comes first, so the centre computed in upright space lands at the
        // displayed centre.
        std::string out = "q\n" + geom.upright_cm() + "q\n";
        put_turn_at(out, turn, cx, cy);
        if (opaque) {
            out += "/" + opaque_name + " gs\n1 1 1 rg\n";
            // The white box extends a quarter of the size past the text on each side and spans
            // from 0.6 below the baseline origin to 0.9 above it.
            put_fixed_list(out, {tx - 0.25 * size, -0.6 * size, width + 0.5 * size, 1.5 * size}, 2);
            out += " re f\n";
        }
        // With the white box the text is also drawn at full opacity; the opacity state is still
        // bound on the page.
        out += "/" + (opaque ? opaque_name : state_name) + " gs\nBT\n/" + font_name + " ";
        put_fixed(out, size, 2);
        out += " Tf\n";
        put_colour(out, colour);
        // The text matrix carries no rotation, because the turn was already applied by cm.
        out += " rg\n1 0 0 1 ";
        put_fixed_list(out, {tx, ty}, 2);
        out += " Tm\n" + operand + " Tj\nET\nQ\nQ\n";
        append_content(page, bytes_of(out));
        add_page_resource(page, "Font", font_name, font);
        add_page_resource(page, "ExtGState", state_name, state);
        if (opaque) add_page_resource(page, "ExtGState", opaque_name, opaque);
    }
}

// One image object and one opacity state are shared by every page.
void EditableDoc::watermark_image(const images::Image& image, double width, double height, double opacity,
                                  double rotation) {
    const std::uint32_t num = insert_image(image);
    const std::uint32_t state = alloc_extgstate(clamp_unit(opacity));
    const Turn turn(rotation);
    for (const std::uint32_t page : pages) {
        const PageGeom geom = page_geometry(page);
        const auto [cx, cy] = displayed_centre(geom);
        const std::string image_name = resource_name(page, "XObject", "Imwm", num);
        const std::string state_name = resource_name(page, "ExtGState", "GSwm", state);
        // The opacity state is set outside the inner q, so it applies to the image drawn inside.
        std::string out = "q\n" + geom.upright_cm() + "/" + state_name + " gs\nq\n";
        put_turn_at(out, turn, cx, cy);
        put_fixed(out, width, 2);
        out += " 0 0 ";
        // The translation of minus half the width and minus half the height centres the image on
        // the turned page centre.
        put_fixed_list(out, {height, -width / 2, -height / 2}, 2);
        out += " cm\n/" + image_name + " Do\nQ\nQ\n";
        append_content(page, bytes_of(out));
        add_page_resource(page, "XObject", image_name, num);
        add_page_resource(page, "ExtGState", state_name, state);
    }
}

// An out-of-range page is ignored. The host's bytes are wrapped in q and Q, so state they change
// stays inside, and they go into a new stream added after the page's existing contents.
void EditableDoc::overlay_page(std::size_t page_index, cos::ByteView content) {
    if (page_index >= pages.size()) return;
    const std::uint32_t page = pages[page_index];
    cos::Bytes data;
    // The five extra bytes are the "q\n" before the content and the "\nQ\n" after it.
    data.reserve(content.size() + 5);
    data.push_back('q');
    data.push_back('\n');
    data.insert(data.end(), content.begin(), content.end());
    for (const char c : std::string_view("\nQ\n")) data.push_back(static_cast<std::uint8_t>(c));
    cos::object::Array list = page_contents(objects, page);
    list.emplace_back(Reference{add_content_stream(*this, std::move(data)), 0});
    set_page_key(*this, page, "Contents", std::move(list));
}

}  // namespace folivant::pdf::edit
