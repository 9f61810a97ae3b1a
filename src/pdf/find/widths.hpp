#pragma once
// Width tables of fonts, read from their dictionaries exactly, at a cost
// bounded by what the arrays hold and by the codes a string can give: one
// byte for a simple font, two for a composite one. Search and redaction
// measure glyphs with the same tables, so that they agree on where a
// glyph lies.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "cos/object.hpp"

namespace folivant::pdf::find {

// Codes of a simple font are one byte, those of a composite font two.
inline constexpr std::uint32_t one_byte_codes = 256;
inline constexpr std::uint32_t two_byte_codes = 65536;

// Follows a reference among an array's elements; a missing object is null.
using Resolve = std::function<const cos::object::Object&(const cos::object::Object&)>;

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

}  // namespace folivant::pdf::find
