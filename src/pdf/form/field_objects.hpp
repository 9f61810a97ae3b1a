#pragma once
// The objects of one form field: its appearance streams, its widget
// dictionaries and, for a radio group, the group dictionary.

#include <optional>
#include <span>

#include "cos/object.hpp"
#include "pdf/form/field.hpp"
#include "writer/document.hpp"

namespace folivant::pdf::form {

// The two standard fonts every appearance draws with.
struct FieldFonts {
    cos::object::Reference helv;  // Helvetica, WinAnsiEncoding
    cos::object::Reference zadb;  // ZapfDingbats, built-in encoding
};

// Writes the field by its kind and returns its terminal object: the merged
// field and widget dictionary, or the group dictionary of a radio group.
// `widgets` are the numbers reserved for the field's widgets (one per
// button of a radio group, else exactly one), each assigned here; `page`
// becomes the widgets' /P. New objects are added in this order: text and
// drop-down fields one appearance; check boxes the on, then the off
// appearance; radio groups the group number, then per button its on and
// off appearance.
cos::object::Reference write_field(writer::Document& doc, const FormField& field,
                                   std::span<const cos::object::Reference> widgets,
                                   std::optional<cos::object::Reference> page,
                                   const FieldFonts& fonts);

}  // namespace folivant::pdf::form
