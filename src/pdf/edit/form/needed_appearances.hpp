#pragma once
// The values a form asks viewers to draw afresh (/NeedAppearances), drawn
// into the text and choice fields' appearances in embedded fonts: what a
// PDF/A conversion does before it drops the flag, which the levels forbid,
// so that the values readers showed stay shown.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/form/widget_drawing.hpp"

namespace folivant::pdf::edit {

class NeededAppearances {
public:
    // The appearances the values of the document's text and choice fields
    // call for, set in the embedded fonts `level` takes (a registered font,
    // else the library's fallback font), when the form's /NeedAppearances
    // is true; made without changing the document but for the fallback
    // font joining its stamp fonts. Refused, naming the field, for a value
    // no such font shows.
    static std::expected<NeededAppearances, FormError> make(EditableDoc& doc, PdfaLevel level);

    // Gives each widget its appearance, once.
    void put(EditableDoc& doc);
    // Takes back what put() did: the widgets as they were, the appearances
    // and the glyphs they recorded gone.
    void undo(EditableDoc& doc);

private:
    std::unique_ptr<WidgetDrawing> drawing_;
    std::vector<std::pair<std::uint32_t, std::size_t>> widgets_;  // widget, its appearance among those made
    // What put() changed, for undo().
    std::vector<std::pair<std::uint32_t, cos::object::Object>> widgets_before_;
    std::vector<std::uint32_t> stored_;
    // Each stamp font's glyphs and their text.
    std::vector<std::pair<std::set<std::uint16_t>, std::map<std::uint16_t, std::string>>> glyphs_before_;
};

}  // namespace folivant::pdf::edit
