#pragma once
// Which font a page's content puts in force, read alike by search, text
// extraction, redaction and the renderer, so that they agree on which
// font measures a glyph: Tf names it by its first operand, a name, with
// the size after it (0 when that is no number), and changes nothing when
// its first operand is no name; gs sets it from the graphics state its
// first operand names, through the state's /Font [font size], where that
// holds a font dictionary and a number. Where viewers part on malformed
// operands, this keeps with one of them.

#include <optional>
#include <span>
#include <string_view>

#include "cos/object.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf::find {

// The font resource a Tf names and the size it gives.
struct NamedFont {
    std::string_view name;
    double size = 0;
};

// Tf's operands, in the order written.
std::optional<NamedFont> tf_operands(std::span<const extract::Operand> operands);
std::optional<NamedFont> tf_operands(std::span<const cos::object::Object> operands);

// The graphics state gs names: its first operand, when that is a name.
std::optional<std::string_view> gs_operand(std::span<const extract::Operand> operands);
std::optional<std::string_view> gs_operand(std::span<const cos::object::Object> operands);

// The font a graphics state's /Font sets: its entry as stored (it resolves
// to a dictionary) and the size.
struct StateFont {
    const cos::object::Object* entry = nullptr;
    double size = 0;
};

// A graphics state's /Font, an array of at least two elements, the first a
// font dictionary and the second a number (each directly or through a
// reference); none otherwise, and the font in force stays.
std::optional<StateFont> state_font(const cos::object::Dict& ext_gstate, const Resolve& resolve);

}  // namespace folivant::pdf::find
