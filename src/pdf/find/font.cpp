#include "pdf/find/font.hpp"

namespace folivant::pdf::find {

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
    return record;
}

FFont no_font_record() {
    FFont record;
    record.codes = extract::FontCodes::windows_1252();
    return record;
}

}  // namespace folivant::pdf::find
