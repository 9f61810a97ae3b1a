// Text painting probed at pixels: Type3 glyphs (squares of known size),
// advances, spacing, render modes and text clipping.

#include <gtest/gtest.h>

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/test_fonts.hpp"
#include "render_fixture.hpp"

namespace {

using namespace fvtest;

std::string stream(const std::string& dict_entries, const std::string& data) {
    return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Object 5: a Type3 font whose A is a square filling its 1000-unit advance
// in the current colour and whose B is a red square; C shows A of the same
// font again (a glyph that recurses). Object 8: a composite font without a
// program (CID 1 is 500 units wide, CIDs 3..4 200, others the default).
// Objects 10 and 11: the font and size of ExtGState /H, by reference.
const std::string resources =
    "<< /Font << /T 5 0 R /C 8 0 R >> /ExtGState << /G << /Font [5 0 R 20] >> /H << /Font 10 0 R >> >> >>";
const std::vector<std::string> fonts = {
    "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
    "/CharProcs << /sq 6 0 R /red 7 0 R /loop 9 0 R >> /Encoding << /Differences [65 /sq /red /loop] >> "
    "/FirstChar 65 /Widths [1000 1000 1000] /Resources << /Font << /T 5 0 R >> >> >>",
    stream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
    stream("", "1000 0 d0 1 0 0 rg 0 0 1000 1000 re f"),
    "<< /Type /Font /Subtype /Type0 /BaseFont /Missing /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
    "/Subtype /CIDFontType2 /BaseFont /Missing /W [1 [500] 3 4 200] >>] >>",
    stream("", "1000 0 d0 /T 1000 Tf BT (C) Tj ET 0 0 1000 1000 re f"),
    "[5 0 R 11 0 R]",
    "20",
};

fr::canvas::Pixmap draw(const std::string& content) {
    return render_spec(spec(content, "[0 0 100 100]", "", resources, fonts));
}

TEST(Text, Type3GlyphsAndAdvances) {
    const auto page = draw("BT /T 10 Tf 10 10 Td (AB) Tj ET");
    EXPECT_EQ(at(page, 15, 15), black);
    EXPECT_EQ(at(page, 25, 15), red);  // the procedure's own colour
    EXPECT_EQ(at(page, 35, 15), clear);
    // Before Tf nothing is shown and the position stays.
    const auto no_font = draw("BT 10 10 Td (B) Tj /T 10 Tf (A) Tj ET");
    EXPECT_EQ(at(no_font, 15, 15), black);
    // Invisible text (mode 3, or size 0) still advances.
    const auto invisible = draw("BT /T 10 Tf 10 10 Td 3 Tr (A) Tj 0 Tr (A) Tj ET");
    EXPECT_EQ(at(invisible, 15, 15), clear);
    EXPECT_EQ(at(invisible, 25, 15), black);
    const auto zero = draw("BT /T 0 Tf 10 10 Td 1 Tc (A) Tj /T 10 Tf (A) Tj ET");
    EXPECT_EQ(at(zero, 10, 15), clear);
    EXPECT_EQ(at(zero, 12, 15), black);  // moved by the character spacing alone
}

TEST(Text, SpacingScalingAndArrays) {
    // Word spacing applies to the one-byte code 32 (here 0 wide).
    const auto words = draw("BT /T 10 Tf 5 Tw 10 10 Td ( A) Tj ET");
    EXPECT_EQ(at(words, 12, 15), clear);
    EXPECT_EQ(at(words, 17, 15), black);
    // Character spacing and horizontal scaling: squares 5 wide, 10 apart.
    const auto scaled = draw("BT /T 10 Tf 50 Tz 10 Tc 10 10 Td (AA) Tj ET");
    EXPECT_EQ(at(scaled, 12, 15), black);
    EXPECT_EQ(at(scaled, 17, 15), clear);
    EXPECT_EQ(at(scaled, 22, 15), black);
    // TJ: 1000 moves back by the font size, times the scaling.
    const auto kerned = draw("BT /T 10 Tf 10 10 Td [(A) 500 (B)] TJ ET");
    EXPECT_EQ(at(kerned, 12, 15), black);
    EXPECT_EQ(at(kerned, 17, 15), red);
    EXPECT_EQ(at(kerned, 27, 15), clear);
}

TEST(Text, CompositeWidthsFromW) {
    // Invisible composite text moves the square: CID 1 by 5, CID 4 by 2,
    // CID 2 by the default 10; an odd last byte is a code of its own (CID
    // 0), as pdftoppm and mutool take it.
    const struct {
        const char* codes;
        std::uint32_t left;
    } cases[] = {{"<0001>", 15}, {"<000100>", 25}, {"<0004>", 12}, {"<0002>", 20}, {"<00010004>", 17}};
    for (const auto& c : cases) {
        const auto page = draw(std::string("BT /C 10 Tf 10 10 Td 3 Tr ") + c.codes + " Tj 0 Tr /T 10 Tf (A) Tj ET");
        EXPECT_EQ(at(page, c.left + 1, 15), black) << c.codes;
        EXPECT_EQ(at(page, c.left - 1, 15), clear) << c.codes;
    }
}

// A code a font's /Widths leaves out advances by its descriptor's
// /MissingWidth, 0 without, as search and redaction measure it, not by the
// program's advance: invisible, it moves the square after it by that
// alone. Type3 fonts alike, in their glyph space.
TEST(Text, CodesOutsideWidthsAdvanceByMissingWidth) {
    const struct {
        const char* font;
        std::uint32_t left;
    } cases[] = {
        {"/Subtype /TrueType /BaseFont /Missing", 10},
        {"/Subtype /TrueType /BaseFont /Missing /MissingWidth 500", 20},
        {"/Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << >> /MissingWidth 30", 16},
    };
    for (const auto& c : cases) {
        std::string font = c.font;
        const std::size_t missing = font.find(" /MissingWidth");
        const std::string descriptor = missing == std::string::npos ? "" : font.substr(missing);
        font = font.substr(0, missing);
        const std::string own = "<< /Font << /T 5 0 R /S << /Type /Font " + font +
                                " /FirstChar 65 /LastChar 65 /Widths [1000] /FontDescriptor << /Type /FontDescriptor "
                                "/FontName /Missing /Flags 32" + descriptor + " >> >> >> >>";
        const auto page = render_spec(spec("BT /S 10 Tf 10 10 Td 3 Tr (  ) Tj 0 Tr /T 10 Tf (A) Tj ET", "[0 0 100 100]",
                                           "", own, fonts));
        EXPECT_EQ(at(page, c.left + 1, 15), black) << c.font;
        EXPECT_EQ(at(page, c.left - 1, 15), clear) << c.font;
    }
}

TEST(Text, RecursiveType3StopsAndExtGStateFonts) {
    const auto page = draw("BT /T 10 Tf 10 10 Td (C) Tj ET");
    EXPECT_EQ(at(page, 15, 15), black);
    // An ExtGState sets the font and its size, also through references.
    for (const char* state : {"/G", "/H"}) {
        const auto set = draw(std::string(state) + " gs BT 10 10 Td (A) Tj ET");
        EXPECT_EQ(at(set, 28, 28), black) << state;
        EXPECT_EQ(at(set, 32, 32), clear) << state;
    }
}

// The glyph outlines of the fallback font: painted pixels of a string in
// each mode.
std::size_t painted(const fr::canvas::Pixmap& p) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) n += p.pixel(x, y)[3] > 128;
    }
    return n;
}

