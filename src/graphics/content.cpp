/*
 * Builds every operator from private steps: nums writes each number with a trailing space,
 * slash_name writes a name after a slash, text copies bytes as they are, and op writes the
 * operator and its line feed. So set_font("F1", 12) appends "/F1 12 Tf\n" and rect(0, 0, 10.5, 20)
 * appends "0 0 10.5 20 re\n".
 */
#include "graphics/content.hpp"

#include <cmath>

namespace folivant::graphics {

namespace {

// The NaN test comes first because both comparisons are false for NaN, which would otherwise pass
// through unchanged.
double clamp_component(double c) {
    if (std::isnan(c) || c < 0) return 0;
    if (c > 1) return 1;
    return c;
}

}  // namespace

void Content::nums(std::initializer_list<double> values) {
    for (const double v : values) {
        num(v);
        buf_.push_back(' ');
    }
}

void Content::op(std::string_view name) {
    text(name);
    buf_.push_back('\n');
}

void Content::slash_name(std::string_view name) {
    buf_.push_back('/');
    text(name);
}

Content& Content::append_raw(cos::ByteView bytes) {
    cos::append(buf_, bytes);
    return *this;
}

Content& Content::begin_text() {
    op("BT");
    return *this;
}

Content& Content::end_text() {
    op("ET");
    return *this;
}

Content& Content::set_font(std::string_view name, double size) {
    slash_name(name);
    buf_.push_back(' ');
    nums({size});
    op("Tf");
    return *this;
}

Content& Content::set_leading(double leading) {
    nums({leading});
    op("TL");
    return *this;
}

Content& Content::set_char_spacing(double spacing) {
    nums({spacing});
    op("Tc");
    return *this;
}

Content& Content::set_text_matrix(double a, double b, double c, double d, double e, double f) {
    nums({a, b, c, d, e, f});
    op("Tm");
    return *this;
}

Content& Content::next_line() {
    op("T*");
    return *this;
}

// Numbers bring their own trailing space and hex strings need none, so parts Bytes{0x00, 0x41},
// Number{-120}, Bytes{0x42} give "[<0041>-120 <42>] TJ\n".
Content& Content::show_text_adjusted(std::span<const TextPart> parts) {
    buf_.push_back('[');
    for (const TextPart& part : parts) {
        if (const auto* n = std::get_if<TextPart::Number>(&part.value)) {
            nums({n->value});
        } else {
            write_hex_string(std::get<TextPart::Bytes>(part.value).codes);
        }
    }
    text("] ");
    op("TJ");
    return *this;
}

Content& Content::write_hex_string(cos::ByteView bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Two digits per byte plus the two brackets, reserved in one step.
    buf_.reserve(buf_.size() + 2 * bytes.size() + 2);
    buf_.push_back('<');
    for (const std::uint8_t b : bytes) {
        buf_.push_back(static_cast<std::uint8_t>(digits[b >> 4]));
        buf_.push_back(static_cast<std::uint8_t>(digits[b & 0x0F]));
    }
    buf_.push_back('>');
    return *this;
}

Content& Content::set_fill_rgb(double r, double g, double b) {
    nums({clamp_component(r), clamp_component(g), clamp_component(b)});
    op("rg");
    return *this;
}

Content& Content::set_stroke_rgb(double r, double g, double b) {
    nums({clamp_component(r), clamp_component(g), clamp_component(b)});
    op("RG");
    return *this;
}

Content& Content::set_line_width(double width) {
    nums({width});
    op("w");
    return *this;
}

Content& Content::rect(double x, double y, double width, double height) {
    nums({x, y, width, height});
    op("re");
    return *this;
}

Content& Content::fill() {
    op("f");
    return *this;
}

Content& Content::stroke() {
    op("S");
    return *this;
}

Content& Content::concat_matrix(double a, double b, double c, double d, double e, double f) {
    nums({a, b, c, d, e, f});
    op("cm");
    return *this;
}

Content& Content::do_xobject(std::string_view name) {
    slash_name(name);
    // slash_name writes no space of its own, so the separator before Do is added here.
    text(" ");
    op("Do");
    return *this;
}

// The matrix maps the unit square onto width by height at x, y, inside q/Q so it does not outlast
// the image; draw_image("Im1", 10, 20, 100, 50) gives "q\n100 0 0 50 10 20 cm\n/Im1 Do\nQ\n".
Content& Content::draw_image(std::string_view name, double x, double y, double width,
                             double height) {
    op("q");
    concat_matrix(width, 0, 0, height, x, y);
    do_xobject(name);
    op("Q");
    return *this;
}

// With tag "P" and mcid 3 this writes "/P <</MCID 3>> BDC\n"; the id goes through num, so it is
// written as an integer.
Content& Content::begin_marked_content(std::string_view tag, std::int32_t mcid) {
    slash_name(tag);
    text(" <</MCID ");
    num(mcid);
    text(">> ");
    op("BDC");
    return *this;
}

Content& Content::begin_artifact() {
    // The fixed tag and the operator are written as one piece of text.
    op("/Artifact BMC");
    return *this;
}

Content& Content::end_marked_content() {
    op("EMC");
    return *this;
}

}  // namespace folivant::graphics
