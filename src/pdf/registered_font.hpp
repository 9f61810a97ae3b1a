#pragma once
// A font registered with a new document. Its position in the document's
// font list is its font id.

#include <cstddef>
#include <span>

#include "fonts/font.hpp"
#include "pdf/font_usage.hpp"

namespace folivant::pdf::font {

struct RegisteredFont {
    fonts::font::Font font;
};

// The font of `id`, or null when the list has no such entry. Ids come from
// hosts and are only checked here, when text is measured or written.
inline const fonts::font::Font* find_font(std::span<const RegisteredFont> fonts, FontId id) {
    return id < fonts.size() ? &fonts[id].font : nullptr;
}

}  // namespace folivant::pdf::font
