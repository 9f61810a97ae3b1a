// Colourless Type3 glyphs drawn once per size and placed again: pages of
// many uses agree with the independent renderers and with the procedure
// run at each use, and every use takes the colour, alpha and clip current
// where it shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "reference_compare.hpp"
#include "render/glyph_masks.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

std::string stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A glyph of a 10 × 10 grid of squares, about three in five of them set,
// as fonts converted from bitmaps draw their pixels; opened by `head`.
std::string bitmap_glyph(const std::string& head) {
    std::string body = head + "\n";
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            if ((row * 7 + column * 13 + row * column) % 5 >= 3) continue;
            body += std::to_string(column * 100) + " " + std::to_string(row * 100) + " 100 100 re\n";
        }
    }
    return stream(body + "f");
}

const std::string d1 = "1000 0 0 0 1000 1000 d1";

// Object 5: a Type3 font of 1000-unit squares:
//   a  the bitmap glyph, colourless
//   g  the same glyph coloured (d0): its procedure runs at each use
//   b  two overlapping halves of the square, in red of its own (ignored)
//   c  the whole square, though its box claims a quarter of it
//   d  an image mask painting the square's left half
//   e  an image of its own colours (ignored)
//   f  a green square, coloured (d0)
const std::string resources =
    "<< /Font << /T 5 0 R >> /ExtGState << /Half << /ca 0.5 >> >> >>";
const std::vector<std::string> font = {
    "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
    "/CharProcs << /a 6 0 R /g 7 0 R /b 8 0 R /c 9 0 R /d 10 0 R /e 11 0 R /f 12 0 R >> "
    "/Encoding << /Differences [97 /a /b /c /d /e /f /g] >> /FirstChar 97 /LastChar 103 /Widths [1000 1000 1000 1000 1000 1000 "
    "1000] >>",
    bitmap_glyph(d1),
    bitmap_glyph("1000 0 d0"),
    stream(d1 + " 1 0 0 rg 0 0 600 1000 re f 400 0 600 1000 re f"),
    stream("1000 0 0 0 500 500 d1 0 0 1000 1000 re f"),
    stream(d1 + " q 1000 0 0 1000 0 0 cm BI /IM true /W 2 /H 1 ID \x40 EI Q"),
    stream(d1 + " q 1000 0 0 1000 0 0 cm BI /W 1 /H 1 /CS /RGB /BPC 8 ID \xff\x01\xff EI Q"),
    stream("1000 0 d0 0 1 0 rg 0 0 1000 1000 re f"),
};

// Lines of glyphs `code` at 50 points (a square of the grid to five pixels)
// from whole points.
std::string whole_uses(char code, int lines) {
    std::string content = "BT /T 50 Tf\n";
    for (int line = 0; line < lines; ++line) {
        content += "1 0 0 1 " + std::to_string(5 + 7 * line) + " " + std::to_string(245 - 55 * line) + " Tm (" +
                   std::string(5, code) + ") Tj\n";
    }
    return content + "ET";
}

// Lines of glyphs `code` at 15.3 points from fractions of a point.
std::string fraction_uses(char code, int lines) {
    std::string content = "BT /T 15.3 Tf\n";
    for (int line = 0; line < lines; ++line) {
        content += "1 0 0 1 " + std::to_string(2.1 + 0.3 * line) + " " + std::to_string(280.4 - 17.3 * line) +
                   " Tm (" + std::string(18, code) + ") Tj\n";
    }
    return content + "ET";
}

// Sanitized builds look for memory faults, not for agreement at scale.
#ifdef __SANITIZE_ADDRESS__
constexpr int lines_of_glyphs = 2;
#else
constexpr int lines_of_glyphs = 4;
#endif

// The page rendered over white.
folivant::cos::Bytes png_of(const PageSpec& page) {
    const auto reader = open_pdf(page_pdf(page));
    fr::RenderOptions options;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    auto png = fr::render_page_to_png(reader, reader.pages().at(0), options);
    EXPECT_TRUE(png.has_value()) << png.error().message();
    return png ? std::move(*png) : folivant::cos::Bytes{};
}

TEST(Type3Masks, ManyUsesOfADetailedGlyphAgreeWithTheReferences) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const PageSpec page = spec(whole_uses('a', lines_of_glyphs), "[0 0 300 300]", "", resources, font);
    write_file(dir.file("many.pdf"), page_pdf(page));
    write_file(dir.file("many-ours.png"), png_of(page));
    expect_close_to_references(dir, "many", dir.file("many.pdf"), dir.file("many-ours.png"), 0);
}

TEST(Type3Masks, EachUseIsWhatRunningTheProcedurePaints) {
    const struct {
        const char* what;
        std::string (*uses)(char, int);
        int lines;
        int most_apart;  // in alpha
    } pages[] = {
        {"from whole points, exactly", whole_uses, lines_of_glyphs, 0},
        // Placed to a quarter of a pixel: edges move by an eighth of one at
        // most, which the rasteriser's rows of samples may round up.
        {"from fractions of a point, nearly", fraction_uses, 4 * lines_of_glyphs - 1, 64},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.what);
        const auto masked = render_spec(spec(page.uses('a', page.lines), "[0 0 300 300]", "", resources, font));
        const auto run = render_spec(spec(page.uses('g', page.lines), "[0 0 300 300]", "", resources, font));
        int inked = 0, apart = 0, most = 0;
        for (std::uint32_t y = 0; y < 300; ++y) {
            for (std::uint32_t x = 0; x < 300; ++x) {
                const int a = masked.pixel(x, y)[3], b = run.pixel(x, y)[3];
                inked += b > 0;
                apart += std::abs(a - b) > page.most_apart;
                most = std::max(most, std::abs(a - b));
            }
        }
        EXPECT_GT(inked, 5'000);
        EXPECT_EQ(apart, 0) << "at most " << most << " apart";
    }
}

