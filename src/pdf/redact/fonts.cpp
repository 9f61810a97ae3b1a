#include "pdf/redact/fonts.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/helvetica.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

constexpr double max_code = 4294967295.0;

// Width entries a page's fonts may store in all: a /W range names up to
// 65536 codes in a few bytes, so a hostile file could ask for billions.
constexpr std::size_t width_budget = std::size_t{1} << 22;

// A width-table code: clamped to 32 bits and truncated.
std::uint32_t code_of(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, max_code));
}

double number_or(const Object* value, double fallback) {
    const auto n = value != nullptr ? value->as_number() : std::nullopt;
    return n ? *n : fallback;
}

// The /W array of a descendant font: runs "c [w ...]" and ranges "c last w".
void read_cid_widths(const Array& w, RFont& font, std::size_t& budget) {
    std::size_t i = 0;
    while (i < w.size()) {
        const auto first = w[i].as_number();
        if (!first || i + 1 >= w.size()) return;
        const std::uint32_t c = code_of(*first);
        if (const Array* run = w[i + 1].as_array()) {
            std::uint32_t code = c;
            for (const Object& item : *run) {
                if (budget == 0) return;
                --budget;
                if (const auto n = item.as_number()) font.widths[code] = *n / 1000.0;
                ++code;
            }
            i += 2;
            continue;
        }
        const auto last_value = w[i + 1].as_number();
        const std::uint32_t last = last_value ? code_of(*last_value) : c;
        const double width = (i + 2 < w.size() ? number_or(&w[i + 2], 0.0) : 0.0) / 1000.0;
        // At most 65536 codes per range, so that one entry cannot fill memory.
        const std::uint32_t end = std::min<std::uint64_t>(last, std::uint64_t{c} + 65535);
        for (std::uint64_t code = c; code <= end; ++code) {
            if (budget == 0) return;
            --budget;
            font.widths[static_cast<std::uint32_t>(code)] = width;
        }
        i += 3;
    }
}

const Dict* descendant(const Objects& objects, const Dict& font) {
    const Object* value = font.get("DescendantFonts");
    const Object* found = value != nullptr ? look_up(objects, *value) : nullptr;
    if (found == nullptr) return nullptr;
    if (const Dict* dict = found->dict_like()) return dict;
    const Array* array = found->as_array();
    if (array == nullptr || array->empty()) return nullptr;
    return look_up_dict(objects, &array->front());
}

// A standard font stored without /Widths is measured as every reader
// measures it, so that glyph positions do not drift from what is shown:
// Helvetica by its own metrics, Courier 600 throughout.
void standard_widths(const Dict& dict, RFont& font) {
    const Object* base = dict.get("BaseFont");
    const auto* name = base != nullptr ? base->as_name() : nullptr;
    if (name == nullptr) return;
    if (name->text == "Helvetica") {
        for (std::uint32_t code = 0; code < 256; ++code) {
            if (helvetica::WIDTHS[code] != 0) font.widths[code] = helvetica::WIDTHS[code] / 1000.0;
        }
    } else if (name->text == "Courier" || name->text.starts_with("Courier-")) {
        for (std::uint32_t code = 0; code < 256; ++code) font.widths[code] = 0.6;
    }
}

RFont read_font(const Objects& objects, const Dict& dict, std::size_t& budget) {
    RFont font;
    const Object* subtype = dict.get("Subtype");
    font.is_type0 = subtype != nullptr && subtype->is_name("Type0");
    if (font.is_type0) {
        const Dict* cid = descendant(objects, dict);
        if (cid == nullptr) return font;
        font.default_width = number_or(cid->get("DW"), 1000.0) / 1000.0;
        if (const Array* w = look_up_array(objects, cid->get("W"))) read_cid_widths(*w, font, budget);
        return font;
    }
    const double first = number_or(dict.get("FirstChar"), 0.0);
    double code = std::isnan(first) ? 0.0 : std::trunc(first);
    if (const Array* widths = look_up_array(objects, dict.get("Widths"))) {
        for (const Object& item : *widths) {
            if (budget == 0) break;
            --budget;
            if (const auto n = item.as_number(); n && code >= 0 && code <= max_code) {
                font.widths[static_cast<std::uint32_t>(code)] = *n / 1000.0;
            }
            code += 1;
        }
    } else {
        standard_widths(dict, font);
    }
    if (const Dict* descriptor = look_up_dict(objects, dict.get("FontDescriptor"))) {
        if (const Object* missing = descriptor->get("MissingWidth"); missing != nullptr && missing->as_number()) {
            font.default_width = *missing->as_number() / 1000.0;
        }
    }
    return font;
}

}  // namespace

FontMap read_fonts(const Objects& objects, const Dict* resources) {
    FontMap fonts;
    const Dict* entries = resources != nullptr ? look_up_dict(objects, resources->get("Font")) : nullptr;
    if (entries == nullptr) return fonts;
    std::size_t budget = width_budget;
    for (const auto& [name, value] : *entries) {
        if (const Dict* dict = look_up_dict(objects, &value)) {
            fonts.emplace(name.text, read_font(objects, *dict, budget));
        }
    }
    return fonts;
}

}  // namespace folivant::pdf::redact
