#include "pdf/redact/fonts.hpp"

#include <cmath>

#include "pdf/find/widths.hpp"
#include "pdf/helvetica.hpp"

namespace folivant::pdf::redact {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Object;

// An object of the document for a reference to it; null for one to nothing.
find::Resolve resolver(const Objects& objects) {
    return [&objects](const Object& value) -> const Object& {
        static const Object missing;
        const Object* found = look_up(objects, value);
        return found != nullptr ? *found : missing;
    };
}

// A number directly or through a reference, as readers take it.
double number_or(const Objects& objects, const Object* value, double fallback) {
    const Object* found = value != nullptr ? look_up(objects, *value) : nullptr;
    const auto n = found != nullptr ? found->as_number() : std::nullopt;
    return n ? *n : fallback;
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
        font.widths.assign(find::one_byte_codes, std::nan(""));
        for (std::uint32_t code = 0; code < find::one_byte_codes; ++code) {
            if (helvetica::WIDTHS[code] != 0) font.widths[code] = helvetica::WIDTHS[code] / 1000.0;
        }
    } else if (name->text == "Courier" || name->text.starts_with("Courier-")) {
        font.widths.assign(find::one_byte_codes, 0.6);
    }
}

// The font and the entries it costs: its table's and its /W array's.
std::pair<RFont, std::size_t> read_font(const Objects& objects, const Dict& dict) {
    RFont font;
    const Object* subtype = dict.get("Subtype");
    const Object* type = subtype != nullptr ? look_up(objects, *subtype) : nullptr;
    font.is_type0 = type != nullptr && type->is_name("Type0");
    if (font.is_type0) {
        const Dict* cid = descendant(objects, dict);
        if (cid == nullptr) return {std::move(font), 0};
        font.default_width = number_or(objects, cid->get("DW"), 1000.0) / 1000.0;
        const Array* w = look_up_array(objects, cid->get("W"));
        if (w == nullptr) return {std::move(font), 0};
        font.widths = find::cid_widths(*w, resolver(objects));
        return {std::move(font), w->size() + font.widths.size()};
    }
    if (const Array* widths = look_up_array(objects, dict.get("Widths"))) {
        const find::Resolve resolve = resolver(objects);
        font.widths = find::simple_widths(*widths, dict.get("FirstChar"), find::width_unit(dict, resolve), resolve);
    } else {
        standard_widths(dict, font);
    }
    if (const Dict* descriptor = look_up_dict(objects, dict.get("FontDescriptor"))) {
        font.default_width = number_or(objects, descriptor->get("MissingWidth"), 500.0) / 1000.0;
    }
    const std::size_t entries = font.widths.size();
    return {std::move(font), entries};
}

}  // namespace

double RFont::width(std::uint32_t code) const {
    if (code < widths.size() && !std::isnan(widths[code])) return widths[code];
    return default_width;
}

std::expected<const RFont*, RedactError> PageFonts::get(const std::string& name) {
    if (const auto it = fonts_.find(name); it != fonts_.end()) return &it->second;
    const Dict* entries = resources_ != nullptr ? look_up_dict(objects_, resources_->get("Font")) : nullptr;
    const Object* entry = entries != nullptr ? entries->get(name) : nullptr;
    const Dict* dict = entry != nullptr ? look_up_dict(objects_, entry) : nullptr;
    if (dict == nullptr) return nullptr;
    auto [font, entries_read] = read_font(objects_, *dict);
    entries_ += entries_read;
    if (entries_ > max_entries) return std::unexpected(RedactError::TooManyWidths);
    return &fonts_.emplace(name, std::move(font)).first->second;
}

}  // namespace folivant::pdf::redact
