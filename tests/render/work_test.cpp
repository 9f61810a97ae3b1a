// The work one page render may do: every run of a form costs again, however
// it is cached; paints cost by the area they can reach and by their kind;
// a page beyond the work fails instead of coming out in part.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/content.hpp"
#include "render_fixture.hpp"

namespace {

using namespace fvtest;

std::string form(const std::string& entries, const std::string& body) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + entries + " /Length " +
           std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream";
}

// Forms 5, 6, ...: each of the first levels - 1 draws the next one `copies`
// times, a little further right each time; the last one runs `leaf`. The
// page draws form 5 once.
PageSpec nested_forms(int levels, int copies, const std::string& leaf, const std::string& leaf_entries = "") {
    std::vector<std::string> forms;
    for (int i = 0; i < levels; ++i) {
        if (i + 1 == levels) {
            forms.push_back(form(leaf_entries, leaf));
            break;
        }
        std::string body;
        for (int k = 0; k < copies; ++k) body += "q 1 0 0 1 " + std::to_string(k) + " 0 cm /F Do Q\n";
        forms.push_back(form("/Resources << /XObject << /F " + std::to_string(6 + i) + " 0 R >> >>", body));
    }
    return spec("/F Do", "[0 0 100 100]", "", "<< /XObject << /F 5 0 R >> >>", std::move(forms));
}

// What a run took, as signed amounts: the work a form's first decoding
// grants can outweigh what its run takes.
struct Used {
    std::int64_t operations = 0;
    std::int64_t pixels = 0;
    bool spent = false;
};

// What running the page's content with its resources takes, on a raster of
// the page's size at one pixel per point.
Used run_page(const PageSpec& page, std::uint64_t budget = fr::content::default_budget) {
    const auto reader = open_pdf(page_pdf(page));
    const auto pages = reader.pages();
    const auto* resources = reader.resolve_dict(*pages.at(0).get("Resources"));
    auto pixmap = fr::canvas::Pixmap::create(100, 100);
    fr::content::Renderer renderer(reader, *pixmap, {1, 0, 0, -1, 0, 100}, budget);
    const std::uint64_t pixels = renderer.work().pixels();
    renderer.run(folivant::cos::as_bytes(page.content), {"content stream"}, fr::Resources(reader, resources), {}, 0);
    return {static_cast<std::int64_t>(budget - renderer.work().operations()),
            static_cast<std::int64_t>(pixels - renderer.work().pixels()), renderer.spent()};
}

TEST(RenderWork, EveryRunOfACachedFormIsCharged) {
    const std::string square = "0 0 1 rg 10 10 20 20 re f";
    const auto page = [&](const std::string& content) {
        return spec(content, "[0 0 100 100]", "", "<< /XObject << /F 5 0 R >> >>", {form("", square)});
    };
    // The first run also grants what the form's bytes allow, once.
    const Used once = run_page(page("/F Do"));
    const Used twice = run_page(page("/F Do /F Do"));
    const Used thrice = run_page(page("/F Do /F Do /F Do"));
    const std::int64_t one_run = twice.operations - once.operations;
    EXPECT_GT(one_run, static_cast<std::int64_t>(fr::content::run_cost));
    EXPECT_EQ(thrice.operations - twice.operations, one_run);
    const std::int64_t one_paint = twice.pixels - once.pixels;
    EXPECT_GT(one_paint, 0);
    EXPECT_EQ(thrice.pixels - twice.pixels, one_paint);
}

