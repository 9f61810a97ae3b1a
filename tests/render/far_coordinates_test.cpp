// Shapes reaching millions of pixels past the page (a background written as
// a huge rectangle, CAD and map output in large coordinates at print
// resolution) are drawn where they belong: compared with mutool draw and
// pdftoppm (reference_compare.hpp) at two resolutions.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "reference_compare.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

// A number as PDF writes it: digits only, however large.
std::string num(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// A triangle from (100, 100) right to (far, 100) and up to (far, far),
// with `points` points in all, the extra ones along its first edge.
std::string triangle(double far, int points = 3) {
    std::string out = "100 100 m ";
    for (int i = 1; i < points - 2; ++i) out += num(100 + (far - 100) * i / (points - 2)) + " 100 l ";
    return out + num(far) + " 100 l " + num(far) + " " + num(far) + " l h ";
}

// A circle of four curves round (cx, cy), from its top.
std::string circle(double cx, double cy, double r) {
    const double k = 0.5522847498 * r;
    const auto pt = [](double x, double y) { return num(x) + " " + num(y) + " "; };
    return pt(cx, cy + r) + "m " + pt(cx + k, cy + r) + pt(cx + r, cy + k) + pt(cx + r, cy) + "c " +
           pt(cx + r, cy - k) + pt(cx + k, cy - r) + pt(cx, cy - r) + "c " + pt(cx - k, cy - r) + pt(cx - r, cy - k) +
           pt(cx - r, cy) + "c " + pt(cx - r, cy + k) + pt(cx - k, cy + r) + pt(cx, cy + r) + "c h ";
}

struct Case {
    const char* name;
    std::string content;
    std::string resources = "<< >>";
};

std::vector<Case> cases() {
    const std::string page = "0 0 200 200 re f";
    const std::string gradient = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    return {
        {"rectangle", "1 0 0 rg 100 100 " + num(1e7) + " " + num(1e7) + " re f"},
        {"rectangle_8e6", "1 0 0 rg 100 100 " + num(8e6) + " " + num(8e6) + " re f"},
        {"triangle_1e7", "1 0 0 rg " + triangle(1e7) + "f"},
        {"triangle_1e8", "0 0 1 rg " + triangle(1e8) + "f*"},
        {"stroke", "1 0 0 RG 20 w 0 0 m " + num(2e7) + " " + num(2e7) + " l S"},
        {"stroke_round_bend", "0 0 1 RG 16 w 1 J 1 j 30 " + num(-1e7) + " m 30 170 l " + num(1e7) + " 170 l S"},
        {"clip_3_points", triangle(1e7) + "W n 1 0 0 rg " + page},
        {"clip_70_points", triangle(1e7, 70) + "W n 1 0 0 rg " + page},
        // A circle of radius 10 million whose top touches the middle of
        // the page: its curves are followed closely where they show.
        {"circle", "0 0.5 0 rg " + circle(100, 100 - 1e7, 1e7) + "f"},
        {"circle_stroked", "0 0.5 0 RG 12 w " + circle(100, 100 - 1e7, 1e7) + "S"},
        // Small coordinates under a huge transform.
        {"huge_transform", "1000000 0 0 1000000 0 0 cm 0 0 1 rg 0.0001 0.0001 100 100 re f"},
        // Shadings in tiny units under a huge transform, and far out.
        {"shading_in_tiny_units", "10000000 0 0 10000000 0 0 cm /Sh sh",
         "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 0.00002 0] /Function " +
             gradient + " >> >> >>"},
        {"radial_shading_far_out", "1 0 0 1 -" + num(1e7) + " 0 cm /Sh sh",
         "<< /Shading << /Sh << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + num(1e7 + 100) + " 100 0 " +
             num(1e7 + 100) + " 100 100] /Function " + gradient + " /Extend [true true] >> >> >>"},
    };
}

TEST(FarCoordinates, ShapesLandWhereTheReferencesDrawThem) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    std::vector<OurRendering> rendered;
    for (const Case& c : cases()) {
        const auto bytes = page_pdf(spec(c.content, "[0 0 200 200]", "", c.resources));
        const auto pdf_path = dir.file(std::string(c.name) + ".pdf");
        write_file(pdf_path, bytes);
        const auto reader = open_pdf(bytes);
        for (const int dpi : {72, 150}) {
            rendered.push_back(render_ours(dir, std::string(c.name) + "-" + std::to_string(dpi), pdf_path, reader, dpi));
        }
    }
    expect_close_to_references(dir, rendered);
}

