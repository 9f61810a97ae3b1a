#pragma once
// Width tables of fonts, read from their dictionaries exactly, at a cost
// bounded by what the arrays hold and by the codes and CIDs they can name:
// a byte's for a simple font, two bytes' for a composite one. Simple fonts
// that name a standard font without /Widths take its widths, as every
// reader measures them. Search, redaction and the renderer measure glyphs
// with the same tables, so that they agree on where a glyph lies.

#include <array>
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

// A simple font's /Widths: entry i goes to code FirstChar + i, up to
// LastChar where it is a number (FirstChar, LastChar and the entries
// directly or through a reference, as readers take them; FirstChar null
// taken as 0), times `unit`. A LastChar below FirstChar leaves every code
// without a width, as readers read it. The table has one_byte_codes
// entries, NaN where none is given (or the entry is no number).
std::vector<double> simple_widths(const cos::object::Array& widths, const cos::object::Object* first_char,
                                  const cos::object::Object* last_char, double unit, const Resolve& resolve);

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
    // The font lists its widths (a simple font's /Widths, which a Type3
    // font must have, or a composite font's /W and /DW): a code without an
    // entry measures default_width, as readers measure it. Otherwise the
    // table holds what a standard font the font names gives, and the
    // renderer takes the program's advance where it gives none.
    bool listed = false;
    // What reading them took: the table's entries and those of a /W array.
    std::size_t entries = 0;

    // The entry of a code or CID, else the default width.
    double width(std::uint32_t index) const {
        // NaN, none given, is the one entry unequal to itself.
        if (index < table.size() && table[index] == table[index]) return table[index];
        return default_width;
    }
};

// A simple font with /Widths (and every Type3 font): those, and for the
// codes they leave out (outside FirstChar..LastChar, past the end of a
// short array, an entry that is no number) its descriptor's
// /MissingWidth, 0 when absent, all in its glyph space (width_unit).
// Without /Widths: the widths of the standard font it names, and for the
// codes these leave out /MissingWidth, else half an em. A composite font:
// its descendant's /W and /DW, else one em. Entries are followed through
// references.
FontWidths font_widths(const cos::object::Dict& font, bool composite, const Resolve& resolve);

// How far one em of a font reaches in text space per unit of font size,
// the measure of its gaps and lines: 1, but a Type3 font's glyph space is
// its own, so its em is guessed from its widths, as pdftotext guesses it:
// the median of its positive widths taken as half an em, turned from its
// glyph space's x scale to its y scale (/FontMatrix). 1 when it has none.
double em_size(const cos::object::Dict& font, const FontWidths& widths, const Resolve& resolve);

// How a composite font of writing mode 1 places its glyphs in a column,
// in text-space units per unit of font size: each CID's vertical
// displacement w1 (negative, downwards) and the position vector (vx, vy)
// from the glyph's horizontal origin to its vertical one.
struct VerticalMetrics {
    // CIDs first..last sharing w1, vx, vy.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::array<double, 3> metric{};
    };
    // From /W2, ascending and apart: as many as the array has ranges of
    // equal metrics, not one per CID, so that a short /W2 naming a wide
    // range costs little to keep.
    std::vector<Run> runs;
    // /DW2 [vy w1]: vx is half the glyph's width.
    double default_vy = 0.88;
    double default_w1 = -1.0;

    // w1, vx, vy of a CID whose horizontal width is `width`.
    std::array<double, 3> metric(std::uint32_t cid, double width) const;
};

// A composite font's descendant's /W2 and /DW2 (default [880 -1000]),
// entries followed through references.
VerticalMetrics vertical_metrics(const cos::object::Dict& font, const Resolve& resolve);

// How far a font's glyphs reach below and above the baseline, in
// text-space units per unit of font size.
struct Extent {
    double descent = -0.2;
    double ascent = 0.8;
};

// The descriptor's /Descent and /Ascent (a composite font's descendant's;
// a Type3 font's in its glyph space, through /FontMatrix) where they are
// usable: both numbers, the ascent above the baseline and within 3 em,
// the descent at or below it and within 3 em (0 and 0, as some producers
// write for unknown, is not usable). Else -0.2 and 0.8 em.
Extent text_extent(const cos::object::Dict& font, const Resolve& resolve);

}  // namespace folivant::pdf::find
