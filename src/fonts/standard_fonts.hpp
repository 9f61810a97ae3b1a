#pragma once
// The 14 standard fonts, which every reader knows without their widths:
// which one a font's name stands for (their usual aliases and subset
// names too), and the widths of their glyphs.

#include <cstdint>
#include <optional>
#include <string_view>

namespace folivant::fonts {

// In the order of fonts::tables::standard_metrics.
enum class StandardFont : std::uint8_t {
    Courier, CourierBold, CourierOblique, CourierBoldOblique,
    Helvetica, HelveticaBold, HelveticaOblique, HelveticaBoldOblique,
    TimesRoman, TimesBold, TimesItalic, TimesBoldItalic,
    Symbol, ZapfDingbats,
};

// The standard font a /BaseFont names: one of the 14 (Times-Roman, ...),
// or an alias readers take for one (Arial, ArialMT, Arial,Bold,
// Arial-BoldItalicMT, TimesNewRoman, TimesNewRomanPS-BoldMT, CourierNew,
// Helvetica,Bold, ...), after a subset prefix ("ABCDEF+") and spaces are
// dropped. None for every other name (Arial-Black, Helvetica-Narrow).
std::optional<StandardFont> standard_font_named(std::string_view base_font);

// The width of the named glyph in thousandths of an em; none when the font
// has no glyph of that name.
std::optional<std::uint16_t> standard_glyph_width(StandardFont font, std::string_view glyph);

// The width of a code of the font's own encoding (StandardEncoding for the
// Latin fonts, their built-in ones for Symbol and ZapfDingbats); none where
// it has no glyph.
std::optional<std::uint16_t> standard_code_width(StandardFont font, std::uint8_t code);

}  // namespace folivant::fonts
