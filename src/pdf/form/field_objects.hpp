#pragma once
// The objects of one form field: its appearance streams, its widget
// dictionaries and, for a radio group, the group dictionary.

#include <optional>
#include <span>

#include "cos/object.hpp"
#include "pdf/form/appearance.hpp"
#include "pdf/form/field.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::form {

// The standard fonts appearances draw with, those the document has.
struct FieldFonts {
    std::optional<cos::object::Reference> helv;  // Helvetica, WinAnsiEncoding
    std::optional<cos::object::Reference> zadb;  // ZapfDingbats, built-in encoding
    // Check marks and radio dots as paths; a text without an embedded font
    // (an empty one) is drawn with nothing rather than Helvetica.
    bool embedded_only = false;
};

// Writes the field by its kind and returns its terminal object: the merged
// field and widget dictionary, or the group dictionary of a radio group.
// `widgets` are the numbers reserved for the field's widgets (one per
// button of a radio group, else exactly one), each assigned here; `page`
// becomes the widgets' /P. New objects are added in this order: text and
// drop-down fields one appearance; check boxes the on, then the off
// appearance; radio groups the group number, then per button its on and
// off appearance. A text or drop-down field draws `text` when given (an
// embedded font's), else its text in Helvetica.
cos::object::Reference write_field(writer::Document& doc, const FormField& field,
                                   std::span<const cos::object::Reference> widgets,
                                   std::optional<cos::object::Reference> page,
                                   const FieldFonts& fonts, const ShownText* text);

}  // namespace folivant::pdf::form
