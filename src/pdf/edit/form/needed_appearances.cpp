#include "pdf/edit/form/needed_appearances.hpp"

#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

// Whether the form asks viewers to draw the values afresh.
bool needs_appearances(const EditableDoc& doc) {
    const cos::object::Dict* form = acro_form_of(doc);
    const cos::object::Object* need = form != nullptr ? entry_of(doc.objects, *form, "NeedAppearances") : nullptr;
    return need != nullptr && need->as_bool().value_or(false);
}

}  // namespace

std::expected<NeededAppearances, FormError> NeededAppearances::make(EditableDoc& doc, PdfaLevel level) {
    NeededAppearances made;
    if (!needs_appearances(doc)) return made;
    made.drawing_ = std::make_unique<WidgetDrawing>(doc, level);
    for (const std::uint32_t field : terminal_fields(doc)) {
        if (!fields::draws_text(field_kind(doc.objects, field))) continue;
        for (const std::uint32_t widget : EditableDoc::field_widgets(doc.objects, field)) {
            const cos::object::Dict* dict = dict_at(doc.objects, widget);
            if (dict == nullptr) continue;
            auto shown = made.drawing_->appearance(widget, *dict);
            if (!shown) return std::unexpected(std::move(shown.error()));
            if (*shown && (*shown)->made) made.widgets_.emplace_back(widget, *(*shown)->made);
        }
    }
    return made;
}

void NeededAppearances::put(EditableDoc& doc) && {
    if (!drawing_) return;
    const std::vector<std::uint32_t> numbers = drawing_->store();
    for (const auto& [widget, made] : widgets_) {
        set_page_key(doc, widget, "AP", cos::object::Dict().with("N", cos::object::Reference{numbers[made], 0}));
    }
}

}  // namespace folivant::pdf::edit
