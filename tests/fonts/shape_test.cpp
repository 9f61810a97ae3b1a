/*
 * Checks fonts::shape::shape and ShapeCache against fonts loaded by FV_LOAD_FONT. The tests cover
 * clusters as byte offsets into the UTF-8 text, glyph ids checked against FreeType's own character
 * lookup, and advances checked against Font::advance. They also cover kerning, ligatures, empty
 * and invalid input, copies of a Font, and a cache at two budgets. Two helpers reduce shaped runs
 * to comparable values.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/font.hpp"
#include "fonts/shape.hpp"
#include "fonts/shape_cache.hpp"
#include "support/test_fonts.hpp"

using namespace folivant;
using fonts::shape::shape;
using namespace fvtest::fonts;

namespace {

// Keeps only each glyph's cluster, so a whole run can be compared with one literal vector.
std::vector<std::uint32_t> clusters(const std::vector<fonts::shape::ShapedGlyph>& glyphs) {
    std::vector<std::uint32_t> out;
    for (const auto& g : glyphs) out.push_back(g.cluster);
    return out;
}

// Asks the font's FreeType face for the glyph mapped to c. FT_Get_Char_Index gives 0 for an
// unmapped character, and the cast matches the width of ShapedGlyph::glyph_id.
std::uint16_t glyph_of(const fonts::font::Font& font, char32_t c) {
    const auto face = font.face();
    return static_cast<std::uint16_t>(FT_Get_Char_Index(face.get(), c));
}

}  // namespace

TEST(Shape, ClustersAreByteOffsets) {
    FV_LOAD_FONT(font, kLiberationSans);
    const auto glyphs = shape(font, "a\xC3\xA9 b", false);
    // "a" is one byte and the é is two, so the space starts at byte 3 and "b" at byte 4.
    EXPECT_EQ(clusters(glyphs), (std::vector<std::uint32_t>{0, 1, 3, 4}));
    EXPECT_EQ(glyphs[0].glyph_id, glyph_of(font, 'a'));
    EXPECT_EQ(glyphs[1].glyph_id, glyph_of(font, U'\u00E9'));
    // Unkerned glyphs advance by their metrics, in font units.
    EXPECT_EQ(glyphs[0].x_advance, font.advance(glyphs[0].glyph_id));
    EXPECT_EQ(glyphs[0].y_advance, 0);

    const auto rtl = shape(font, "ab", true);
    // Right-to-left output comes in visual order, so "ab" yields the glyph for byte 1 first.
    EXPECT_EQ(clusters(rtl), (std::vector<std::uint32_t>{1, 0}));
}

TEST(Shape, KerningAndLigatures) {
    FV_LOAD_FONT(font, kDejaVuSans);
    const auto av = shape(font, "AV", false);
    ASSERT_EQ(av.size(), 2u);
    // The kern between A and V shows up as a smaller x_advance on A than its plain metric.
    EXPECT_LT(av[0].x_advance, font.advance(av[0].glyph_id));

    const auto fi = shape(font, "fi", false);
    // The ligature replaces two glyphs with one, which keeps the cluster of the first byte.
    ASSERT_EQ(fi.size(), 1u);
    EXPECT_EQ(fi[0].cluster, 0u);
    EXPECT_EQ(fi[0].glyph_id, glyph_of(font, U'\uFB01'));
}

TEST(Shape, NothingToShape) {
    FV_LOAD_FONT(font, kDejaVuSans);
    EXPECT_TRUE(shape(font, "", false).empty());
    // Invalid UTF-8 still gives glyphs, never a failure.
    EXPECT_EQ(shape(font, "\xFF" "a", false).size(), 2u);
}

// A copy of a font shapes as the original does.
TEST(Shape, SameResultFromCopies) {
    FV_LOAD_FONT(font, kNotoSans);
    const fonts::font::Font copy = font;
    // The text mixes a three-byte character, kerning pairs and ligature candidates, so any
    // difference in shaping state between the copy and the original would show.
    const std::string text = "Wave \xE2\x80\x94 Office fjord AVA";
    EXPECT_EQ(shape(copy, text, false), shape(font, text, false));
}

TEST(ShapeCache, GivesWhatShapingGivesPerFontAndDirection) {
    FV_LOAD_FONT(sans, kDejaVuSans);
    FV_LOAD_FONT(mono, kDejaVuSansMono);
    const auto same = [](std::span<const fonts::shape::ShapedGlyph> cached,
                         const std::vector<fonts::shape::ShapedGlyph>& fresh) {
        // The cache hands back a span; it is copied into a vector so ShapedGlyph's == can compare
        // whole runs.
        return std::vector(cached.begin(), cached.end()) == fresh;
    };
    // A roomy cache and one too small to keep anything answer alike, the
    // second text and the repeats from the cache in the first.
    for (const std::size_t budget : {fonts::shape::ShapeCache::default_budget, std::size_t{0}}) {
        fonts::shape::ShapeCache cache(budget);
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(same(cache.shape(sans, "AV fi", false), shape(sans, "AV fi", false)));
            EXPECT_TRUE(same(cache.shape(mono, "AV fi", false), shape(mono, "AV fi", false)));
            EXPECT_TRUE(same(cache.shape(sans, "AV fi", true), shape(sans, "AV fi", true)));
            // Empty text gives an empty span even from the cache.
            EXPECT_TRUE(cache.shape(sans, "", false).empty());
        }
    }
    // Without these two checks, a cache that mixed up fonts or directions could still pass the
    // loop above.
    EXPECT_NE(shape(sans, "AV fi", false), shape(mono, "AV fi", false));
    EXPECT_NE(shape(sans, "AV fi", false), shape(sans, "AV fi", true));
}
