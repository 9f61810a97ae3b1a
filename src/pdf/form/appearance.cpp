/*
 * Builds widget appearance streams as Form XObjects. Each producer writes content in the widget's
 * own coordinates, and form_xobject wraps it with a BBox from the origin to the rectangle's width
 * and height. When a resource name is given, form_xobject also adds that one font resource. Text
 * fields show a literal of WinAnsi bytes in Helvetica. Check boxes draw a ZapfDingbats glyph or a
 * filled tick or disc path, and empty widgets get an empty form. Sizes are derived from the
 * rectangle, and numbers are written with two decimals.
 */
#include "pdf/form/appearance.hpp"

#include <algorithm>

#include "cos/serialize.hpp"
#include "cos/utf8.hpp"
#include "graphics/content.hpp"
#include "pdf/form/number_format.hpp"
#include "pdf/helvetica.hpp"

namespace folivant::pdf::form {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Reference;
using cos::object::Stream;

namespace {

// A Rect is [x0 y0 x1 y1]. Widths and heights are taken as they come, so they are negative when
// the corners are reversed.
double width_of(const Rect& r) { return r[2] - r[0]; }
double height_of(const Rect& r) { return r[3] - r[1]; }

// Writes three octal digits, most significant first, so 233 becomes \351.
void append_octal(std::string& out, std::uint8_t b) {
    out.push_back('\\');
    out.push_back(static_cast<char>('0' + (b >> 6)));
    out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
    out.push_back(static_cast<char>('0' + (b & 7)));
}

}  // namespace

Reference form_xobject(writer::Document& doc, cos::Bytes content, Reference font,
                       std::string_view font_name, double width, double height) {
    Dict resources;
    // An empty name means the content uses no font, so the form gets empty resources.
    if (!font_name.empty()) resources.set("Font", Dict().with(Name(font_name), font));
    Stream stream;
    stream.dict = Dict()
                      .with("Type", Name("XObject"))
                      .with("Subtype", Name("Form"))
                      .with("FormType", 1)
                      .with("BBox", Array{0.0, 0.0, cos::serialize::computed(width), cos::serialize::computed(height)})
                      .with("Resources", std::move(resources));
    stream.data = std::move(content);
    return doc.add(std::move(stream));
}

std::string winansi_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = cos::utf8::decode_one(text, pos);
        // Characters that fail to decode, or that have no WinAnsi byte, become '?'.
        const std::uint8_t b = (c ? helvetica::unicode_to_winansi(*c) : std::nullopt).value_or('?');
        if (b == '(' || b == ')' || b == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(b));
        } else if (b < 32 || b > 126) {
            append_octal(out, b);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

ShownText helvetica_text(std::string_view text, Reference helv) {
    return ShownText{"Helv", helv, "(" + winansi_literal(text) + ")"};
}

Reference text_appearance(writer::Document& doc, const Rect& rect, const ShownText& text,
                          double font_size) {
    const double h = height_of(rect);
    graphics::Content content;
    // An empty operand still gets the /Tx marked-content pair, with no text and no font resource.
    if (text.operand.empty()) {
        content.append_raw("/Tx BMC\nEMC");
        return form_xobject(doc, std::move(content).take(), Reference{}, "", width_of(rect), h);
    }
    // Without a positive size, the height minus 4 is clamped to 6..12, so a height of 20 gives 12
    // and a height of 8 gives 6. The baseline centres the size within the height but stays at
    // least 2 above the bottom, so height 20 with size 12 gives 4. The text starts 2 in from the
    // left.
    const double size = font_size > 0 ? font_size : std::min(12.0, std::max(6.0, h - 4));
    const double baseline = std::max((h - size) / 2, 2.0);
    content.append_raw("/Tx BMC\nq\nBT\n/")
        .append_raw(text.resource)
        .append_raw(" ")
        .append_raw(two_decimals(size))
        .append_raw(" Tf\n0 g\n2 ")
        .append_raw(two_decimals(baseline))
        .append_raw(" Td\n")
        .append_raw(text.operand)
        .append_raw(" Tj\nET\nQ\nEMC");
    return form_xobject(doc, std::move(content).take(), text.font, text.resource,
                        width_of(rect), h);
}

Reference dingbat_appearance(writer::Document& doc, const Rect& rect, char glyph,
                             Reference zadb) {
    const double h = height_of(rect);
    // The size is the height minus 2, at least 6, and the glyph is placed 2 in from the lower left
    // corner. The glyph byte goes into the literal as it is.
    const double size = std::max(h - 2, 6.0);
    graphics::Content content;
    content.append_raw("q\nBT\n/ZaDb ")
        .append_raw(two_decimals(size))
        .append_raw(" Tf\n0 g\n2 2 Td\n(")
        .append_raw(std::string_view(&glyph, 1))
        .append_raw(") Tj\nET\nQ");
    return form_xobject(doc, std::move(content).take(), zadb, "ZaDb", width_of(rect), h);
}

Reference mark_appearance(writer::Document& doc, const Rect& rect, Mark mark) {
    const double w = width_of(rect);
    const double h = height_of(rect);
    return form_xobject(doc, mark_content(w, h, mark), Reference{}, "", w, h);
}

cos::Bytes mark_content(double w, double h, Mark mark) {
    // A square box of side s centred in the widget.
    const double s = std::max(std::min(w, h) - 2, 1.0);
    const double x = (w - s) / 2;
    const double y = (h - s) / 2;
    const auto point = [&](double px, double py) {
        return two_decimals(x + px * s) + " " + two_decimals(y + py * s);
    };
    std::string path = "q\n0 g\n";
    if (mark == Mark::Check) {
        // A tick as one closed outline: short stroke down, long stroke up.
        path += point(0.05, 0.55) + " m\n" + point(0.38, 0.08) + " l\n" + point(0.95, 0.88) +
                " l\n" + point(0.83, 0.97) + " l\n" + point(0.38, 0.32) + " l\n" +
                point(0.16, 0.64) + " l\nh\nf\nQ";
    } else {
        // A disc of radius 0.3 s from four Bézier quarters.
        constexpr double r = 0.3;
        // 0.5523 is the usual factor for approximating a quarter circle with a cubic Bézier,
        // scaled here by the radius.
        constexpr double k = 0.5523 * r;
        const double c = 0.5;
        // Draws four quarters anticlockwise from the rightmost point, then closes and fills them
        // with the black set above.
        path += point(c + r, c) + " m\n" + point(c + r, c + k) + " " + point(c + k, c + r) + " " +
                point(c, c + r) + " c\n" + point(c - k, c + r) + " " + point(c - r, c + k) + " " +
                point(c - r, c) + " c\n" + point(c - r, c - k) + " " + point(c - k, c - r) + " " +
                point(c, c - r) + " c\n" + point(c + k, c - r) + " " + point(c + r, c - k) + " " +
                point(c + r, c) + " c\nh\nf\nQ";
    }
    return cos::to_bytes(path);
}

Reference empty_appearance(writer::Document& doc, const Rect& rect) {
    // With no content and no resources, the widget shows nothing within its rectangle.
    return form_xobject(doc, {}, Reference{}, "", width_of(rect), height_of(rect));
}

}  // namespace folivant::pdf::form
