#include "pdf/find/font.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "pdf/find/widths.hpp"
#include "pdf/helvetica.hpp"

namespace folivant::pdf::find {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

constexpr double none = std::numeric_limits<double>::quiet_NaN();

Resolve resolver(const parser::reader::PdfReader& reader) {
    return [&reader](const Object& value) -> const Object& { return reader.resolve(value); };
}

// Glyph-space units to text-space units.
std::optional<double> width_of(const Object& value) {
    const auto number = value.as_number();
    if (!number) return std::nullopt;
    return *number / 1000.0;
}

void composite_font_widths(const parser::reader::PdfReader& reader, const Dict& font, FFont& record) {
    record.default_width = 1.0;
    const Object* descendants = font.get("DescendantFonts");
    if (descendants == nullptr) return;
    const Object& value = reader.resolve(*descendants);
    const Dict* descendant = value.as_dict();
    if (const auto* list = value.as_array(); list != nullptr && !list->empty()) {
        descendant = reader.resolve(list->front()).as_dict();
    }
    if (descendant == nullptr) return;
    if (const Object* dw = descendant->get("DW")) record.default_width = width_of(reader.resolve(*dw)).value_or(1.0);
    const Object* w = descendant->get("W");
    const auto* array = w != nullptr ? reader.resolve(*w).as_array() : nullptr;
    if (array == nullptr) return;
    record.widths = cid_widths(*array, resolver(reader));
}

// Files may leave out the /Widths of the standard fonts, whose metrics
// every reader knows. Helvetica's are at hand (by WinAnsi code, as
// ASCII text in any of the usual encodings); Courier's are 600 throughout.
void standard_widths(const Dict& font, FFont& record) {
    const Object* base = font.get("BaseFont");
    const auto* name = base != nullptr ? base->as_name() : nullptr;
    if (name == nullptr) return;
    const std::string_view text = name->text;
    if (text == "Helvetica") {
        record.widths.assign(one_byte_codes, none);
        for (std::size_t code = 0; code < one_byte_codes; ++code) {
            if (helvetica::WIDTHS[code] != 0) record.widths[code] = helvetica::WIDTHS[code] / 1000.0;
        }
    } else if (text == "Courier" || text.starts_with("Courier-")) {
        record.widths.assign(one_byte_codes, 0.6);
    }
}

void simple_font_widths(const parser::reader::PdfReader& reader, const Dict& font, FFont& record) {
    const Object* list = font.get("Widths");
    const auto* array = list != nullptr ? reader.resolve(*list).as_array() : nullptr;
    if (array != nullptr) {
        record.widths = simple_widths(*array, font.get("FirstChar"), width_unit(font, resolver(reader)), resolver(reader));
    } else {
        standard_widths(font, record);
    }
    record.default_width = 0.5;
    const Object* descriptor = font.get("FontDescriptor");
    const Dict* dict = descriptor != nullptr ? reader.resolve(*descriptor).as_dict() : nullptr;
    const Object* missing = dict != nullptr ? dict->get("MissingWidth") : nullptr;
    if (missing != nullptr) record.default_width = width_of(reader.resolve(*missing)).value_or(0.5);
}

}  // namespace

double FFont::width(std::uint32_t code) const {
    if (code < widths.size() && !std::isnan(widths[code])) return widths[code];
    return default_width;
}

FFont font_record(const parser::reader::PdfReader& reader, const Dict& font, extract::ToUnicodeMaps& maps) {
    FFont record;
    record.codes = extract::FontCodes(reader, font, maps);
    if (record.codes.two_byte()) composite_font_widths(reader, font, record);
    else simple_font_widths(reader, font, record);
    return record;
}

FFont no_font_record() {
    FFont record;
    record.codes = extract::FontCodes::windows_1252();
    return record;
}

}  // namespace folivant::pdf::find
