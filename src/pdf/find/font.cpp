#include "pdf/find/font.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "pdf/helvetica.hpp"

namespace folivant::pdf::find {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// An Integer, or a Real truncated toward zero, as a 32-bit code (wrapping
// like the codes it is counted with).
std::optional<std::uint32_t> code_of(const Object& value) {
    if (const auto i = value.as_int()) return static_cast<std::uint32_t>(*i);
    if (const auto* d = std::get_if<double>(&value.value())) {
        if (std::isnan(*d)) return 0u;
        constexpr double limit = 9.2e18;
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::clamp(std::trunc(*d), -limit, limit)));
    }
    return std::nullopt;
}

// Glyph-space units to text-space units.
std::optional<double> width_of(const Object& value) {
    const auto number = value.as_number();
    if (!number) return std::nullopt;
    return *number / 1000.0;
}

class Widths {
public:
    explicit Widths(std::vector<double>& out) : out_(out) {}

    // False once the write budget is spent.
    bool set(std::uint32_t code, double width) {
        if (writes_ >= FFont::max_width_writes) return false;
        ++writes_;
        if (code >= FFont::code_space) return true;
        if (code >= out_.size()) out_.resize(code + 1, none);
        out_[code] = width;
        return true;
    }

private:
    std::vector<double>& out_;
    std::size_t writes_ = 0;
};

// A composite font's /W: `c [w1 w2 ...]` and `c last w` entries.
void read_w(const parser::reader::PdfReader& reader, const Array& w, Widths& widths) {
    std::size_t i = 0;
    while (i < w.size()) {
        const auto first = code_of(reader.resolve(w[i]));
        if (!first || i + 1 >= w.size()) return;
        const Object& next = reader.resolve(w[i + 1]);
        if (const auto* list = next.as_array()) {
            std::uint32_t code = *first;
            for (const Object& item : *list) {
                if (const auto width = width_of(item); width && !widths.set(code, *width)) return;
                ++code;
            }
            i += 2;
            continue;
        }
        const std::uint32_t last = code_of(next).value_or(*first);
        const double width = i + 2 < w.size() ? width_of(w[i + 2]).value_or(0.0) : 0.0;
        const std::uint32_t end = std::min(last, static_cast<std::uint32_t>(*first + 65535u));
        if (last >= *first && end >= *first) {
            for (std::uint32_t code = *first;; ++code) {
                if (!widths.set(code, width)) return;
                if (code == end) break;
            }
        }
        i += 3;
    }
}

void composite_widths(const parser::reader::PdfReader& reader, const Dict& font, FFont& record) {
    record.default_width = 1.0;
    const Object* descendants = font.get("DescendantFonts");
    if (descendants == nullptr) return;
    const Object& value = reader.resolve(*descendants);
    const Dict* descendant = value.as_dict();
    if (const auto* list = value.as_array(); list != nullptr && !list->empty()) {
        descendant = reader.resolve(list->front()).as_dict();
    }
    if (descendant == nullptr) return;
    if (const Object* dw = descendant->get("DW")) record.default_width = width_of(*dw).value_or(1.0);
    const Object* w = descendant->get("W");
    const auto* array = w != nullptr ? reader.resolve(*w).as_array() : nullptr;
    if (array == nullptr) return;
    Widths widths(record.widths);
    read_w(reader, *array, widths);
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
        record.widths.assign(256, none);
        for (std::size_t code = 0; code < 256; ++code) {
            if (helvetica::WIDTHS[code] != 0) record.widths[code] = helvetica::WIDTHS[code] / 1000.0;
        }
    } else if (text == "Courier" || text.starts_with("Courier-")) {
        record.widths.assign(256, 0.6);
    }
}

void simple_widths(const parser::reader::PdfReader& reader, const Dict& font, FFont& record) {
    const Object* first_char = font.get("FirstChar");
    std::uint32_t code = first_char != nullptr ? code_of(*first_char).value_or(0) : 0;
    const Object* list = font.get("Widths");
    const auto* array = list != nullptr ? reader.resolve(*list).as_array() : nullptr;
    if (array != nullptr) {
        Widths widths(record.widths);
        for (const Object& item : *array) {
            if (const auto width = width_of(item); width && !widths.set(code, *width)) break;
            ++code;
        }
    } else {
        standard_widths(font, record);
    }
    record.default_width = 0.5;
    const Object* descriptor = font.get("FontDescriptor");
    const Dict* dict = descriptor != nullptr ? reader.resolve(*descriptor).as_dict() : nullptr;
    const Object* missing = dict != nullptr ? dict->get("MissingWidth") : nullptr;
    if (missing != nullptr) record.default_width = width_of(*missing).value_or(0.5);
}

}  // namespace

double FFont::width(std::uint32_t code) const {
    if (code < widths.size() && !std::isnan(widths[code])) return widths[code];
    return default_width;
}

FFont font_record(const parser::reader::PdfReader& reader, const Dict& font, extract::ToUnicodeMaps& maps) {
    FFont record;
    record.codes = extract::FontCodes(reader, font, maps);
    if (record.codes.two_byte()) composite_widths(reader, font, record);
    else simple_widths(reader, font, record);
    return record;
}

FFont no_font_record() {
    FFont record;
    record.codes = extract::FontCodes::windows_1252();
    return record;
}

}  // namespace folivant::pdf::find