TEST(Text, RenderModesAndClipping) {
    const std::string font = "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const auto mode = [&](const std::string& tr, const std::string& after = "") {
        return render_spec(spec("BT /H 60 Tf " + tr + " Tr 5 30 Td (HO) Tj ET " + after, "[0 0 100 100]", "", font));
    };
    const auto filled = mode("0");
    const std::size_t area = painted(filled);
    EXPECT_GT(area, 500u);
    // Outlines only: far fewer pixels; fill and outline: a few more.
    EXPECT_LT(painted(mode("1")), area / 2);
    EXPECT_GE(painted(mode("2")), area);
    // Clip only: nothing until a fill after ET, which then shows the glyphs.
    EXPECT_EQ(painted(mode("7")), 0u);
    const auto clipped = mode("7", "0 0 100 100 re f");
    const auto fill_clip = mode("4", "1 0 0 rg 0 0 100 100 re f");
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            const bool inside = filled.pixel(x, y)[3] == 255;
            const bool outside = filled.pixel(x, y)[3] == 0;
            if (inside) {
                ASSERT_EQ(clipped.pixel(x, y), black) << x << "," << y;
                ASSERT_EQ(fill_clip.pixel(x, y), red) << x << "," << y;
            }
            if (outside) {
                ASSERT_EQ(clipped.pixel(x, y), clear) << x << "," << y;
            }
        }
    }
    // Glyphs without an outline (spaces) add nothing, yet the text object
    // clips: everything, as pdftoppm, mutool and Ghostscript clip.
    EXPECT_EQ(painted(render_spec(
                  spec("BT /H 60 Tf 7 Tr 5 30 Td (  ) Tj ET 0 0 100 100 re f", "[0 0 100 100]", "", font))),
              0u);
    // A BT inside the text object goes on collecting outlines, as pdftoppm
    // and mutool do: both lines clip.
    const auto across = render_spec(
        spec("BT /H 40 Tf 7 Tr 5 55 Td (HO) Tj BT 5 5 Td (OH) Tj ET 0 0 100 100 re f", "[0 0 100 100]", "", font));
    const auto one = render_spec(spec("BT /H 40 Tf 7 Tr 5 55 Td (HO) Tj 1 0 0 1 5 5 Tm (OH) Tj ET 0 0 100 100 re f",
                                      "[0 0 100 100]", "", font));
    EXPECT_GT(painted(one), 1000u);
    EXPECT_EQ(across.to_rgba8(), one.to_rgba8());
    // Without ET the collected outlines are dropped: the fill is not clipped.
    const auto unended = render_spec(
        spec("q BT /H 60 Tf 7 Tr 5 30 Td (HO) Tj Q 0 0 100 100 re f", "[0 0 100 100]", "", font));
    EXPECT_EQ(painted(unended), 10000u);
}

}  // namespace

