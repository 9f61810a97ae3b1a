#pragma once
// The character tables of simple fonts: the two base encodings and glyph
// names turned into Unicode values.

#include <array>
#include <optional>
#include <string_view>

namespace folivant::render::font {

using CodeTable = std::array<std::optional<char32_t>, 256>;

// Latin-1 (codes 32..126 and 160..255 as themselves), or with `win_ansi`
// the Windows code page 1252 values for codes 128..159 as well.
CodeTable std_encoding(bool win_ansi);

// The Unicode value a glyph name stands for: uniXXXX, uXXXX[XX], a name of
// the common Latin glyph list, or a single character; none otherwise.
std::optional<char32_t> glyph_name_value(std::string_view name);

}  // namespace folivant::render::font
