// The content interpreter, probed at interior pixels of small pages drawn
// at one pixel per point.

#include <gtest/gtest.h>

#include <string>

#include "render/content.hpp"
#include "render_fixture.hpp"

namespace {

using namespace fvtest;

fr::canvas::Pixmap draw(const std::string& content, const std::string& resources = "<< >>",
                        std::vector<std::string> extra = {}) {
    return render_spec(spec(content, "[0 0 100 100]", "", resources, std::move(extra)));
}

void expect_near(const Rgba& got, const Rgba& want, int tolerance = 2) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

TEST(Interpreter, SaveRestoreAndTransform) {
    const auto page = draw("q 0 0 1 rg 0 0 100 100 re f Q 0 0 50 50 re f");
    EXPECT_EQ(at(page, 25, 25), black);  // Q restored the fill colour
    EXPECT_EQ(at(page, 75, 75), blue);
    const auto unbalanced = draw("Q Q 1 0 0 rg 0 0 10 10 re f q q");
    EXPECT_EQ(at(unbalanced, 5, 5), red);
    const auto scaled = draw("10 0 0 10 0 0 cm 0 0 1 1 re f");
    EXPECT_EQ(at(scaled, 5, 5), black);
    EXPECT_EQ(at(scaled, 15, 15), clear);
    // Operands are taken from the start of the list.
    const auto extra = draw("0.5 0 0 0.5 0 0 9 cm 0 0 100 100 re f");
    EXPECT_EQ(at(extra, 25, 25), black);
    EXPECT_EQ(at(extra, 75, 75), clear);
}

TEST(Interpreter, FillRulesAndStrokes) {
    const auto nonzero = draw("10 10 80 80 re 30 30 40 40 re f");
    EXPECT_EQ(at(nonzero, 50, 50), black);
    const auto evenodd = draw("10 10 80 80 re 30 30 40 40 re f*");
    EXPECT_EQ(at(evenodd, 50, 50), clear);
    EXPECT_EQ(at(evenodd, 20, 20), black);
    // S strokes with the stroke colour, still the default black.
    const auto stroked = draw("1 1 0 rg 4 w 0 50 m 100 50 l S");
    EXPECT_EQ(at(stroked, 50, 50), black);
    // RG with one operand: the missing ones are 0.
    const auto reddish = draw("0.5 RG 4 w 0 50 m 100 50 l S");
    expect_near(at(reddish, 50, 50), {128, 0, 0, 255});
    // Width 0 and width 0.1 both draw about one pixel.
    for (const char* width : {"0", "0.1"}) {
        const auto hair = draw(std::string(width) + " w 0 20.5 m 100 20.5 l S");
        EXPECT_GE(at(hair, 50, 20)[3], 200) << width;
        EXPECT_EQ(at(hair, 50, 23), clear) << width;
    }
}

TEST(Interpreter, Dashes) {
    const auto gaps = [](const std::string& dash) {
        const auto page = draw(dash + " d 2 w 0 50.5 m 100 50.5 l S");
        int empty = 0;
        for (std::uint32_t x = 1; x < 99; ++x) empty += at(page, x, 50)[3] == 0;
        return empty;
    };
    EXPECT_GT(gaps("[4 4] 0"), 30);
    for (const char* solid : {"[3] 0", "[3 -1] 0", "[0 0] 0", "[] 0", "[0.000001 0.000001] 0"}) {
        EXPECT_EQ(gaps(solid), 0) << solid;
    }
}

TEST(Interpreter, Clipping) {
    const auto clipped = draw("0 0 50 50 re W n 1 0 0 rg 0 0 100 100 re f");
    EXPECT_EQ(at(clipped, 25, 25), red);
    EXPECT_EQ(at(clipped, 75, 75), clear);
    // W n without a path leaves the clip as it was.
    const auto unchanged = draw("W n 1 0 0 rg 0 0 100 100 re f");
    EXPECT_EQ(at(unchanged, 75, 75), red);
    // Clips narrow each other, and Q brings back the wider one.
    const auto nested =
        draw("0 0 60 100 re W n q 40 0 60 100 re W n 1 0 0 rg 0 0 100 100 re f Q 0 0 1 rg 0 0 100 20 re f");
    EXPECT_EQ(at(nested, 50, 50), red);
    EXPECT_EQ(at(nested, 20, 50), clear);
    EXPECT_EQ(at(nested, 80, 50), clear);
    EXPECT_EQ(at(nested, 20, 10), blue);
    EXPECT_EQ(at(nested, 80, 10), clear);
    // An even-odd clip leaves the hole out.
    const auto ring = draw("0 0 100 100 re 25 25 50 50 re W* n 0 0 100 100 re f");
    EXPECT_EQ(at(ring, 10, 10), black);
    EXPECT_EQ(at(ring, 50, 50), clear);
}

TEST(Interpreter, ExtGStateAlphaAndBlending) {
    const std::string resources =
        "<< /ExtGState << /Half << /ca 0.5 >> /Over << /ca 2 >> /Mul << /BM /Multiply >> /Hue << /BM [/Hue] >> "
        "/Ref 5 0 R >> >>";
    const std::vector<std::string> extra = {"<< /ca 0.5 /CA 0.25 >>"};
    expect_near(at(draw("/Half gs 1 0 0 rg 0 0 100 100 re f", resources, extra), 50, 50), {128, 0, 0, 128});
    EXPECT_EQ(at(draw("/Over gs 1 0 0 rg 0 0 100 100 re f", resources, extra), 50, 50), red);
    expect_near(at(draw("/Ref gs 1 0 0 rg 0 0 100 100 re f", resources, extra), 50, 50), {128, 0, 0, 128});
    // Yellow multiplied by cyan is green; Hue paints normally.
    const std::string base = "1 1 0 rg 0 0 100 100 re f ";
    EXPECT_EQ(at(draw(base + "/Mul gs 0 1 1 rg 0 0 100 100 re f", resources, extra), 50, 50), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(draw(base + "/Hue gs 0 1 1 rg 0 0 100 100 re f", resources, extra), 50, 50), (Rgba{0, 255, 255, 255}));
}

TEST(Interpreter, ColourOperators) {
    const std::string resources =
        "<< /ColorSpace << /Spot [/Separation /S /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] >> >>";
    EXPECT_EQ(at(draw("/Spot cs 0 0 100 100 re f", resources), 50, 50), (Rgba{0, 255, 255, 255}));
    expect_near(at(draw("/Spot cs 0.5 scn 0 0 100 100 re f", resources), 50, 50), {128, 255, 255, 255});
    EXPECT_EQ(at(draw("0 1 1 0 k 0 0 100 100 re f"), 50, 50), red);
    EXPECT_EQ(at(draw("/DeviceRGB cs 0 0 1 sc 0 0 100 100 re f"), 50, 50), blue);
    EXPECT_EQ(at(draw("2 -1 0.5 rg 0 0 100 100 re f"), 50, 50), (Rgba{255, 0, 128, 255}));
}

TEST(Interpreter, FaultsSkipOnlyTheOffendingOperation) {
    // A singular matrix, a non-finite one and a dash the rasteriser would
    // refuse: each drops its own drawing, and later drawing still shows.
    const std::string big = "1" + std::string(38, '0');   // beyond the range of a float once squared
    const std::string huge = "1" + std::string(39, '0');  // beyond the range of a float
    const auto page = draw(
        "q 0 0 0 0 0 0 cm 0 0 10 10 re f Q "
        "q " +
        big + " 0 0 " + big + " 0 0 cm " + big + " 0 0 " + big +
        " 0 0 cm 0 0 10 10 re f Q "
        "q [" +
        big + " " + big + "] " + huge +
        " d 0 0 m 100 100 l S Q "
        "0 0 " +
        huge +
        " 1 re f "
        "0 0 1 rg 60 60 20 20 re f");
    EXPECT_EQ(at(page, 70, 70), blue);
    // A stroke of absurd width with round caps and joins is drawn as one
    // covering the page, without a pen of absurdly many vertices.
    const auto wide = draw("1 J 1 j 1" + std::string(15, '0') + " w 0 0 m 100 100 l 100 0 l S");
    EXPECT_EQ(at(wide, 90, 10), black);
    // Operators without their operands change nothing.
    const auto sparse = draw("1 0 0 rg 0 0 re f 5 m l c cm 0 0 10 10 re f");
    EXPECT_EQ(at(sparse, 5, 5), red);
    // Inline image data is stepped over, up to the EI that stands alone.
    const auto inline_image =
        draw(std::string("BI /W 2 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] ID \x01xEI\x02 EI "
                         "1 0 0 rg 0 0 100 100 re f"));
    EXPECT_EQ(at(inline_image, 50, 50), red);
    // Deeply nested operand arrays are read past.
    std::string nested(300, '[');
    nested += std::string(300, ']');
    EXPECT_EQ(at(draw(nested + " x 1 0 0 rg 0 0 100 100 re f"), 50, 50), red);
}

TEST(Interpreter, BudgetAndDepth) {
    const auto reader = open_pdf(page_pdf(spec("")));
    const fr::Resources resources(reader, nullptr);
    const std::string first = "0 0 10 10 re f";
    const std::string content = first + " 1 0 0 rg 20 20 10 10 re f";
    struct Ran {
        fr::canvas::Pixmap pixmap;
        std::uint64_t left;
        bool spent;
    };
    const auto run = [&](const std::string& text, std::uint64_t budget, std::uint32_t depth) {
        auto pixmap = fr::canvas::Pixmap::create(100, 100);
        fr::content::Renderer renderer(reader, *pixmap, {1, 0, 0, -1, 0, 100}, budget);
        renderer.run(folivant::cos::as_bytes(text), {"content stream"}, resources, {}, depth);
        const std::uint64_t left = renderer.work().operations();
        const bool spent = renderer.spent();
        return Ran{std::move(*pixmap), left, spent};
    };
    // Just enough for the first square: the run stops before the second.
    const std::uint64_t first_cost = 1000 - run(first, 1000, 0).left;
    const auto stopped = run(content, first_cost, 0);
    EXPECT_EQ(at(stopped.pixmap, 5, 5), black);
    EXPECT_EQ(at(stopped.pixmap, 25, 25), clear);
    EXPECT_TRUE(stopped.spent);
    const auto whole = run(content, 1000, fr::content::max_run_depth);
    EXPECT_EQ(at(whole.pixmap, 25, 25), red);
    EXPECT_FALSE(whole.spent);
    EXPECT_EQ(at(run(content, 1000, fr::content::max_run_depth + 1).pixmap, 5, 5), clear);
    // Past the saved states kept, the oldest go: the Qs that return to the
    // newest restore them (a q past the limit used to save nothing, so the
    // red stayed).
    std::string deep;
    for (std::size_t i = 0; i < folivant::pdf::find::max_saved_states + 10; ++i) deep += "q ";
    deep += "1 0 0 rg ";
    for (int i = 0; i < 10; ++i) deep += "Q ";
    EXPECT_EQ(at(draw(deep + "0 0 10 10 re f"), 5, 5), black);
    // Tokens inside operand arrays count too: 18 tokens after the run's own
    // charge leave nothing of one more than it.
    const std::string arrays = "[1 2 3 4 5 6 7 8 9] pop 0 0 10 10 re f";
    const auto counted = run(arrays, fr::content::run_cost + 12, 0);
    EXPECT_EQ(counted.left, 0u);
    EXPECT_TRUE(counted.spent);
}

TEST(Interpreter, Shadings) {
    const std::string red_to_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    const std::string resources =
        "<< /Shading << /Axial << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 80 0] /Function " + red_to_blue +
        " >> /Radial << /ShadingType 3 /Coords [50 50 50 50 50 40] /Function " + red_to_blue +
        " >> /Radial0 << /ShadingType 3 /Coords [50 50 0 50 50 40] /Function " + red_to_blue +
        " >> /Gray << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> /Mesh << /ShadingType 4 /Coords [0 0 100 0] >> "
        "/Indirect << /ShadingType 2 /Coords 5 0 R /Function " +
        red_to_blue + " >> >> /ExtGState << /Half << /ca 0.5 >> >> >>";
    const std::vector<std::string> extra = {"[0 0 100 0]"};

    const auto axial = draw("0 0 100 50 re W n /Axial sh", resources, extra);
    EXPECT_EQ(at(axial, 5, 25), red);     // padded before the start
    EXPECT_EQ(at(axial, 95, 25), blue);   // and after the end
    EXPECT_EQ(at(axial, 50, 75), clear);  // outside the clip
    const Rgba middle = at(axial, 50, 25);
    EXPECT_NEAR(middle[0], 128, 12);
    EXPECT_NEAR(middle[2], 128, 12);
    // At the fill opacity in force, as other viewers paint it.
    expect_near(at(draw("/Half gs /Axial sh", resources, extra), 95, 95), {0, 0, 128, 128});

    const auto radial = draw("/Radial sh", resources, extra);
    expect_near(at(radial, 50, 50), red, 8);
    EXPECT_EQ(at(radial, 98, 98), blue);
    const auto radial0 = draw("/Radial0 sh", resources, extra);
    for (std::uint32_t x : {50u, 60u, 70u, 85u}) EXPECT_EQ(at(radial, x, 50), at(radial0, x, 50));

    const auto gray = draw("/Gray sh", resources, extra);
    EXPECT_LT(at(gray, 10, 50)[0], at(gray, 50, 50)[0]);
    EXPECT_LT(at(gray, 50, 50)[0], at(gray, 90, 50)[0]);

    EXPECT_EQ(at(draw("/Mesh sh", resources, extra), 50, 50), clear);
    EXPECT_EQ(at(draw("/Indirect sh", resources, extra), 50, 50), clear);
    EXPECT_EQ(at(draw("/Missing sh", resources, extra), 50, 50), clear);
}

}  // namespace
