#pragma once
// Ready-made appearance streams of widgets: form XObjects drawn in the
// standard Helvetica or an embedded font (text and drop-down fields), and
// ZapfDingbats or plain paths (check marks and radio dots). Every
// appearance spans the widget's width and height from the origin; no
// /Matrix is written.

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "pdf/form/field.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::form {

// Adds a form XObject whose data is `content`, unfiltered, with /BBox
// [0 0 width height]. The resources map `font_name` to `font`; an empty
// name gives empty resources and `font` is ignored.
cos::object::Reference form_xobject(writer::Document& doc, cos::Bytes content,
                                    cos::object::Reference font, std::string_view font_name,
                                    double width, double height);

// The body of a literal string holding `text` in WinAnsiEncoding: a
// character without a WinAnsi code (line feeds and other controls among
// them) becomes "?", parentheses and backslashes are escaped, and bytes
// outside 32..126 are written as three octal digits.
std::string winansi_literal(std::string_view text);

// A field's text ready to be shown: the font's resource name and
// dictionary, and the string operand of Tj ("(...)" or "<...>"). An empty
// operand draws no text at all and needs no font resource.
struct ShownText {
    std::string resource;
    cos::object::Reference font;
    std::string operand;
};

// The Helvetica form of `text`: resource Helv, a WinAnsi literal.
ShownText helvetica_text(std::string_view text, cos::object::Reference helv);

// The normal appearance of a text or drop-down field: the text on one line,
// 2 points from the left edge, vertically centred, neither wrapped nor
// shortened. A `font_size` of 0 or less (or NaN) picks a size from the
// height: 4 points less, between 6 and 12.
cos::object::Reference text_appearance(writer::Document& doc, const Rect& rect,
                                       const ShownText& text, double font_size);

// The "on" appearance of a check box or radio button: the ZapfDingbats
// character `glyph` ('4' a check mark, 'l' a filled circle) at 2 points
// less than the widget's height, 6 at least.
cos::object::Reference dingbat_appearance(writer::Document& doc, const Rect& rect, char glyph,
                                          cos::object::Reference zadb);

// The marks of check boxes and radio buttons drawn as paths, for files
// whose fonts must all be embedded.
enum class Mark : std::uint8_t { Check, Dot };

// The "on" appearance with `mark` filled in black: a check mark or a disc
// inside the widget, 1 point from its shorter side's edges.
cos::object::Reference mark_appearance(writer::Document& doc, const Rect& rect, Mark mark);
// Its content, for a box w by h.
cos::Bytes mark_content(double w, double h, Mark mark);

// The "off" appearance: an empty stream with empty resources.
cos::object::Reference empty_appearance(writer::Document& doc, const Rect& rect);

}  // namespace folivant::pdf::form
