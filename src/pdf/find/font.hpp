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
    // Codes are one byte, or two for Type0 fonts: widths are kept for codes
    // below this bound only, the codes a string can hold.
    static constexpr std::uint32_t code_space = 65536;
    // Writing a /W array stops after this many width entries, overwrites
    // included, as the renderer's does (each range may cover 65536 codes, so
    // a short array could ask for billions, and many fonts may share it).
    static constexpr std::size_t max_width_writes = 4 * std::size_t{code_space};

    extract::FontCodes codes;
    std::vector<double> widths;  // by code, text-space units per unit of font size; NaN: none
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