TEST(Type3Masks, EachUseTakesTheColourAlphaAndClipWhereItShows) {
    constexpr Rgba half_blue{0, 0, 128, 128};  // premultiplied
    std::string many_edges = "0 0 m";  // the rectangle up to y = 15, of 100 edges: a clip drawn as a mask
    for (int x = 1; x <= 97; ++x) many_edges += " " + std::to_string(x) + " 0 l";
    many_edges += " 100 15 l 0 15 l h W n ";
    struct Probe {
        std::uint32_t x, y;
        Rgba colour;
    };
    const struct {
        const char* what;
        std::string content;
        std::vector<Probe> probes;
    } cases[] = {
        {"every use in the fill colour, not the glyph's own", "0 0 1 rg BT /T 10 Tf 10 10 Td (bb) Tj ET",
         {{15, 15, blue}, {25, 15, blue}, {35, 15, clear}}},
        {"the colour changed between uses", "BT /T 10 Tf 10 10 Td 0 0 1 rg (b) Tj 0 1 0 rg (b) Tj ET",
         {{15, 15, blue}, {25, 15, green}}},
        {"alpha over the glyph as one shape", "/Half gs 0 0 1 rg BT /T 10 Tf 10 10 Td (bb) Tj ET",
         {{12, 15, half_blue}, {15, 15, half_blue}, {22, 15, half_blue}, {25, 15, half_blue}}},
        {"a clip", "q 0 0 100 15 re W n 0 0 1 rg BT /T 10 Tf 10 10 Td (bb) Tj ET Q",
         {{15, 12, blue}, {15, 17, clear}, {25, 12, blue}, {25, 17, clear}}},
        {"a clip of many edges", "q " + many_edges + "0 0 1 rg BT /T 10 Tf 10 10 Td (bb) Tj ET Q",
         {{15, 12, blue}, {15, 17, clear}, {25, 12, blue}, {25, 17, clear}}},
        {"filled and stroked", "0 0 1 rg BT /T 10 Tf 2 Tr 10 10 Td (bb) Tj ET", {{15, 15, blue}, {25, 15, blue}}},
        {"stroked: the procedure runs, colourless",
         "0 0 1 rg BT /T 10 Tf 1 Tr 10 10 Td (bb) Tj ET", {{15, 15, blue}, {25, 15, blue}}},
        {"larger than a mask may be: the procedure runs, colourless",
         "0 0 1 rg BT /T 1200 Tf -10 -10 Td (b) Tj ET", {{50, 50, blue}, {90, 90, blue}}},
        {"painting beyond its box", "0 0 1 rg BT /T 10 Tf 10 10 Td (cc) Tj ET",
         {{12, 12, blue}, {18, 18, blue}, {28, 18, blue}}},
        {"an image mask", "0 0 1 rg BT /T 10 Tf 10 10 Td (dd) Tj ET",
         {{12, 15, blue}, {18, 15, clear}, {22, 15, blue}, {28, 15, clear}}},
        {"an image of its own colours", "0 0 1 rg BT /T 10 Tf 10 10 Td (ee) Tj ET", {{15, 15, clear}, {25, 15, clear}}},
        {"a coloured glyph", "0 0 1 rg BT /T 10 Tf 10 10 Td (ff) Tj ET", {{15, 15, green}, {25, 15, green}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = render_spec(spec(c.content, "[0 0 100 100]", "", resources, font));
        for (const Probe& p : c.probes) {
            const Rgba got = at(page, p.x, p.y);
            for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], p.colour[i], 1) << p.x << "," << p.y;
        }
    }
}

// Masks are let go of least recently used first, past a number and past
// a size in bytes.
TEST(Type3Masks, KeptMasksStayWithinTheirBounds) {
    using folivant::render::content::GlyphKey;
    using folivant::render::content::GlyphMasks;
    const auto key = [](std::uint32_t n) {
        GlyphKey k;
        k.procedure.num = n;
        return k;
    };
    const auto mask = [](std::int32_t side) { return *fr::canvas::Mask::create({0, 0, side, side}); };
    GlyphMasks masks;
    masks.keep(key(0), mask(2));
    masks.keep(key(1), mask(2));
    ASSERT_NE(masks.find(key(0)), nullptr);  // now used after 1
    for (std::uint32_t n = 2; n <= GlyphMasks::max_masks; ++n) masks.keep(key(n), mask(2));
    EXPECT_NE(masks.find(key(0)), nullptr);
    EXPECT_EQ(masks.find(key(1)), nullptr);
    EXPECT_NE(masks.find(key(GlyphMasks::max_masks)), nullptr);

    const std::int32_t side = 1024;
    for (std::uint32_t n = 0; n < 20; ++n) masks.keep(key(n), mask(side));
    EXPECT_LE(masks.bytes(), GlyphMasks::max_bytes);
    EXPECT_GE(masks.bytes(), GlyphMasks::max_bytes - std::size_t{side} * side);
    EXPECT_NE(masks.find(key(19)), nullptr);
    EXPECT_EQ(masks.find(key(0)), nullptr);
}

}  // namespace
