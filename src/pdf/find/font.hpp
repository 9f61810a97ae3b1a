#pragma once
// What the text interpreters of search and extraction know of a font: how
// its codes split and what text they give (as extraction reads them),
// their widths, how far its glyphs reach above and below the baseline,
// and for a font that writes downwards how its glyphs stand in the column,
// read from the font dictionaries (no font program).

#include <array>
#include <cstddef>
#include <cstdint>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract/font_info.hpp"
#include "pdf/find/widths.hpp"

namespace folivant::pdf::find {

struct FFont {
    extract::FontCodes codes;
    FontWidths widths;
    Extent extent;
    // A composite font whose CMap has writing mode 1: its glyphs advance
    // downwards, placed by `column`.
    bool vertical = false;
    VerticalMetrics column;
    // What one em of the font is in text-space units per unit of font size
    // (widths.hpp, em_size).
    double em = 1;
    // The largest magnitude of any width a code can have (NaN when a
    // width is not finite): bounds how far a string can reach.
    double widest = 0;

    // The CID of a composite font's code, a simple font's code itself.
    std::uint32_t index(std::uint32_t code) const {
        const auto* cids = codes.cid_codes();
        return cids != nullptr ? cids->cid(code) : code;
    }
    // The width of a code: a composite font's by the CID its CMap gives it.
    double width(std::uint32_t code) const { return widths.width(index(code)); }
    std::size_t weight() const {
        return codes.weight() + widths.table.size() / 8 + column.runs.size();
    }
};

// The record of one font dictionary.
FFont font_record(const parser::reader::PdfReader& reader, const cos::object::Dict& font,
                  extract::ToUnicodeMaps& maps);

// The record of text shown without a usable font: read as extraction reads
// it (Windows-1252), each code the default width of a simple font.
FFont no_font_record();

}  // namespace folivant::pdf::find
