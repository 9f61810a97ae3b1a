#pragma once
// A content stream under construction. Each method appends one operator
// with its operands in a fixed textual form (numbers through write_num,
// single spaces between operands, a line feed after the operator) and
// returns the content for further calls. Nothing is parsed, paired or
// validated: callers keep q/Q, BT/ET and marked content balanced.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

#include "cos/bytes.hpp"
#include "graphics/number.hpp"

namespace folivant::graphics {

// One element of a TJ array: glyph codes, or a position adjustment in
// thousandths of text space.
struct TextPart {
    struct Bytes {
        cos::Bytes codes;
    };
    struct Number {
        double value = 0;
    };

    std::variant<Bytes, Number> value;

    TextPart(Bytes b) : value(std::move(b)) {}
    TextPart(Number n) : value(n) {}
};

class Content {
public:
    Content() = default;

    Content& append_raw(cos::ByteView bytes);
    Content& append_raw(std::string_view bytes) { return append_raw(cos::as_bytes(bytes)); }

    Content& begin_text();
    Content& end_text();
    // Names (fonts, images, tags) are written after the slash as they are:
    // callers pass plain ASCII names.
    Content& set_font(std::string_view name, double size);
    Content& set_leading(double leading);
    Content& set_char_spacing(double spacing);
    Content& set_text_matrix(double a, double b, double c, double d, double e, double f);
    Content& next_line();
    Content& show_text_adjusted(std::span<const TextPart> parts);
    // "<" two uppercase hex digits per byte ">", with no line end.
    Content& write_hex_string(cos::ByteView bytes);

    // Components are clamped to 0..1; NaN becomes 0.
    Content& set_fill_rgb(double r, double g, double b);
    Content& set_stroke_rgb(double r, double g, double b);
    Content& set_line_width(double width);
    Content& rect(double x, double y, double width, double height);
    Content& fill();
    Content& stroke();
    Content& concat_matrix(double a, double b, double c, double d, double e, double f);

    Content& do_xobject(std::string_view name);
    // q, the image matrix, Do, Q.
    Content& draw_image(std::string_view name, double x, double y, double width, double height);

    Content& begin_marked_content(std::string_view tag, std::int32_t mcid);
    Content& begin_artifact();
    Content& end_marked_content();

    // Room for `size` bytes in all, so that a stream of about the expected
    // size is made without regrowing.
    void reserve(std::size_t size) { buf_.reserve(size); }
    const cos::Bytes& bytes() const { return buf_; }
    cos::Bytes take() && { return std::move(buf_); }
    bool empty() const { return buf_.empty(); }
    std::size_t size() const { return buf_.size(); }

private:
    friend void write_num(Content& content, double x);

    void text(std::string_view t) { cos::append(buf_, t); }
    void num(double x) { write_num(buf_, x); }
    // Numbers each followed by one space.
    void nums(std::initializer_list<double> values);
    void op(std::string_view name);
    void slash_name(std::string_view name);

    cos::Bytes buf_;
};

}  // namespace folivant::graphics
