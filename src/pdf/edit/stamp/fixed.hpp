#pragma once
// Numbers and strings as stamp content streams write them.

#include <initializer_list>
#include <string>
#include <string_view>

namespace folivant::pdf::edit {

// Appends the number with exactly `decimals` decimals (never the host's
// locale). A non-finite value writes as 0 and magnitudes are held to the
// bound of object serialisation, so that every reader takes the number.
void put_fixed(std::string& out, double value, int decimals);

// Appends each value with `decimals` decimals, a space between them.
void put_fixed_list(std::string& out, std::initializer_list<double> values, int decimals);

// The body of a literal string (no parentheses) holding the text in
// WinAnsi: unmappable characters become '?', delimiters and the backslash
// are escaped and bytes outside 32..126 written as three octal digits.
std::string escape_pdf_literal(std::string_view text);

}  // namespace folivant::pdf::edit
