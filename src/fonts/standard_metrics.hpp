#pragma once
// The glyph widths of the 14 standard fonts, generated at build time from
// metric-compatible font data (cmake/StandardMetrics.cmake), in the order
// of fonts::StandardFont.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace folivant::fonts::tables {

inline constexpr std::size_t standard_font_count = 14;

// A glyph name and its advance width in thousandths of an em.
struct NamedWidth {
    std::string_view name;
    std::uint16_t width;
};

// The width of each code of a font's own encoding; 0 where it has none.
using CodeWidths = std::array<std::uint16_t, 256>;

struct StandardMetrics {
    std::span<const NamedWidth> glyphs;  // sorted by name (bytewise)
    const CodeWidths* codes;
};

const StandardMetrics& standard_metrics(std::size_t font);

}  // namespace folivant::fonts::tables
