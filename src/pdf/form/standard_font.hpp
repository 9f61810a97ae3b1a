#pragma once
// The dictionary of a standard Type 1 font, not embedded.

#include <string_view>

#include "cos/object.hpp"

namespace folivant::pdf::form {

// /Type /Font /Subtype /Type1 /BaseFont, then /Encoding /WinAnsiEncoding
// only when `winansi` is set (symbolic fonts keep their built-in encoding).
cos::object::Dict standard_font(std::string_view base_font, bool winansi);

}  // namespace folivant::pdf::form
