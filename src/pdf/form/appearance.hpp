#pragma once
// Ready-made appearance streams of widgets: form XObjects drawn in the
// standard Helvetica (text and drop-down fields) or ZapfDingbats (check
// marks and radio dots). Every appearance spans the widget's width and
// height from the origin; no /Matrix is written.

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

// The normal appearance of a text or drop-down field: `text` on one line
// in Helvetica, 2 points from the left edge, vertically centred, neither
// wrapped nor shortened. A `font_size` of 0 or less (or NaN) picks a size
// from the height: 4 points less, between 6 and 12.
cos::object::Reference text_appearance(writer::Document& doc, const Rect& rect,
                                       std::string_view text, cos::object::Reference helv,
                                       double font_size);

// The "on" appearance of a check box or radio button: the ZapfDingbats
// character `glyph` ('4' a check mark, 'l' a filled circle) at 2 points
// less than the widget's height, 6 at least.
cos::object::Reference dingbat_appearance(writer::Document& doc, const Rect& rect, char glyph,
                                          cos::object::Reference zadb);

// The "off" appearance: an empty stream with empty resources.
cos::object::Reference empty_appearance(writer::Document& doc, const Rect& rect);

}  // namespace folivant::pdf::form
