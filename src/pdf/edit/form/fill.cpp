// Filling text and choice fields: the value in /V and, per widget, a new
// normal appearance that shows it in Helvetica.

#include "cos/serialize.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/fields/value_appearance.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using cos::object::Stream;

}  // namespace

double da_font_size(const EditableDoc& doc, std::uint32_t field) {
    const Dict* dict = dict_at(doc.objects, field);
    if (dict == nullptr) return 0;
    const Resolve resolve = resolver(doc.objects);
    return fields::da_size(fields::FieldEntries(resolve, *dict, nullptr, acro_form_of(doc)).da());
}

bool put_text_appearance(EditableDoc& doc, std::uint32_t widget, std::span<const std::string> lines,
                         double da_size) {
    const auto rect = EditableDoc::widget_rect(doc.objects, widget);
    if (!rect) return false;
    const std::uint32_t font = doc.helvetica();
    const double w = (*rect)[2] - (*rect)[0];
    const double h = (*rect)[3] - (*rect)[1];
    Dict dict = Dict()
                    .with("Type", Name("XObject"))
                    .with("Subtype", Name("Form"))
                    .with("FormType", 1)
                    .with("BBox", Array{Object(0.0), Object(0.0), Object(cos::serialize::computed(w)),
                                        Object(cos::serialize::computed(h))})
                    .with("Resources", Dict().with("Font", Dict().with("Helv", Reference{font, 0})));
    const std::uint32_t appearance = doc.take_id();
    doc.objects.insert_or_assign(appearance, Stream{std::move(dict), fields::text_content(lines, h, da_size)});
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
    const double da_size = da_font_size(*this, *field);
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
