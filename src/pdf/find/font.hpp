#pragma once
// What the text-search interpreter knows of a font: how its codes split and
// what text they give (as extraction reads them), and their widths, read
// from the font dictionaries (no font program).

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

    // The width of a code: a composite font's by the CID its CMap gives it.
    double width(std::uint32_t code) const {
        const auto* cids = codes.cid_codes();
        return widths.width(cids != nullptr ? cids->cid(code) : code);
    }
    std::size_t weight() const { return codes.weight() + widths.table.size() / 8; }
};

// The record of one font dictionary.
FFont font_record(const parser::reader::PdfReader& reader, const cos::object::Dict& font,
                  extract::ToUnicodeMaps& maps);

// The record of text shown without a usable font: read as extraction reads
// it (Windows-1252), each code the default width of a simple font.
FFont no_font_record();

}  // namespace folivant::pdf::find
