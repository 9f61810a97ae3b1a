// Filling text and choice fields: the value in /V and, per widget, a new
// normal appearance that shows it in Helvetica (on a document that claims
// PDF/A, in the field's own embedded font or one that stands in).

#include <algorithm>

#include "cos/serialize.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/field_font.hpp"
#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/stamp_face.hpp"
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
                         double da_size, std::optional<std::size_t> font, const FieldFont* own) {
    const auto rect = EditableDoc::widget_rect(doc.objects, widget);
    if (!rect) return false;
    const double w = (*rect)[2] - (*rect)[0];
    const double h = (*rect)[3] - (*rect)[1];
    Dict fonts;
    cos::Bytes content;
    if (own != nullptr) {
        fonts.set(Name(std::string(own->resource())), Reference{own->number(), 0});
        content = fields::text_content(lines, h, da_size, {}, *own);
    } else if (!font) {
        fonts.set(Name("Helv"), Reference{doc.helvetica(), 0});
        content = fields::text_content(lines, h, da_size);
    } else if (std::all_of(lines.begin(), lines.end(), [](const std::string& line) { return line.empty(); })) {
        // Nothing to show: no font to name, whose program would hold no glyph.
        constexpr std::string_view empty = "/Tx BMC\nEMC";
        content.assign(empty.begin(), empty.end());
    } else {
        StampFont& stamp = doc.stamp_fonts[*font];
        GlyphUse use;
        fonts::shape::ShapeCache shapes;
        content = fields::text_content(lines, h, da_size, {}, StampFace(stamp, use, shapes));
        stamp.used.insert(use.used.begin(), use.used.end());
        for (auto& [glyph, text] : use.to_unicode) stamp.to_unicode.try_emplace(glyph, std::move(text));
        fonts.set(Name(stamp.name), Reference{stamp.obj_num, 0});
    }
    Dict dict = Dict()
                    .with("Type", Name("XObject"))
                    .with("Subtype", Name("Form"))
                    .with("FormType", 1)
                    .with("BBox", Array{Object(0.0), Object(0.0), Object(cos::serialize::computed(w)),
                                        Object(cos::serialize::computed(h))})
                    .with("Resources", fonts.entries.empty() ? Dict() : Dict().with("Font", std::move(fonts)));
    const std::uint32_t appearance = doc.take_id();
    doc.objects.insert_or_assign(appearance, Stream{std::move(dict), std::move(content)});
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
    const std::string lines[] = {std::string(value)};
    const std::vector<std::uint32_t> widgets = field_widgets(objects, *field);
    // A document that claims PDF/A draws the value in an embedded font:
    // the one the field's /DA names where it shows the value, else a
    // stand-in; it takes no value no such font shows.
    FieldFonts field_fonts(*this);
    std::vector<const FieldFont*> own(widgets.size(), nullptr);
    bool all_own = pdfa != PdfaLevel::None;
    if (all_own) {
        const Resolve resolve = resolver(objects);
        const Dict* form = acro_form_of(*this);
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            const Dict* widget = dict_at(objects, widgets[i]);
            if (widget != nullptr) {
                const Dict* listing = widgets[i] != *field ? dict_at(objects, *field) : nullptr;
                own[i] = field_fonts.of(fields::FieldEntries(resolve, *widget, listing, form), lines);
            }
            all_own = all_own && own[i] != nullptr;
        }
    }
    std::optional<std::size_t> font;
    if (!all_own) {
        const auto stand_in = embedded_stand_in(lines, "field '" + std::string(full_name) + "'");
        if (!stand_in) return std::unexpected(FormError{stand_in.error()});
        font = *stand_in;
    }
    set_page_key(*this, *field, "V", cos::string::PdfString::text(value));
    const double da_size = da_font_size(*this, *field);
    for (std::size_t i = 0; i < widgets.size(); ++i) put_text_appearance(*this, widgets[i], lines, da_size, font, own[i]);
    return true;
}

std::expected<bool, FormError> EditableDoc::set_choice(std::string_view full_name, std::string_view value) {
    return fill_text_field(full_name, value);
}

}  // namespace folivant::pdf::edit
