#pragma once
// Turns the form fields of a new document into PDF objects in two steps
// around the page dictionaries: first the widget numbers, so that each page
// can list its widgets in /Annots, then everything else.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "cos/object.hpp"
#include "pdf/form/appearance.hpp"
#include "pdf/form/field.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::form {

// How the appearances are drawn. The default draws every text in the
// standard Helvetica and every mark with ZapfDingbats.
struct AppearanceStyle {
    // Per field, in the fields' order, the text of a field drawn with an
    // embedded font; empty, or nothing for a field, means Helvetica.
    std::vector<std::optional<ShownText>> texts;
    // Marks drawn as paths, and no standard font but Helvetica for a text
    // that has no embedded font (files whose fonts must all be embedded).
    bool embedded_only = false;
};

// Lives for one serialisation: made from the document's fields, then one
// reserve, then one build.
class FormBuilder {
public:
    // The document's fields in their order; neither copied nor changed.
    std::span<const FormField> fields;
    // Per field (same order), the numbers reserved for its widgets: one per
    // button of a radio group, exactly one for every other field.
    std::vector<std::vector<cos::object::Reference>> widgets;

    explicit FormBuilder(std::span<const FormField> fields_) : fields(fields_) {}

    // Reserves the widget numbers, field by field, and returns page_count
    // lists: each page's widgets in field order, a radio group's in button
    // order. A field whose page is not below page_count is listed on no
    // page.
    std::vector<std::vector<cos::object::Reference>> reserve(writer::Document& doc,
                                                             std::size_t page_count);

    // Writes, in this order: Helvetica and ZapfDingbats (those the style
    // needs), each field's own objects (see write_field), the parent fields
    // in order of first appearance, and the AcroForm dictionary, whose
    // reference it returns for the catalog's /AcroForm. `pages` are the page
    // dictionaries' references in page order; a field whose page has none
    // gets no /P. The AcroForm's /DR lists every font an appearance uses.
    cos::object::Reference build(writer::Document& doc,
                                 std::span<const cos::object::Reference> pages,
                                 const AppearanceStyle& style = {}) &&;
};

}  // namespace folivant::pdf::form
