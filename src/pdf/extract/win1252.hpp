#pragma once
// The Windows-1252 code page, the text of a byte shown without a usable
// ToUnicode map.

#include <cstdint>
#include <string>

namespace folivant::pdf::extract {

// The character of one byte: 0x80-0x9F as Windows-1252 defines them (its
// five undefined bytes keep their own value), every other byte itself.
char32_t win1252_char(std::uint8_t byte);

// Appends that character as UTF-8.
void append_win1252(std::string& out, std::uint8_t byte);

}  // namespace folivant::pdf::extract
