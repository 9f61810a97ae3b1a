#pragma once
// The encodings a simple font may take its codes from: the three a font
// dictionary can name, the built-in ones of the Symbol and ZapfDingbats
// fonts, and Windows code page 1252 for codes nothing else maps.

#include <cstdint>
#include <optional>
#include <string_view>

namespace folivant::fonts {

enum class BaseEncoding : std::uint8_t { None, Standard, MacRoman, WinAnsi, Symbol, ZapfDingbats };

// StandardEncoding, MacRomanEncoding, WinAnsiEncoding; none for every other
// name.
std::optional<BaseEncoding> base_encoding_named(std::string_view name);

// The character of a code in an encoding; none where the encoding has none
// (and always for BaseEncoding::None).
std::optional<char32_t> base_encoding_char(BaseEncoding encoding, std::uint8_t code);

// The Windows-1252 character of a byte; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for themselves.
char32_t win1252_char(std::uint8_t byte);

}  // namespace folivant::fonts