// Where the references draw these wrongly or slowly (near the largest
// numbers a file can hold one draws nothing and the other another
// quadrant; one draws no huge letter or image, and takes half a minute
// over a far dashed line), the pixels are checked against the shapes
// themselves.
TEST(FarCoordinates, ShapesBeyondTheReferencesKeepTheirPlace) {
    const double far = 1e38;
    struct Probe {
        double x, y;  // in page units
        bool painted;
    };
    struct Page {
        std::string content;
        std::vector<Probe> probes;
        std::string resources = "<< >>";
        std::vector<std::string> objects = {};
    };
    // Inside the triangle, above its diagonal, below and left of it.
    const std::vector<Probe> in_triangle{{150, 120, true}, {190, 105, true}, {120, 150, false}, {150, 80, false},
                                         {50, 50, false}};
    const std::vector<Probe> whole_page{{2, 2, true}, {100, 100, true}, {197, 197, true}};
    const std::vector<Probe> empty_page{{2, 2, false}, {100, 100, false}, {197, 197, false}};
    const std::string page = "0 0 200 200 re f";
    const std::string helvetica = "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const std::vector<Page> pages{
        // The triangle of 3 and of 70 points, filled and as a clip (of 70
        // points drawn as a mask).
        {"1 0 0 rg " + triangle(far) + "f", in_triangle},
        {"1 0 0 rg " + triangle(far, 70) + "f*", in_triangle},
        {triangle(far) + "W n 1 0 0 rg " + page, in_triangle},
        {triangle(far, 70) + "W* n 1 0 0 rg " + page, in_triangle},
        // A 20-wide stroke along the diagonal, and a triangle's outline.
        {"1 0 0 RG 20 w 0 0 m " + num(far) + " " + num(far) + " l S",
         {{100, 100, true}, {150, 143, true}, {100, 125, false}, {160, 130, false}}},
        {"1 0 0 RG 20 w 1 j 100 100 m " + num(far) + " 100 l " + num(far) + " " + num(far) + " l h S",
         {{150, 100, true}, {150, 145, true}, {150, 120, false}, {150, 80, false}}},
        // Dashed.
        {"1 0 0 RG 16 w [60 40] 0 d 0 30 m " + num(1e7) + " 30 l S",
         {{30, 30, true}, {80, 30, false}, {130, 30, true}, {180, 30, false}, {30, 45, false}}},
        // Closed where it starts, with a miter there.
        {"1 0 0 RG 20 w 0 j 100 100 m " + num(far) + " 100 l 100 " + num(far) + " l h S",
         {{92, 92, true}, {150, 100, true}, {100, 150, true}, {150, 150, false}, {80, 150, false}}},
        // A letter I ten million units tall whose stem covers the page, as
        // a fill and as a clip; and placed beside the page.
        {"1 0 0 rg BT /F 10000000 Tf 1 0 0 1 -1339900 -3000000 Tm (I) Tj ET", whole_page, helvetica},
        {"BT 7 Tr /F 10000000 Tf 1 0 0 1 -1339900 -3000000 Tm (I) Tj ET 1 0 0 rg " + page, whole_page, helvetica},
        {"1 0 0 rg BT /F 10000000 Tf 1 0 0 1 -2999900 -3000000 Tm (I) Tj ET", empty_page, helvetica},
        // A one-pixel image ten million units wide, from (100, 100).
        {"q " + num(1e7) + " 0 0 " + num(1e7) + " 100 100 cm /Im Do Q",
         {{150, 150, true}, {199, 101, true}, {50, 50, false}, {150, 50, false}, {50, 150, false}},
         "<< /XObject << /Im 5 0 R >> >>",
         {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
          "/Filter /ASCIIHexDecode /Length 7 >>\nstream\nFF0000>\nendstream"}},
    };
    for (const Page& p : pages) {
        for (const float scale : {1.0f, 150.0f / 72.0f}) {
            SCOPED_TRACE(p.content.substr(0, 60) + " at " + std::to_string(scale));
            const auto pixmap = render_spec(spec(p.content, "[0 0 200 200]", "", p.resources, p.objects), scale);
            for (const Probe& probe : p.probes) {
                const auto x = static_cast<std::uint32_t>(probe.x * scale);
                const auto y = static_cast<std::uint32_t>(probe.y * scale);
                EXPECT_EQ(at(pixmap, x, y), probe.painted ? red : clear) << probe.x << ", " << probe.y;
            }
        }
    }
}

}  // namespace
