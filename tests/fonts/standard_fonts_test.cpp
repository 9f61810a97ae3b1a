// The standard fonts: the names that stand for them, and their widths.

#include <gtest/gtest.h>

#include <optional>

#include "fonts/standard_fonts.hpp"

namespace {

using folivant::fonts::StandardFont;

// Each name maps to a StandardFont or to nullopt. By these cases, ",Bold" and "MT" style variants
// fold onto the base fonts. A subset prefix counts only as six uppercase letters and a plus sign,
// so lowercase or five-letter prefixes give nullopt.
TEST(StandardFonts, NamesAndAliases) {
    const struct {
        const char* name;
        std::optional<StandardFont> font;
    } cases[] = {
        {"Helvetica", StandardFont::Helvetica},
        {"Times-Roman", StandardFont::TimesRoman},
        {"Courier-BoldOblique", StandardFont::CourierBoldOblique},
        {"ZapfDingbats", StandardFont::ZapfDingbats},
        {"Arial", StandardFont::Helvetica},
        {"ArialMT", StandardFont::Helvetica},
        {"Arial,Bold", StandardFont::HelveticaBold},
        {"Arial-BoldItalicMT", StandardFont::HelveticaBoldOblique},
        {"Arial,Italic", StandardFont::HelveticaOblique},
        {"Times", StandardFont::TimesRoman},
        {"TimesNewRoman", StandardFont::TimesRoman},
        {"Times New Roman,Bold", StandardFont::TimesBold},
        {"TimesNewRomanPS-BoldMT", StandardFont::TimesBold},
        {"TimesNewRomanPS-ItalicMT", StandardFont::TimesItalic},
        {"CourierNew", StandardFont::Courier},
        {"CourierNewPS-BoldItalicMT", StandardFont::CourierBoldOblique},
        {"Helvetica,Bold", StandardFont::HelveticaBold},
        {"Symbol,Bold", StandardFont::Symbol},
        // A subset's program is the standard font's, and so are its widths.
        {"ABCDEF+Helvetica-Oblique", StandardFont::HelveticaOblique},
        {"ABCDEF+Arial-BoldMT", StandardFont::HelveticaBold},
        // Other fonts, and prefixes that are none.
        {"Arial-Black", std::nullopt},
        {"ArialNarrow", std::nullopt},
        {"Helvetica-Narrow", std::nullopt},
        {"Courier-Light", std::nullopt},
        {"TimesNewRomanPSMT-Condensed", std::nullopt},
        {"abcdef+Helvetica", std::nullopt},
        {"ABCDE+Helvetica", std::nullopt},
        {"", std::nullopt},
    };
    // The name is streamed so a failing row can be found among the cases.
    for (const auto& c : cases) EXPECT_EQ(folivant::fonts::standard_font_named(c.name), c.font) << c.name;
}

// standard_glyph_width looks a width up by glyph name in a font's own widths. standard_code_width
// first maps a code through that font's own encoding. Both give nullopt when nothing is found.
TEST(StandardFonts, WidthsByNameAndByOwnCode) {
    using folivant::fonts::standard_code_width;
    using folivant::fonts::standard_glyph_width;
    EXPECT_EQ(standard_glyph_width(StandardFont::Helvetica, "A"), 667);
    EXPECT_EQ(standard_glyph_width(StandardFont::TimesBoldItalic, "W"), 889);
    EXPECT_EQ(standard_glyph_width(StandardFont::CourierOblique, "Euro"), 600);
    // A uniXXXX name is not translated to a glyph name here, so it has no width.
    EXPECT_EQ(standard_glyph_width(StandardFont::Helvetica, "uni00C6"), std::nullopt);
    EXPECT_EQ(standard_glyph_width(StandardFont::Symbol, "alpha"), 631);
    // The fonts' own encodings: Standard for the Latin fonts (0x27 is
    // quoteright), the built-in ones of Symbol and ZapfDingbats.
    EXPECT_EQ(standard_code_width(StandardFont::Helvetica, 0x27), 222);
    // Code 0x61 in Symbol's encoding lands on the same glyph as the name "alpha" above, hence the
    // same 631.
    EXPECT_EQ(standard_code_width(StandardFont::Symbol, 0x61), 631);
    EXPECT_EQ(standard_code_width(StandardFont::ZapfDingbats, 0x21), 974);
    // Code 0x80 has no glyph in the Standard encoding, so no width follows.
    EXPECT_EQ(standard_code_width(StandardFont::TimesRoman, 0x80), std::nullopt);
}

}  // namespace