namespace {

using fvtest::fonts::put16;

// A cmap holding only a Windows Symbol subtable that maps 0xF041 to `glyph`.
folivant::cos::Bytes symbol_cmap(std::uint16_t glyph) {
    folivant::cos::Bytes t(12 + 32, 0);
    put16(t, 2, 1);                                    // one subtable
    put16(t, 4, 3);                                    // platform Windows
    put16(t, 6, 0);                                    // encoding Symbol
    t[11] = 12;                                        // at offset 12
    const std::size_t s = 12;
    put16(t, s, 4);                                    // format 4
    put16(t, s + 2, 32);                               // length
    put16(t, s + 6, 4);                                // two segments
    put16(t, s + 8, 4);                                // search range
    put16(t, s + 10, 1);                               // entry selector
    put16(t, s + 14, 0xF041), put16(t, s + 16, 0xFFFF);  // end codes
    put16(t, s + 20, 0xF041), put16(t, s + 22, 0xFFFF);  // start codes
    put16(t, s + 24, static_cast<std::uint16_t>(glyph - 0xF041)), put16(t, s + 26, 1);  // deltas
    return t;
}

TEST(Text, SymbolicTrueTypeUsesTheSymbolSubtable) {
    FV_LOAD_FONT(dejavu, fvtest::fonts::kDejaVuSans);
    const auto face = dejavu.face();
    const auto h = static_cast<std::uint16_t>(FT_Get_Char_Index(face.get(), 'H'));
    ASSERT_NE(h, 0);
    auto tables = fvtest::fonts::tables_of(*dejavu_bytes);
    tables[fvtest::fonts::tag("cmap")] = symbol_cmap(h);
    const auto symbolic = fvtest::fonts::font_from(tables);

    const auto render_with = [](const folivant::cos::Bytes& program, const std::string& entries, char code) {
        return render_spec(spec("BT /S 60 Tf 10 20 Td (" + std::string(1, code) + ") Tj ET", "[0 0 100 100]", "",
                                "<< /Font << /S 5 0 R >> >>",
                                {"<< /Type /Font /Subtype /TrueType /BaseFont /Sym " + entries +
                                     " /FontDescriptor 6 0 R >>",
                                 "<< /Type /FontDescriptor /FontName /Sym /Flags 4 /FontFile2 7 0 R >>",
                                 "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" +
                                     std::string(program.begin(), program.end()) + "\nendstream"}));
    };
    // Code 0x41 finds H through 0xF041 of the symbol subtable; the plain
    // font shows H for code H.
    const auto ours = render_with(symbolic, "", 'A');
    const auto plain = render_with(*dejavu_bytes, "/Encoding /WinAnsiEncoding", 'H');
    EXPECT_GT(painted(plain), 300u);
    EXPECT_EQ(ours.to_rgba8(), plain.to_rgba8());
}

// Fonts without a program of their own draw the stored fallback's glyph of
// the character their encoding gives each code.
TEST(Text, SimpleFontsDrawTheCharacterTheirEncodingGives) {
    const auto render_with = [](const std::string& font_entries, const std::string& shown) {
        return render_spec(spec("BT /F 60 Tf 10 20 Td (" + shown + ") Tj ET", "[0 0 100 100]", "",
                                "<< /Font << /F 5 0 R >> >>",
                                {"<< /Type /Font /Subtype /Type1 " + font_entries + " >>"}))
            .to_rgba8();
    };
    const std::string win = "/BaseFont /Helvetica /Encoding /WinAnsiEncoding";
    const auto quote = render_with(win, "\\222");
    const auto alpha = render_with("/BaseFont /Helvetica /Encoding << /Differences [97 /alpha] >>", "a");
    EXPECT_EQ(render_with("/BaseFont /Helvetica /Encoding /StandardEncoding", "'"), quote);
    EXPECT_NE(render_with(win, "'"), quote);
    EXPECT_EQ(render_with("/BaseFont /Helvetica /Encoding /MacRomanEncoding", "\\212"), render_with(win, "\\344"));
    EXPECT_EQ(render_with("/BaseFont /Symbol", "a"), alpha);
    EXPECT_NE(render_with(win, "a"), alpha);
}

TEST(Text, CompositeFontWithCidToGidMap) {
    FV_LOAD_FONT(dejavu, fvtest::fonts::kDejaVuSans);
    const auto face = dejavu.face();
    const auto h = static_cast<std::uint16_t>(FT_Get_Char_Index(face.get(), 'H'));
    const std::string program(dejavu_bytes->begin(), dejavu_bytes->end());
    const std::string file = "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    // CID 2 maps to H; the odd last byte of the map makes CID 3 glyph 0x0700.
    const std::string map = std::string("\0\0\0\0", 4) + static_cast<char>(h >> 8) + static_cast<char>(h & 0xFF) + "\x07";
    const auto composite = render_spec(spec(
        "BT /C 60 Tf 10 20 Td <0002> Tj ET", "[0 0 100 100]", "", "<< /Font << /C 5 0 R >> >>",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /DV /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DV /FontDescriptor 7 0 R /CIDToGIDMap 8 0 R >>",
         "<< /Type /FontDescriptor /FontName /DV /Flags 4 /FontFile2 9 0 R >>",
         "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream", file}));
    const auto simple = render_spec(spec("BT /S 60 Tf 10 20 Td (H) Tj ET", "[0 0 100 100]", "",
                                         "<< /Font << /S 5 0 R >> >>",
                                         {"<< /Type /Font /Subtype /TrueType /BaseFont /DV /FontDescriptor 6 0 R >>",
                                          "<< /Type /FontDescriptor /FontName /DV /Flags 32 /FontFile2 7 0 R >>", file}));
    EXPECT_GT(painted(simple), 300u);
    EXPECT_EQ(composite.to_rgba8(), simple.to_rgba8());
}

}  // namespace