TEST(RenderWork, NestedFormsEndWhenTheWorkIsSpent) {
    // Seven levels of ten copies would draw the square ten million times.
    const std::string square = "0 0 1 1 re f";
    EXPECT_TRUE(run_page(nested_forms(7, 10, square), 100'000).spent);
    const Used two_levels = run_page(nested_forms(2, 10, square), 100'000);
    EXPECT_FALSE(two_levels.spent);

    // Through the page renderer: the page fails and names the reason.
    // Multiply blending over the whole page spends the painting quickly.
    const auto reader = open_pdf(page_pdf(nested_forms(
        7, 10, "/M gs 0 0 100 100 re f", "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>")));
    fr::RenderOptions options;
    const auto failed = fr::render_page(reader, reader.pages().at(0), options);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "page content needs more work than one render allows");
    const auto drawn = render_spec(nested_forms(2, 10, "1 0 0 rg 0 0 1 1 re f"));
    EXPECT_EQ(at(drawn, 9, 0), red);
    EXPECT_EQ(at(drawn, 10, 0), clear);
}

// Type3 fonts 5, 7, ...: the glyph a of each (objects 6, 8, ...), opened
// by `head`, shows the next font's a ten times, each turned and squeezed
// its own way within the glyph's box, so that no two orders of them give
// one transform; the last one's runs `leaf`. The page shows the first
// font's a, 80 points large.
PageSpec nested_glyphs(int levels, const std::string& head, const std::string& leaf) {
    std::vector<std::string> objects;
    for (int i = 0; i < levels; ++i) {
        const std::string next = std::to_string(7 + 2 * i);
        objects.push_back("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                          "/CharProcs << /a " + std::to_string(6 + 2 * i) + " 0 R >> /Encoding << /Differences [97 /a] >> "
                          "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /Font << /N " + next +
                          " 0 R >> /ExtGState << /M << /BM /Multiply >> >> >> >>");
        std::string body = head + "\n";
        if (i + 1 == levels) {
            body += leaf;
        } else {
            for (int k = 1; k <= 10; ++k) {
                const double c = std::cos(0.3 * k), s = std::sin(0.3 * k);
                const double a = 0.7 * c, b = 0.7 * s, cc = -0.6 * s, d = 0.6 * c;
                const auto n = [](double v) { return std::to_string(v); };
                body += "q " + n(a) + " " + n(b) + " " + n(cc) + " " + n(d) + " " + n(500 - 500 * (a + cc)) + " " +
                        n(500 - 500 * (b + d)) + " cm BT /N 1000 Tf (a) Tj ET Q\n";
            }
        }
        objects.push_back("<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream");
    }
    return spec("BT /F 80 Tf 10 10 Td (a) Tj ET", "[0 0 100 100]", "", "<< /Font << /F 5 0 R >> >>", std::move(objects));
}

TEST(RenderWork, NestedType3GlyphsEndWhenTheWorkIsSpent) {
    // Seven levels of ten glyphs each, all shown at transforms of their
    // own: ten million glyphs, whether each is drawn into a mask
    // (colourless) or its procedure runs at every use (coloured).
    const std::string square = "0 0 1000 1000 re f";
    for (const std::string head : {"1000 0 0 0 1000 1000 d1", "1000 0 d0"}) {
        SCOPED_TRACE(head);
        EXPECT_TRUE(run_page(nested_glyphs(7, head, square), 100'000).spent);
        EXPECT_FALSE(run_page(nested_glyphs(2, head, square), 100'000).spent);
        const auto drawn = render_spec(nested_glyphs(2, head, "1 0 0 rg " + square));
        EXPECT_GT(drawn.pixel(50, 50)[3], 0);
    }
#ifndef __SANITIZE_ADDRESS__
    // Through the page renderer the page fails and names the reason.
    const auto reader = open_pdf(page_pdf(nested_glyphs(7, "1000 0 0 0 1000 1000 d1", square)));
    const auto failed = fr::render_page(reader, reader.pages().at(0), {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "page content needs more work than one render allows");
#endif
}

TEST(RenderWork, AColourlessGlyphShownAgainCostsTheMasksPainting) {
    // A glyph of 400 squares, drawn once into a mask when colourless, its
    // procedure run at each use when coloured.
    const auto shown = [](const std::string& head, int times) {
        std::string body = head + "\n";
        for (int i = 0; i < 400; ++i) body += std::to_string(i % 20 * 50) + " " + std::to_string(i / 20 * 50) + " 40 40 re\n";
        body += "f";
        return run_page(spec("BT /T 10 Tf 10 10 Td (" + std::string(static_cast<std::size_t>(times), 'a') + ") Tj ET",
                             "[0 0 100 100]", "", "<< /Font << /T 5 0 R >> >>",
                             {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                              "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                              "/Widths [1000] >>",
                              "<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream"}))
            .operations;
    };
    // (The first use also grants what the procedure's bytes allow.)
    const std::int64_t again = shown("1000 0 0 0 1000 1000 d1", 2) - shown("1000 0 0 0 1000 1000 d1", 1);
    EXPECT_EQ(shown("1000 0 0 0 1000 1000 d1", 3) - shown("1000 0 0 0 1000 1000 d1", 2), again);
    EXPECT_LT(again, 64);
    EXPECT_GT(shown("1000 0 d0", 2) - shown("1000 0 d0", 1), 5 * 400);  // the squares' tokens
}

TEST(RenderWork, PaintsCostTheAreaTheyReachByTheirKind) {
    const std::string function = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >>";
    const std::string states = "<< /ExtGState << /Half << /ca 0.5 >> /M << /BM /Multiply >> >> /Shading << "
                               "/Ax << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 100] /Function " +
                               function + " >> /Ra << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 0 50 50 50] "
                               "/Function " + function + " >> >> >>";
    const auto pixels = [&](const std::string& content) {
        return run_page(spec(content, "[0 0 100 100]", "", states)).pixels;
    };
    const std::int64_t whole = pixels("0 0 100 100 re f");
    EXPECT_EQ(whole, 100 * 100);
    // Only what lies on the raster, and inside the clip, counts.
    EXPECT_EQ(pixels("-50 0 100 100 re f"), whole / 2);
    EXPECT_EQ(pixels("200 200 10 10 re f"), 0);
    EXPECT_LT(pixels("0 0 10 10 re W n 0 0 100 100 re f"), whole / 20);
    // Translucent paint, blending and images weigh more than opaque paint.
    EXPECT_GT(pixels("/Half gs 0 0 100 100 re f"), 2 * whole);
    EXPECT_GT(pixels("/M gs 0 0 100 100 re f"), 50 * whole);
    EXPECT_GT(pixels("100 0 0 100 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI"), 5 * whole);
    // A shading solves for each pixel's place along it: a radial one the most.
    EXPECT_GT(pixels("/Ax sh"), 16 * whole);
    EXPECT_GT(pixels("/Ra sh"), 32 * whole);
    // A thin stroke counts the box it crosses.
    EXPECT_GT(pixels("0 0 m 100 100 l S"), whole / 2);
}

TEST(RenderWork, CalculatorFunctionsCostTheirLength) {
    // A shading evaluates its function at each of its stops, a separation
    // colour once per colour set: both grow with the program's length.
    const auto uses = [&](int repeats, const std::string& content) {
        std::string program = "{";
        for (int i = 0; i < repeats; ++i) program += " dup pop";
        program += " }";
        const std::string function = "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Length " +
                                     std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
        const std::string resources =
            "<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 5 0 R >> >> "
            "/ColorSpace << /Sep [/Separation /Spot /DeviceRGB 5 0 R] /Two [/DeviceN [/A /B] /DeviceRGB 5 0 R] >> >>";
        return run_page(spec(content, "[0 0 100 100]", "", resources, {function})).operations;
    };
    EXPECT_GT(uses(10'000, "/S sh") - uses(10, "/S sh"), 32 * 2 * 9'000);
    EXPECT_GT(uses(10'000, "/Sep cs 0.5 scn") - uses(10, "/Sep cs 0.5 scn"), 2 * 2 * 9'000);
    // An image of two components converts each of its 128 pixels, 64 of
    // them costing what one evaluation does elsewhere.
    const std::string image = "q 100 0 0 100 0 0 cm BI /W 64 /H 2 /BPC 8 /CS /Two ID " + std::string(256, '\x40') +
                              " EI Q";
    EXPECT_GT(uses(10'000, image) - uses(10, image), 128 * 2 * 9'000 / 64);
}

TEST(RenderWork, TinyRastersStillRenderBusyPages) {
    // A thumbnail of one pixel still allows the paints of a busy page.
    std::string busy;
    for (int i = 0; i < 5000; ++i) busy += "0 0 100 100 re f\n";
    const auto reader = open_pdf(page_pdf(spec(busy)));
    fr::RenderOptions options;
    options.scale = 0.001f;
    EXPECT_TRUE(fr::render_page(reader, reader.pages().at(0), options).has_value());
}

}  // namespace
