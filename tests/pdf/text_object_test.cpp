#include <gtest/gtest.h>

#include <vector>

#include "pdf/text/emit.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using folivant::pdf::font::RegisteredFont;
using folivant::pdf::tag::StructTag;
using folivant::pdf::text::Action;
using folivant::pdf::text::RunMark;
using folivant::pdf::text::Subsets;
using folivant::pdf::text::TextObject;

namespace {

Action::Show run(std::string text, double size, std::optional<pdf::Rgb> colour = std::nullopt,
                 std::optional<StructTag> run_tag = std::nullopt, pdf::font::FontId font = 0) {
    return Action::Show{colour, std::move(text), font, size, false, run_tag};
}

// DejaVu Sans (2048 units per em) with a subset numbering H i A V o T as
// 1 to 6; the glyph ids are those of the font's own cmap.
struct DejaVu {
    std::vector<RegisteredFont> fonts;
    Subsets subsets;

    explicit DejaVu(const fonts::font::Font& font) {
        fonts.push_back({font});
        const std::vector<std::uint16_t> glyphs = {43, 76, 36, 57, 82, 55};
        auto subset = font.subset(glyphs);
        EXPECT_TRUE(subset.has_value());
        if (subset) subsets.emplace(0, std::move(*subset));
    }

    std::string write(const TextObject& object, std::uint32_t* counter,
                      std::vector<RunMark>* marks = nullptr) const {
        graphics::Content content;
        fonts::shape::ShapeCache shapes;
        auto result = pdf::text::emit(object, content, fonts, subsets, counter, shapes);
        EXPECT_TRUE(result.has_value()) << result.error().message();
        if (result && marks) *marks = *result;
        return fvtest::text(content.bytes());
    }
};

}  // namespace

TEST(TextObjectEmit, UntaggedObjectIsKernedWithColourChangesOnly) {
    FV_LOAD_FONT(font, fvtest::fonts::kDejaVuSans);
    const DejaVu dejavu(font);
    TextObject object;
    object.font = 0;
    object.size = 12;
    object.at(72, 700).show("Hi");
    // The kerned pairs A-V (131 units) and V-o (159 units) in 2048 units per
    // em give 63.96 and 77.64 thousandths, written rounded; the repeated
    // black writes no second rg, and Tf is written for every run.
    object.actions.emplace_back(run("AVo", 12));
    object.actions.emplace_back(Action::Adjust{-250});
    object.actions.emplace_back(run("To", 18, pdf::Rgb{1, 0, 0}));
    object.actions.emplace_back(Action::NextLine{});
    object.actions.emplace_back(Action::Leading{14.5});
    object.actions.emplace_back(Action::CharSpacing{0.25});
    object.actions.emplace_back(run("", 18, pdf::Rgb{1, 0, 0}));
    EXPECT_EQ(dejavu.write(object, nullptr),
              "BT\n"
              "1 0 0 1 72 700 Tm\n"
              "/F0 12 Tf\n"
              "0 0 0 rg\n"
              "[<00010002>] TJ\n"
              "/F0 12 Tf\n"
              "[<0003>64 <0004>78 <0005>] TJ\n"
              "[-250 ] TJ\n"
              "/F0 18 Tf\n"
              "1 0 0 rg\n"
              "[<0006>170 <0005>] TJ\n"
              "T*\n"
              "14.5 TL\n"
              "0.25 Tc\n"
              "/F0 18 Tf\n"
              "[] TJ\n"
              "ET\n");
    // Each object sets the colour of its first run, whatever came before.
    EXPECT_EQ(dejavu.write(TextObject{}.show("i"), nullptr),
              "BT\n/F0 0 Tf\n0 0 0 rg\n[<0002>] TJ\nET\n");
}

