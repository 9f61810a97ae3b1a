/*
 * Maps a font's BaseFont name to one of the standard fonts and looks up widths in the generated
 * metrics. standard_font_named drops a subset tag and spaces, matches a family by prefix, and
 * reads the style words after it with style_of. Widths come from that font's metric table, either
 * by glyph name or by code.
 */
#include "fonts/standard_fonts.hpp"

#include <algorithm>
#include <string>

#include "fonts/standard_metrics.hpp"

namespace folivant::fonts {

namespace {

struct Family {
    std::string_view name;
    StandardFont regular;  // Bold, Italic and both follow it for the Latin families
};

// Longer names first where one begins another.
constexpr Family families[] = {
    {"TimesNewRoman", StandardFont::TimesRoman}, {"Times", StandardFont::TimesRoman},
    {"Helvetica", StandardFont::Helvetica},      {"Arial", StandardFont::Helvetica},
    {"CourierNew", StandardFont::Courier},       {"Courier", StandardFont::Courier},
    {"Symbol", StandardFont::Symbol},            {"ZapfDingbats", StandardFont::ZapfDingbats},
};

struct Style {
    bool bold = false;
    bool italic = false;
};

// The style words after a family name, each after an optional comma or
// hyphen ("-BoldItalicMT", ",Bold", "PS-BoldMT", "-Roman"); none when
// anything else stands there (Arial-Black is another font).
std::optional<Style> style_of(std::string_view rest) {
    // Tried in this order as prefixes; an empty rest is the plain style.
    static constexpr std::string_view words[] = {"Bold", "Italic", "Oblique", "Roman", "Regular", "MT", "PS"};
    Style style;
    while (!rest.empty()) {
        if (rest.front() == ',' || rest.front() == '-') {
            rest.remove_prefix(1);
            continue;
        }
        const auto* word = std::find_if(std::begin(words), std::end(words),
                                        [&](std::string_view w) { return rest.starts_with(w); });
        if (word == std::end(words)) return std::nullopt;
        if (*word == "Bold") style.bold = true;
        if (*word == "Italic" || *word == "Oblique") style.italic = true;
        rest.remove_prefix(word->size());
    }
    return style;
}

const tables::StandardMetrics& metrics(StandardFont font) {
    return tables::standard_metrics(static_cast<std::size_t>(font));
}

}  // namespace

std::optional<StandardFont> standard_font_named(std::string_view base_font) {
    // A subset tag of six capital letters and '+' is dropped: "ABCDEF+Arial,Bold" becomes
    // "Arial,Bold".
    if (base_font.size() > 7 && base_font[6] == '+' &&
        std::all_of(base_font.begin(), base_font.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        base_font.remove_prefix(7);
    }
    std::string name(base_font);
    // Spaces are removed, so "Times New Roman" matches TimesNewRoman.
    std::erase(name, ' ');
    for (const Family& family : families) {
        if (!std::string_view(name).starts_with(family.name)) continue;
        const auto style = style_of(std::string_view(name).substr(family.name.size()));
        // A family whose rest is not style words falls through to later families rather than
        // failing the name.
        if (!style) continue;
        // Symbol and ZapfDingbats ignore any style words.
        if (family.regular == StandardFont::Symbol || family.regular == StandardFont::ZapfDingbats) return family.regular;
        // Bold adds 1 and italic 2, so Helvetica-BoldOblique gives Helvetica + 3 and
        // TimesNewRomanPS-BoldMT gives TimesRoman + 1.
        const int variant = (style->bold ? 1 : 0) + (style->italic ? 2 : 0);
        return static_cast<StandardFont>(static_cast<int>(family.regular) + variant);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> standard_glyph_width(StandardFont font, std::string_view glyph) {
    const auto glyphs = metrics(font).glyphs;
    // Binary search, so each font's glyph rows must be sorted by name.
    const auto it = std::lower_bound(glyphs.begin(), glyphs.end(), glyph,
                                     [](const tables::NamedWidth& row, std::string_view name) { return row.name < name; });
    if (it == glyphs.end() || it->name != glyph) return std::nullopt;
    return it->width;
}

std::optional<std::uint16_t> standard_code_width(StandardFont font, std::uint8_t code) {
    const std::uint16_t width = (*metrics(font).codes)[code];
    // A width of 0 is reported as no width.
    if (width == 0) return std::nullopt;
    return width;
}

}  // namespace folivant::fonts
