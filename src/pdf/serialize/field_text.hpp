#pragma once
// The fonts that draw the texts of form fields. Fields are drawn in the
// standard Helvetica unless the file must embed every font (PDF/A) or
// WinAnsi lacks a character of the text; then the first registered font
// that has every glyph of the text draws it.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "fonts/shape_cache.hpp"
#include "pdf/build_error.hpp"
#include "pdf/form/appearance.hpp"
#include "pdf/form/field.hpp"
#include "pdf/registered_font.hpp"
#include "pdf/text/emit.hpp"

namespace folivant::pdf::serialize {

// The text a field's appearance shows: a text field's value or the selected
// option of a drop-down, without control characters and ill-formed bytes
// (one line has no place for them); nothing for buttons.
std::optional<std::string> shown_field_text(const form::FormField& field);

// Per field, the font that draws its text; nothing means Helvetica.
using FieldFonts = std::vector<std::optional<font::FontId>>;

// Chooses the fonts and adds the glyphs they show to `usage` (one per
// registered font), so that embedding includes them. With `embedded_only`
// every text gets an embedded font; an empty text takes the first font
// that shows glyphs anywhere, or stays with Helvetica (drawing nothing)
// when there is none. Fails, naming the field, when no registered font has
// every glyph a text needs.
std::expected<FieldFonts, BuildError> choose_field_fonts(
    std::span<const form::FormField> fields, std::span<const font::RegisteredFont> fonts,
    bool embedded_only, fonts::shape::ShapeCache& shapes, std::vector<font::FontUsage>& usage);

// The form builder's view of the chosen fonts, once they are embedded:
// per field, the resource name F{id}, the Type0 font from `resources` and
// the text's subset glyph ids as a hex string.
std::vector<std::optional<form::ShownText>> field_texts(
    std::span<const form::FormField> fields, const FieldFonts& chosen,
    std::span<const font::RegisteredFont> fonts, const text::Subsets& subsets,
    const cos::object::Dict& resources, fonts::shape::ShapeCache& shapes);

}  // namespace folivant::pdf::serialize
