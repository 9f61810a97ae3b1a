// Filling text and choice fields: the value in /V and, per widget, a new
// normal appearance that shows it in Helvetica.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cos/utf8.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using cos::object::Stream;

// The size before "Tf" in the field's own /DA, or 0 when there is none.
double da_font_size(const ObjectMap& objects, std::uint32_t field) {
    const Dict* dict = dict_at(objects, field);
    const Object* da = dict != nullptr ? dict->get("DA") : nullptr;
    const auto* text = da != nullptr ? da->as_string() : nullptr;
    if (text == nullptr) return 0;
    const std::string decoded = cos::utf8::lossy(text->bytes);
    const auto tokens = split_words(decoded);
    const auto tf = std::find(tokens.begin(), tokens.end(), "Tf");
    if (tf == tokens.end() || tf == tokens.begin()) return 0;
    const std::string_view number = *(tf - 1);
    double size = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), size,
                                           std::chars_format::fixed);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(size)) return 0;
    return size;
}

cos::Bytes text_appearance(std::string_view value, double size, double baseline) {
    std::string out = "/Tx BMC\nq\nBT\n/Helv ";
    put_fixed(out, size, 2);
    out += " Tf\n0 g\n2 ";
    put_fixed(out, baseline, 2);
    out += " Td\n(" + escape_pdf_literal(value) + ") Tj\nET\nQ\nEMC";
    return bytes_of(out);
}

}  // namespace

bool EditableDoc::fill_text_field(std::string_view full_name, std::string_view value) {
    const auto field = find_field(full_name);
    if (!field) return false;
    set_page_key(*this, *field, "V", cos::string::PdfString::text(value));
    const double da_size = da_font_size(objects, *field);
    for (const std::uint32_t widget : field_widgets(objects, *field)) {
        const auto rect = widget_rect(objects, widget);
        if (!rect) continue;
        const std::uint32_t font = helvetica();
        const double w = (*rect)[2] - (*rect)[0];
        const double h = (*rect)[3] - (*rect)[1];
        const double size = da_size > 0 ? da_size : std::min(12.0, std::max(6.0, h - 4));
        const double baseline = std::max((h - size) / 2, 2.0);
        Dict dict = Dict()
                        .with("Type", Name("XObject"))
                        .with("Subtype", Name("Form"))
                        .with("FormType", 1)
                        .with("BBox", Array{Object(0.0), Object(0.0), Object(w), Object(h)})
                        .with("Resources", Dict().with("Font", Dict().with("Helv", Reference{font, 0})));
        const std::uint32_t appearance = take_id();
        objects.insert_or_assign(appearance, Stream{std::move(dict), text_appearance(value, size, baseline)});
        set_page_key(*this, widget, "AP", Dict().with("N", Reference{appearance, 0}));
    }
    return true;
}

bool EditableDoc::set_choice(std::string_view full_name, std::string_view value) {
    return fill_text_field(full_name, value);
}

}  // namespace folivant::pdf::edit
