#pragma once
// Standard Helvetica (not embedded, WinAnsiEncoding): text widths and the
// WinAnsi code of a character.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace folivant::pdf::helvetica {

// Advance widths in thousandths of the font size, by WinAnsi code; 0 where
// the encoding places no character. Generated: see helvetica_widths.cpp.
extern const std::array<std::uint16_t, 256> WIDTHS;

// Width in points of UTF-8 text set at `size`: per character, no kerning.
// An ill-formed UTF-8 sequence counts as one unknown character.
double text_width(std::string_view text, double size);

// The WinAnsiEncoding code of a Unicode scalar value, if it has one.
std::optional<std::uint8_t> unicode_to_winansi(char32_t c);

// Whether every character of UTF-8 text has a WinAnsiEncoding code (an
// ill-formed sequence has none): Helvetica shows the text in full.
bool winansi_shows(std::string_view text);

}  // namespace folivant::pdf::helvetica
