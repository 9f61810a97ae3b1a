#include "pdf/find/font.hpp"

namespace folivant::pdf::find {

FFont font_record(const parser::reader::PdfReader& reader, const cos::object::Dict& font,
                  extract::ToUnicodeMaps& maps) {
    FFont record;
    record.codes = extract::FontCodes(reader, font, maps);
    record.widths = font_widths(font, record.codes.cid_codes() != nullptr, resolver(reader));
    return record;
}

FFont no_font_record() {
    FFont record;
    record.codes = extract::FontCodes::windows_1252();
    return record;
}

}  // namespace folivant::pdf::find