TEST(TextObjectEmit, TaggedObjectMarksItselfAndItsTaggedRuns) {
    FV_LOAD_FONT(font, fvtest::fonts::kDejaVuSans);
    const DejaVu dejavu(font);
    TextObject heading;
    heading.font = 0;
    heading.size = 20;
    heading.tag = StructTag::H2;
    heading.at(50.5, 800.25).show("Hi");
    heading.actions.emplace_back(run("AV", 20, std::nullopt, StructTag::Span));
    heading.actions.emplace_back(run("o", 20, std::nullopt, StructTag::None));
    heading.actions.emplace_back(run("T", 20, pdf::Rgb{0, 0.5, 1}, StructTag::Span));
    std::uint32_t counter = 3;
    std::vector<RunMark> marks;
    EXPECT_EQ(dejavu.write(heading, &counter, &marks),
              "/H2 <</MCID 3>> BDC\n"
              "BT\n"
              "1 0 0 1 50.5 800.25 Tm\n"
              "/F0 20 Tf\n"
              "0 0 0 rg\n"
              "[<00010002>] TJ\n"
              "/Span <</MCID 4>> BDC\n"
              "/F0 20 Tf\n"
              "[<0003>64 <0004>] TJ\n"
              "EMC\n"
              "/F0 20 Tf\n"
              "[<0005>] TJ\n"
              "/Span <</MCID 5>> BDC\n"
              "/F0 20 Tf\n"
              "0 0.5 1 rg\n"
              "[<0006>] TJ\n"
              "EMC\n"
              "ET\n"
              "EMC\n");
    EXPECT_EQ(counter, 6u);
    EXPECT_EQ(marks, (std::vector<RunMark>{{StructTag::Span, 4}, {StructTag::Span, 5}}));
    // Without a counter the same object carries no marked content at all.
    marks.clear();
    const std::string untagged = dejavu.write(heading, nullptr, &marks);
    EXPECT_EQ(untagged.find("BDC"), std::string::npos);
    EXPECT_EQ(untagged.find("EMC"), std::string::npos);
    EXPECT_TRUE(marks.empty());
}

TEST(TextObjectEmit, AdjustmentsRoundHalvesAwayFromZeroAndDropBelowHalf) {
    using pdf::text::adjustment;
    struct Case {
        std::uint16_t advance;
        std::int32_t shaped;
        std::uint16_t upem;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {1000, 1000, 1000, std::nullopt},  // no kerning
        {1001, 1000, 2048, std::nullopt},  // 0.49 thousandths: dropped
        {1000, 1001, 2000, -1.0},          // exactly -0.5: away from zero
        {1001, 1000, 2000, 1.0},           // exactly 0.5
        {1401, 1270, 2048, 64.0},          // 63.96
        {1000, 1050, 1000, -50.0},         // widened by the shaper
        {0, -70000, 16, 4375000.0},        // hostile advances stay finite
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adjustment(c.advance, c.shaped, c.upem), c.expected)
            << c.advance << " " << c.shaped << " " << c.upem;
    }
}

TEST(TextObjectEmit, UnknownFontsFailAndRunsOfUnembeddedFontsAreSkippedWhenEmpty) {
    FV_LOAD_FONT(font, fvtest::fonts::kDejaVuSans);
    DejaVu dejavu(font);
    dejavu.fonts.push_back({font});  // font 1: registered, shows nothing, no subset

    TextObject object;
    object.at(0, 0);
    object.actions.emplace_back(run("", 10, pdf::Rgb{1, 0, 0}, StructTag::Span, 1));
    object.actions.emplace_back(run("Hi", 10));
    std::uint32_t counter = 0;
    std::vector<RunMark> marks;
    // The empty run writes nothing, takes no id and leaves the first written
    // run to set the colour.
    EXPECT_EQ(dejavu.write(object, &counter, &marks),
              "/P <</MCID 0>> BDC\nBT\n1 0 0 1 0 0 Tm\n/F0 10 Tf\n0 0 0 rg\n[<00010002>] TJ\nET\nEMC\n");
    EXPECT_EQ(counter, 1u);
    EXPECT_TRUE(marks.empty());

    // A font id beyond the list fails before anything is written.
    object.actions.emplace_back(run("Hi", 10, std::nullopt, std::nullopt, 7));
    graphics::Content content;
    fonts::shape::ShapeCache shapes;
    auto result = pdf::text::emit(object, content, dejavu.fonts, dejavu.subsets, &counter, shapes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "font id 7 names no registered font (the document has 2 font(s))");
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(counter, 1u);

    // Glyphs in a font that was never embedded are a caller's fault, reported.
    TextObject shown;
    shown.actions.emplace_back(run("Hi", 10, std::nullopt, std::nullopt, 1));
    result = pdf::text::emit(shown, content, dejavu.fonts, dejavu.subsets, nullptr, shapes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "font id 1 shows glyphs but was not embedded");
}
