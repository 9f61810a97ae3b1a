/*
 * Draws the values of text and choice fields into new appearances when the form's /NeedAppearances
 * is true, so they stay shown once that flag is dropped. make() works through a WidgetDrawing and
 * lists each widget that got a new drawing. put() then stores those drawings and points the
 * widgets at them, saving what it replaces. undo() restores that saved state. Nothing changes the
 * document's objects before put().
 */
#include "pdf/edit/form/needed_appearances.hpp"

#include "pdf/edit/form/form_ops.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

// Whether the form asks viewers to draw the values afresh.
bool needs_appearances(const EditableDoc& doc) {
    const cos::object::Dict* form = acro_form_of(doc);
    // entry_of resolves a referenced flag, so an indirect true counts too.
    const cos::object::Object* need = form != nullptr ? entry_of(doc.objects, *form, "NeedAppearances") : nullptr;
    return need != nullptr && need->as_bool().value_or(false);
}

}  // namespace

std::expected<NeededAppearances, FormError> NeededAppearances::make(EditableDoc& doc, PdfaLevel level) {
    NeededAppearances made;
    // With no drawing_, put() does nothing.
    if (!needs_appearances(doc)) return made;
    made.drawing_ = std::make_unique<WidgetDrawing>(doc, level);
    for (const std::uint32_t field : terminal_fields(doc)) {
        if (!fields::draws_text(field_kind(doc.objects, field))) continue;
        for (const std::uint32_t widget : EditableDoc::field_widgets(doc.objects, field)) {
            const cos::object::Dict* dict = dict_at(doc.objects, widget);
            if (dict == nullptr) continue;
            auto shown = made.drawing_->appearance(widget, *dict);
            // One value no font can show refuses the whole result.
            if (!shown) return std::unexpected(std::move(shown.error()));
            // A widget left with its stored appearance has no made index and is not listed.
            if (*shown && (*shown)->made) made.widgets_.emplace_back(widget, *(*shown)->made);
        }
    }
    return made;
}

void NeededAppearances::put(EditableDoc& doc) {
    // A non-empty stored_ means put() already ran; undo() clears it.
    if (!drawing_ || !stored_.empty() || widgets_.empty()) return;
    // Saved before store() merges the drawings' glyphs into the stamp fonts.
    for (const StampFont& font : doc.stamp_fonts) glyphs_before_.emplace_back(font.used, font.to_unicode);
    stored_ = drawing_->store();
    for (const auto& [widget, made] : widgets_) {
        widgets_before_.emplace_back(widget, doc.objects.at(widget));
        // stored_ holds the new objects in made order, so an appearance's index picks its number.
        set_page_key(doc, widget, "AP", cos::object::Dict().with("N", cos::object::Reference{stored_[made], 0}));
    }
}

void NeededAppearances::undo(EditableDoc& doc) {
    // Backwards: a widget listed twice gets its first state back.
    for (auto it = widgets_before_.rbegin(); it != widgets_before_.rend(); ++it) {
        doc.objects.insert_or_assign(it->first, std::move(it->second));
    }
    for (const std::uint32_t num : stored_) doc.objects.erase(num);
    for (std::size_t index = 0; index < glyphs_before_.size(); ++index) {
        doc.stamp_fonts[index].used = std::move(glyphs_before_[index].first);
        doc.stamp_fonts[index].to_unicode = std::move(glyphs_before_[index].second);
    }
    // Emptied so that a later put() can run again.
    widgets_before_.clear();
    stored_.clear();
    glyphs_before_.clear();
}

}  // namespace folivant::pdf::edit
