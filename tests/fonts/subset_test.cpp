/*
 * Checks Font::subset in two ways: how requested glyph ids are renumbered (old_to_new, new_to_old,
 * glyph_count, new_gid), and that the subset program reloads through Font::from_bytes and FreeType
 * with the same outlines, advances and CFF glyph names. It also checks cff::to_cid_keyed on a
 * subset's CFF table, ids the font lacks, and a damaged CFF table that must make subsetting fail.
 * Glyph and load_glyph capture a glyph's raw outline so original and subset glyphs compare field
 * by field. expect_same_outlines walks new_to_old to pair them.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_CID_H

#include <map>
#include <vector>

#include "fonts/cff.hpp"
#include "fonts/font.hpp"
#include "fonts/sfnt.hpp"
#include "support/test_fonts.hpp"

using namespace folivant;
using fonts::font::Font;
using fonts::font::Subset;
using namespace fvtest::fonts;

namespace {

using Map = std::map<std::uint16_t, std::uint16_t>;

// A glyph as FreeType loads it in font units, unhinted: every point and
// tag of its outline, contour ends, and advance.
struct Glyph {
    // Point coordinates in font units, as FT_LOAD_NO_SCALE leaves them.
    std::vector<std::pair<long, long>> points;
    // Only the curve-type bits of each tag are kept through FT_CURVE_TAG, so other flag bits
    // cannot cause a mismatch.
    std::vector<char> tags;
    std::vector<short> contours;
    long advance = 0;
    bool operator==(const Glyph&) const = default;
};

Glyph load_glyph(FT_Face face, unsigned id) {
    Glyph g;
    // No scaling and no hinting make both faces load points exactly as stored. EXPECT rather than
    // ASSERT is used because ASSERT_* cannot return from a function that returns a value.
    EXPECT_EQ(FT_Load_Glyph(face, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << id;
    const FT_Outline& o = face->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
        g.points.emplace_back(o.points[i].x, o.points[i].y);
        g.tags.push_back(static_cast<char>(FT_CURVE_TAG(o.tags[i])));
    }
    g.contours.assign(o.contours, o.contours + o.n_contours);
    // horiAdvance is unscaled here because of FT_LOAD_NO_SCALE.
    g.advance = face->glyph->metrics.horiAdvance;
    return g;
}

// Each subset glyph, requested or added, against the original glyph it
// stands for; the subset program must load as a font again.
void expect_same_outlines(const Font& font, const Subset& subset, std::size_t extras) {
    const auto reloaded = Font::from_bytes(subset.data);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error().message();
    // extras counts glyphs in the program beyond glyph_count, such as components a composite pulls
    // in.
    EXPECT_EQ(reloaded->num_glyphs, subset.glyph_count + extras);
    const auto full = font.face();
    const auto part = reloaded->face();
    // Only mapped glyphs are compared; the extras are checked only through the glyph count.
    for (const auto& [new_id, old_id] : subset.new_to_old) {
        const Glyph original = load_glyph(full.get(), old_id);
        EXPECT_EQ(load_glyph(part.get(), new_id), original) << old_id << " -> " << new_id;
        EXPECT_EQ(reloaded->advance(new_id), font.advance(old_id));
    }
}

}  // namespace

TEST(Subset, NumbersRequestedGlyphsInOrder) {
    FV_LOAD_FONT(font, kDejaVuSans);
    struct Case {
        std::vector<std::uint16_t> glyphs;
        Map old_to_new;
    };
    // Glyph 0 always becomes 0, even when not requested. New ids follow first appearance and
    // duplicates are dropped, so {0, 5, 5, 3} gives 5 → 1 and 3 → 2.
    const Case cases[] = {
        {{36, 93, 171}, {{0, 0}, {36, 1}, {93, 2}, {171, 3}}},
        {{0, 5, 5, 3}, {{0, 0}, {5, 1}, {3, 2}}},
        {{}, {{0, 0}}},
        {{171, 36, 171, 36}, {{0, 0}, {171, 1}, {36, 2}}},
    };
    for (const Case& c : cases) {
        const auto subset = font.subset(c.glyphs);
        ASSERT_TRUE(subset.has_value()) << subset.error().message();
        EXPECT_EQ(subset->old_to_new, c.old_to_new);
        Map inverse;
        for (const auto& [o, n] : c.old_to_new) inverse[n] = o;
        EXPECT_EQ(subset->new_to_old, inverse);
        EXPECT_EQ(subset->glyph_count, c.old_to_new.size());
        for (const auto& [o, n] : c.old_to_new) EXPECT_EQ(subset->new_gid(o), n);
    }
    const auto subset = font.subset(std::vector<std::uint16_t>{36});
    // A glyph that was not requested has no new id.
    EXPECT_FALSE(subset->new_gid(37).has_value());
}

// DejaVu Sans glyph 171 is a composite: its two components come into the
// program after the three requested glyphs.
TEST(Subset, TrueTypeOutlinesSurvive) {
    FV_LOAD_FONT(font, kDejaVuSans);
    const std::vector<std::uint16_t> glyphs{36, 93, 171};
    const auto subset = font.subset(glyphs);
    ASSERT_TRUE(subset.has_value()) << subset.error().message();
    EXPECT_FALSE(subset->has_cff_outlines());
    expect_same_outlines(font, *subset, 2);

    // Requested out of order, with the composite first.
    const auto reversed = font.subset(std::vector<std::uint16_t>{171, 93, 36, 0, 3});
    ASSERT_TRUE(reversed.has_value());
    expect_same_outlines(font, *reversed, 2);
}

TEST(Subset, CffOutlinesSurvive) {
    FV_LOAD_FONT(font, kNimbusSans);
    // Duplicates and out-of-order ids again; these CFF outlines pull in no extra glyphs, hence 0
    // extras.
    const std::vector<std::uint16_t> glyphs{300, 36, 5, 5, 200, 1};
    const auto subset = font.subset(glyphs);
    ASSERT_TRUE(subset.has_value()) << subset.error().message();
    EXPECT_TRUE(subset->has_cff_outlines());
    expect_same_outlines(font, *subset, 0);
    // Glyph names follow their glyphs.
    const auto full = font.face();
    const auto part = Font::from_bytes(subset->data)->face();
    for (const auto& [new_id, old_id] : subset->new_to_old) {
        // The buffers are zero-filled so the strings compare as empty even if a call writes
        // nothing; the calls' results are not checked.
        char a[64] = {}, b[64] = {};
        FT_Get_Glyph_Name(full.get(), old_id, a, sizeof a);
        FT_Get_Glyph_Name(part.get(), new_id, b, sizeof b);
        EXPECT_STREQ(a, b);
    }
}

// A name-keyed subset made CID-keyed: FreeType reads CID g as glyph g, with
// the same outlines; a CID-keyed table stays CID-keyed.
TEST(Subset, CffMadeCidKeyed) {
    FV_LOAD_FONT(font, kNimbusSans);
    const std::vector<std::uint16_t> glyphs{300, 36, 5, 200};
    const auto subset = font.subset(glyphs);
    ASSERT_TRUE(subset.has_value()) << subset.error().message();
    const auto dir = fonts::sfnt::Directory::parse(subset->data, 0);
    ASSERT_TRUE(dir.has_value());
    const auto table = dir->table(fonts::sfnt::tag("CFF "));
    ASSERT_TRUE(table.has_value());
    // The conversion works on the bare CFF table bytes, not on the whole font.
    auto cid = fonts::cff::to_cid_keyed(*table);
    ASSERT_TRUE(cid.has_value()) << cid.error();
    auto again = fonts::cff::to_cid_keyed(*cid);
    ASSERT_TRUE(again.has_value()) << again.error();
    // Converting an already CID-keyed table gives identical bytes.
    EXPECT_EQ(*again, *cid);

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    // FreeType is given only the CFF bytes, which it loads as a face of their own.
    ASSERT_EQ(FT_New_Memory_Face(library, cid->data(), static_cast<FT_Long>(cid->size()), 0, &face), 0);
    FT_Bool internal = 0;
    EXPECT_EQ(FT_Get_CID_Is_Internally_CID_Keyed(face, &internal), 0);
    EXPECT_TRUE(internal);
    const char* registry = nullptr;
    const char* ordering = nullptr;
    FT_Int supplement = -1;
    EXPECT_EQ(FT_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement), 0);
    EXPECT_STREQ(registry, "Adobe");
    EXPECT_STREQ(ordering, "Identity");
    EXPECT_EQ(face->num_glyphs, static_cast<FT_Long>(subset->glyph_count));
    const auto original = Font::from_bytes(subset->data)->face();
    // Each glyph index maps to the equal CID and keeps the points of glyph g in the name-keyed
    // subset.
    for (FT_UInt g = 0; g < static_cast<FT_UInt>(face->num_glyphs); ++g) {
        FT_UInt cid_of = 0;
        EXPECT_EQ(FT_Get_CID_From_Glyph_Index(face, g, &cid_of), 0);
        EXPECT_EQ(cid_of, g);
        EXPECT_EQ(load_glyph(face, g).points, load_glyph(original.get(), g).points) << g;
    }
    // The face is freed before the library that owns it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(Subset, LargeSubsetOfEveryOtherGlyph) {
    FV_LOAD_FONT(font, kLiberationSans);
    std::vector<std::uint16_t> glyphs;
    // Every other id is taken from the last one down, with 0 left out, so the request is in
    // descending order and covers about half the font.
    for (int g = font.num_glyphs - 1; g > 0; g -= 2) glyphs.push_back(static_cast<std::uint16_t>(g));
    const auto subset = font.subset(glyphs);
    ASSERT_TRUE(subset.has_value()) << subset.error().message();
    const auto reloaded = Font::from_bytes(subset->data);
    ASSERT_TRUE(reloaded.has_value());
    // The count is at least glyph_count, since components may be added beyond it.
    EXPECT_GE(reloaded->num_glyphs, subset->glyph_count);
    expect_same_outlines(font, *subset, reloaded->num_glyphs - subset->glyph_count);
}

TEST(Subset, GlyphsTheFontLacksStayUnmapped) {
    FV_LOAD_FONT(font, kLiberationSans);
    // num_glyphs is one past the last id, so it and 0xFFFF are dropped, and 37 gets id 2.
    const auto subset = font.subset(std::vector<std::uint16_t>{36, font.num_glyphs, 0xFFFF, 37});
    ASSERT_TRUE(subset.has_value());
    EXPECT_EQ(subset->old_to_new, (Map{{0, 0}, {36, 1}, {37, 2}}));
}

// Found by fuzzing: the subsetter drops a CFF table whose charstrings it
// cannot read and reports success; the subset must fail instead of giving
// a program without outlines.
TEST(Subset, UnreadableCharstringsFail) {
    const auto original = font_file(kNimbusSans);
    // The test is skipped when the font file is not present.
    if (!original) GTEST_SKIP() << kNimbusSans << " missing";
    Tables tables = tables_of(*original);
    cos::Bytes& cff = tables[tag("CFF ")];
    // 3000 bytes from the middle of the table are overwritten. The next check shows
    // Font::from_bytes still accepts the rebuilt font.
    std::fill(cff.begin() + cff.size() / 2, cff.begin() + cff.size() / 2 + 3000, 0x0A);  // callsubr
    const auto font = Font::from_bytes(font_from(tables, folivant::fonts::sfnt::kOpenTypeCff));
    ASSERT_TRUE(font.has_value()) << font.error().message();
    std::vector<std::uint16_t> all;
    // Every glyph but 0 is requested; 0 is mapped anyway.
    for (std::uint16_t g = 1; g < font->num_glyphs; ++g) all.push_back(g);
    const auto subset = font->subset(all);
    ASSERT_FALSE(subset.has_value());
    // The exact message is compared, not just the failure.
    EXPECT_EQ(subset.error().message(), "font subset error: processing CFF table failed");
}
