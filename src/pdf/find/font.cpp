/*
 * Builds what search knows of one font dictionary: extraction's FontCodes come first, since
 * whether they carry CID codes decides how the widths are read and whether the font writes
 * downwards, and the widest width is taken after the widths it bounds. Text with no usable font
 * gets Windows-1252 codes and default widths.
 */
#include "pdf/find/font.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace folivant::pdf::find {

namespace {

// NaN table entries are skipped: a default of 1000 with a table of {500, -1200, NaN} gives 1200.
double widest(const FontWidths& widths) {
    double most = std::fabs(widths.default_width);
    for (const double w : widths.table) {
        if (w == w) most = std::max(most, std::fabs(w));  // NaN: none given
    }
    // An infinite width leaves nothing bounded.
    return std::isfinite(most) ? most : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

FFont font_record(const parser::reader::PdfReader& reader, const cos::object::Dict& font,
                  extract::ToUnicodeMaps& maps) {
    FFont record;
    record.codes = extract::FontCodes(reader, font, maps);
    const Resolve resolve = resolver(reader);
    const auto* cids = record.codes.cid_codes();
    record.widths = font_widths(font, cids != nullptr, resolve);
    record.extent = text_extent(font, resolve);
    record.vertical = cids != nullptr && cids->vertical();
    if (record.vertical) record.column = vertical_metrics(font, resolve);
    record.widest = widest(record.widths);
    record.em = em_size(font, record.widths, resolve);
    return record;
}

FFont no_font_record() {
    FFont record;
    record.codes = extract::FontCodes::windows_1252();
    record.widest = widest(record.widths);
    return record;
}

}  // namespace folivant::pdf::find
