#pragma once
// Glyph names read as text, the way the Adobe Glyph List describes: a
// suffix after the first period is dropped, components joined by
// underscores are read one by one, each a name of the list (of the ITC Zapf
// Dingbats list first, for that font), uniXXXX[XXXX...] or uXXXX[XX].

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folivant::fonts {

// Longer names stand for nothing (real ones keep well below): the text of a
// name stays small whatever a file writes.
inline constexpr std::size_t max_glyph_name = 255;

// The characters the name stands for; empty when it stands for none. A
// name that is itself one UTF-8 character (and no name of the list) stands
// for that character. Hexadecimal digits may be of either case.
std::u32string glyph_name_chars(std::string_view name, bool dingbats = false);

// The name the Adobe Glyph List For New Fonts gives a character; none for
// characters it does not list.
std::optional<std::string_view> glyph_name_of(char32_t c);

}  // namespace folivant::fonts
