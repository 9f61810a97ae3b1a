#pragma once
// Names from files written one per line: an escape keeps each on its line.

#include <string>
#include <string_view>

namespace folivant::pdf_ffi {

// Appends the name with backslash, line feed, carriage return and tab
// written as \\, \n, \r and \t.
void append_line_escaped(std::string& out, std::string_view name);

}  // namespace folivant::pdf_ffi
