#pragma once
// Width tables of fonts, read from their dictionaries exactly, at a cost
// bounded by what the arrays hold and by the codes and CIDs they can name:
// a byte's for a simple font, two bytes' for a composite one. Simple fonts
// that name a standard font without /Widths take its widths, as every
// reader measures them. Search, redaction and the renderer measure glyphs
// with the same tables, so that they agree on where a glyph lies.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/object.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::find {

// Codes of a simple font are one byte; a composite font's widths are given
// for CIDs below two_byte_codes.
inline constexpr std::uint32_t one_byte_codes = 256;
inline constexpr std::uint32_t two_byte_codes = 65536;

using Resolve = pdf::Resolve;

// What a width of a simple font's /Widths is in text-space units per unit
// of font size: a thousandth, but for a Type3 font the first number of its
// /FontMatrix (its glyph space is its own).
double width_unit(const cos::object::Dict& font, const Resolve& resolve);

// A simple font's /Widths: entry i goes to code FirstChar + i (FirstChar
// and the entries directly or through a reference, as readers take them;
// null taken as 0), times `unit`. The table has one_byte_codes entries,
// NaN where none is given.
std::vector<double> simple_widths(const cos::object::Array& widths, const cos::object::Object* first_char,
                                  double unit, const Resolve& resolve);

// A composite font's /W, `c [w1 w2 ...]` and `c last w` entries (each
// number directly or through a reference), in text-space units per unit
// of font size. The table runs to the highest
// code given below two_byte_codes, NaN where none is given. Where entries
// overlap, the later one holds, as if each were written in order; yet each
// code is written once, so that a short array of wide ranges costs no more
// than the code space.
std::vector<double> cid_widths(const cos::object::Array& w, const Resolve& resolve);

// The widths of a standard font (fonts/standard_fonts.hpp) that a simple
// font names, for each of its codes by the glyph name its encoding gives
// the code: its /Differences name, else that of its base encoding, else
// that of the standard font's own encoding. A table of one_byte_codes
// entries, NaN where the font has no glyph of that name (Symbol and
// ZapfDingbats: the width of the code in their own encoding); empty for a
// font that names no standard font.
std::vector<double> standard_widths(const cos::object::Dict& font, const Resolve& resolve);

// How a font measures its codes.
struct FontWidths {
    // By code for a simple font, by CID for a composite one, in text-space
    // units per unit of font size; NaN where none is given.
    std::vector<double> table;
    double default_width = 0.5;
    // What reading them took: the table's entries and those of a /W array.
    std::size_t entries = 0;

    // The entry of a code or CID, else the default width.
    double width(std::uint32_t index) const;
};

// A simple font: its /Widths, else the widths of the standard font it
// names, and for the codes these leave out its descriptor's /MissingWidth,
// else half an em. A composite font: its descendant's /W and /DW, else one
// em. Entries are followed through references.
FontWidths font_widths(const cos::object::Dict& font, bool composite, const Resolve& resolve);

}  // namespace folivant::pdf::find
