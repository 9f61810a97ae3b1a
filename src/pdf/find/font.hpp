#pragma once
// What the text-search interpreter knows of a font: the text of its codes
// (as extraction reads them) and their widths, read from the font
// dictionaries (no font program).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/object.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract/font_info.hpp"

namespace folivant::pdf::find {

struct FFont {
    extract::FontCodes codes;
    // By code, text-space units per unit of font size (find/widths.hpp);
    // NaN: none.
    std::vector<double> widths;
    double default_width = 0.5;

    // The width of a code: its entry, else the default width.
    double width(std::uint32_t code) const;
    std::size_t weight() const { return codes.weight() + widths.size() / 8; }
};

// The record of one font dictionary.
FFont font_record(const parser::reader::PdfReader& reader, const cos::object::Dict& font,
                  extract::ToUnicodeMaps& maps);

// The record of text shown without a usable font: read as extraction reads
// it (Windows-1252), each code the default width of a simple font.
FFont no_font_record();

}  // namespace folivant::pdf::find
