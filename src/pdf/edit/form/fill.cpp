// Filling text and choice fields: the value in /V and, per widget, a new
// normal appearance that shows it in Helvetica.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cos/serialize.hpp"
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

// How far apart the lines of a several-line appearance are, per unit of
// size, and how far the first baseline lies below the box's top.
constexpr double line_gap = 1.15;
constexpr double first_drop = 0.8;

cos::Bytes text_appearance(std::span<const std::string> lines, double size, double baseline) {
    std::string out = "/Tx BMC\nq\nBT\n/Helv ";
    put_fixed(out, size, 2);
    out += " Tf\n0 g\n2 ";
    put_fixed(out, baseline, 2);
    out += " Td\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += "0 ";
            put_fixed(out, -line_gap * size, 2);
            out += " Td\n";
        }
        out += "(" + escape_pdf_literal(lines[i]) + ") Tj\n";
    }
    out += "ET\nQ\nEMC";
    return bytes_of(out);
}

}  // namespace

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

bool put_text_appearance(EditableDoc& doc, std::uint32_t widget, std::span<const std::string> lines,
                         double da_size) {
    const auto rect = EditableDoc::widget_rect(doc.objects, widget);
    if (!rect) return false;
    const std::uint32_t font = doc.helvetica();
    const double w = (*rect)[2] - (*rect)[0];
    const double h = (*rect)[3] - (*rect)[1];
    const double size = da_size > 0 ? da_size : std::min(12.0, std::max(6.0, h - 4));
    const double baseline =
        lines.size() > 1 ? std::max(h - 2 - first_drop * size, 2.0) : std::max((h - size) / 2, 2.0);
    Dict dict = Dict()
                    .with("Type", Name("XObject"))
                    .with("Subtype", Name("Form"))
                    .with("FormType", 1)
                    .with("BBox", Array{Object(0.0), Object(0.0), Object(cos::serialize::computed(w)),
                                        Object(cos::serialize::computed(h))})
                    .with("Resources", Dict().with("Font", Dict().with("Helv", Reference{font, 0})));
    const std::uint32_t appearance = doc.take_id();
    doc.objects.insert_or_assign(appearance, Stream{std::move(dict), text_appearance(lines, size, baseline)});
    set_page_key(doc, widget, "AP", Dict().with("N", Reference{appearance, 0}));
    return true;
}

std::expected<bool, FormError> EditableDoc::fill_text_field(std::string_view full_name, std::string_view value) {
    const auto field = find_field(full_name);
    if (!field) return false;
    // Buttons and signatures draw no text: filling one would leave a value
    // its widgets cannot show.
    const FieldKind kind = field_kind(objects, *field);
    if (kind != FieldKind::Text && kind != FieldKind::Choice && kind != FieldKind::Unknown) {
        return std::unexpected(FormError{"field '" + std::string(full_name) + "' is " +
                                         std::string(kind_text(kind)) + ", which takes no text"});
    }
    set_page_key(*this, *field, "V", cos::string::PdfString::text(value));
    const double da_size = da_font_size(objects, *field);
    const std::string lines[] = {std::string(value)};
    for (const std::uint32_t widget : field_widgets(objects, *field)) {
        put_text_appearance(*this, widget, lines, da_size);
    }
    return true;
}

std::expected<bool, FormError> EditableDoc::set_choice(std::string_view full_name, std::string_view value) {
    return fill_text_field(full_name, value);
}

}  // namespace folivant::pdf::edit
