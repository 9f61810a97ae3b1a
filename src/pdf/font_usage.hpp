#pragma once
// What a new document shows with one registered font: the glyphs, and the
// text each glyph stands for. Filled while the document's text is shaped,
// read when the font is embedded.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace folivant::pdf::font {

// A font's position in the document's font list; it also names the page
// resource F{id}.
using FontId = std::size_t;

struct FontUsage {
    std::set<std::uint16_t> glyphs;              // full-font glyph ids
    std::map<std::uint16_t, std::string> text;  // glyph id -> UTF-8 text
};

}  // namespace folivant::pdf::font
