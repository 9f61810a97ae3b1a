#pragma once
// The tables behind glyph names, generated at build time from maintained
// lists (cmake/GlyphTables.cmake): the Adobe Glyph List, the ITC Zapf
// Dingbats Glyph List, the Adobe Glyph List For New Fonts, and the glyph
// names of the Standard, Symbol and ZapfDingbats encodings.

#include <array>
#include <span>
#include <string_view>

namespace folivant::fonts::tables {

// A glyph name and the one to four characters it stands for (zeros after
// the last); every value of the lists lies in the Basic Multilingual Plane.
struct NamedChars {
    std::string_view name;
    std::array<char16_t, 4> chars;
};

// Sorted by name (bytewise).
std::span<const NamedChars> glyph_list();
std::span<const NamedChars> dingbats_list();

// A character and the one name the Adobe Glyph List For New Fonts gives it.
struct CharName {
    char16_t ch;
    std::string_view name;
};

// Sorted by character.
std::span<const CharName> new_font_names();

// The glyph name of each code; empty where the encoding has none.
using CodeNames = std::array<std::string_view, 256>;
const CodeNames& standard_names();
const CodeNames& symbol_names();
const CodeNames& dingbats_names();

}  // namespace folivant::fonts::tables
