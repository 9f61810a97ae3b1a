// Generated pages rendered by us and by two independent renderers
// (reference_compare.hpp).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "reference_compare.hpp"
#include "render_fixture.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

struct Page {
    const char* name;
    std::string content;
    // An empty resource dictionary by default, for pages whose content names no fonts, graphics
    // states or shadings.
    std::string resources = "<< >>";
};

// A zigzag of `n` segments between x0 and x1, from y0 to y1 and back.
std::string zigzag(int n, double x0, double x1, double y0, double y1) {
    // The path starts with a moveto at (x0, y0), so the segments that follow connect back to this
    // first point.
    std::string out = std::to_string(x0) + " " + std::to_string(y0) + " m ";
    for (int i = 1; i <= n; ++i) {
        // Vertex i sits at x = x0 + (x1 - x0) * i / n, in floating point, at y1 for odd i and y0
        // for even i. For example, n = 4 from 20 to 280 gives x = 85, 150, 215, 280 at y1, y0, y1,
        // y0.
        out += std::to_string(x0 + (x1 - x0) * i / n) + " " + std::to_string(i % 2 ? y1 : y0) + " l ";
    }
    return out;
}

// A polygon of `edges` edges round (cx, cy).
std::string polygon(int edges, double cx, double cy, double r) {
    std::string out;
    for (int i = 0; i < edges; ++i) {
        // The vertices are evenly spaced at angle 2π·i/edges. The first vertex is a moveto and the
        // rest are linetos, and the trailing h closes the last edge back to the start.
        const double a = 2 * M_PI * i / edges;
        out += std::to_string(cx + r * std::cos(a)) + " " + std::to_string(cy + r * std::sin(a)) + (i ? " l " : " m ");
    }
    return out + "h ";
}

// A closed star of `edges` points round (cx, cy), each edge crossing most
// of the others.
std::string star(int edges, double cx, double cy, double r) {
    std::string out;
    for (int i = 0; i < edges; ++i) {
        // Vertex i takes circle position (i * step) % edges, where step = edges / 2 - 1. For the
        // 101 points used below, the step is 49, so the positions run 0, 49, 98, 46 and onward.
        // Because 49 and 101 share no factor, every point is visited once, and each chord jumps
        // almost half the circle.
        const double a = 2 * M_PI * ((i * (edges / 2 - 1)) % edges) / edges;
        out += std::to_string(cx + r * std::cos(a)) + " " + std::to_string(cy + r * std::sin(a)) + (i ? " l " : " m ");
    }
    return out + "h ";
}

// `n` rectangles, each a point further up and right, in one path.
std::string overlapping(int n) {
    std::string out;
    // Rectangle i is 60 by 40 at (160 + i, 190 + i / 2). The y uses integer division, so it rises
    // by one only every second rectangle; with n = 80 the last one lies at (239, 229). All the
    // rectangles share one path, filled by the nonzero rule.
    for (int i = 0; i < n; ++i) out += std::to_string(160 + i) + " " + std::to_string(190 + i / 2) + " 60 40 re ";
    return out;
}

std::vector<Page> pages() {
    // A linear interpolation (N 1) from C0 to C1 over [0 1]. It is spliced into the shading
    // dictionaries of two pages.
    const std::string gradient = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.2 0.9] /N 1 >>";
    // All content below is laid out for the 300 by 300 media box that the test passes to spec.
    return {
        {"shapes",
         "0.9 0.1 0.1 rg 20 20 80 60 re f "
         "0 0.5 0 RG 6 w 1 J 1 j 120 20 m 180 90 l 260 30 l S "
         "0.2 0.2 0.8 rg 40 120 m 40 200 120 200 120 120 c 80 140 l h f "
         "0 0 0 RG 2 w [8 4] 0 d 150 120 m 280 200 l S [] 0 d "
         "1 0 1 rg 160 220 100 60 re 180 240 60 20 re f* "
         "0 g 0 w 10 290 m 290 290 l S "
         "0.5 0 0 0.5 150 150 cm 0 0.6 0.6 rg 0 0 m 100 0 l 50 80 l h f "},
        {"clips_and_colour",
         "q 20 20 120 120 re W n 60 60 m 200 60 l 200 200 l 60 200 l h W* n 0.1 0.6 0.3 rg 0 0 300 300 re f Q "
         "0 0.5 0.5 0 k 160 20 120 60 re f "
         "0.3 g 160 100 120 40 re f "
         "q 1 0 0 1 10 0 cm 0.25 0.5 0.75 RG 12 w 2 J 0 j 170 180 m 270 180 l 220 260 l S Q "
         "/GS0 gs 0.9 0.2 0.2 rg 40 180 100 100 re f /GS1 gs 0 0 1 rg 80 160 100 80 re f",
         "<< /ExtGState << /GS0 << /ca 0.6 >> /GS1 << /BM /Multiply /ca 1 >> >> >>"},
        {"shadings",
         "q 20 20 260 120 re W n /Ax sh Q q 150 220 m 150 270 200 290 250 290 c 290 290 290 200 250 160 c 200 140 150 "
         "170 150 220 c W n /Rad sh Q",
         "<< /Shading << /Ax << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 260 0] /Function " + gradient +
             " /Extend [true true] >> /Rad << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [220 220 0 220 220 70] "
             "/Function " +
             gradient + " /Extend [true true] >> >> >>"},
        // Strokes and fills whose rows meet many edges, drawn by signed area.
        {"crowded_paths",
         "0 0 1 RG 12 w 1 J 1 j " + zigzag(400, 20, 280, 20, 90) + "S "
         "0.8 0 0 RG 10 w 2 J 0 j 3 M " + zigzag(300, 20, 280, 110, 170) + "S "
         "0 0.5 0 RG 8 w 0 J 2 j " + zigzag(300, 20, 140, 190, 280) + "S "
         "0.2 0.2 0.2 rg " + overlapping(80) + "f"},
        // The same, dashed: cut into dashes, each drawn with its caps.
        {"crowded_dashes",
         "0 0 1 RG 12 w 1 J 1 j [9 5] 2 d " + zigzag(400, 20, 280, 20, 90) + "S "
         "0.8 0 0 RG 10 w 2 J 0 j 3 M [14 6 0 6] 0 d " + zigzag(300, 20, 280, 110, 170) + "S "
         "0 0.5 0 RG 3 w 0 J 1 j [7 3] 0 d " + star(101, 210, 235, 55) + "S"},
        // Clips of many crossing edges and of text, drawn once into a mask.
        {"masked_clips",
         "q " + polygon(200, 80, 80, 70) + "W n 0.9 0.4 0 rg 0 0 300 300 re f "
         "0 0 0.6 RG 6 w 0 150 m 300 0 l S /Ax sh Q "
         "q BT /F 48 Tf 7 Tr 160 200 Td (Clip) Tj 0 -60 Td (Text) Tj ET "
         "0 0.4 0.8 rg 150 120 150 150 re f 0.8 0 0 RG 4 w 150 120 m 300 270 l S Q",
         "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /Shading << /Ax << /ShadingType 2 "
         "/ColorSpace /DeviceRGB /Coords [0 0 300 0] /Function " + gradient + " >> >> >>"},
    };
}

// Each page becomes a one-page file with catalog, tree, page and content as objects 1 to 4. The
// file is written into the temporary directory so that the external tools can read it from there.
// Our rendering of the same bytes is then compared with theirs.
TEST(ReferenceRenderers, GeneratedPagesAgree) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    for (const Page& page : pages()) {
        SCOPED_TRACE(page.name);
        // The arguments are the content, the media box, no extra page entries, and the page's
        // resources.
        const auto bytes = page_pdf(spec(page.content, "[0 0 300 300]", "", page.resources));
        const auto pdf_path = dir.file(std::string(page.name) + ".pdf");
        write_file(pdf_path, bytes);
        // This comparison uses the default tolerance, unlike the vertical-text test, which passes
        // 0.01.
        expect_close_to_references(dir, {render_ours(dir, page.name, pdf_path, open_pdf(bytes))});
    }
}

// Text in a font whose CMap writes downwards runs down columns: each
// glyph stands at minus its position vector and advances by its vertical
// displacement, from /W2, /DW2 or [880 -1000], with character spacing and
// TJ numbers taken down the column.
TEST(ReferenceRenderers, VerticalTextRunsDownColumns) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    FV_LOAD_FONT(dejavu, fvtest::fonts::kDejaVuSans);
    const auto face = dejavu.face();
    // Each character becomes its DejaVu glyph index as four hex digits. With Identity-V and
    // /CIDToGIDMap /Identity, the code, the CID and the glyph are all the same number.
    const auto codes = [&](const std::string& text) {
        std::string hex = "<";
        for (const char c : text) {
            char digits[5];
            std::snprintf(digits, sizeof digits, "%04X", FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(c)));
            hex += digits;
        }
        return hex + ">";
    };
    const std::string program(dejavu_bytes->begin(), dejavu_bytes->end());
    // This returns the Type0 font and its CIDFontType2 descendant. The descendant's object number
    // is given by the caller, and `metrics` is spliced into the descendant's dictionary. Both
    // descendants point to descriptor 7, so they share the one embedded program.
    const auto font = [&](int descendant, const std::string& metrics) {
        return std::vector<std::string>{
            "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V /DescendantFonts [" +
                std::to_string(descendant) + " 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity " + metrics + " >>"};
    };
    // Objects 5 to 8 are font /V, its descendant, the descriptor and the program. With no /W2 or
    // /DW2, this font takes the vertical metrics [880 -1000].
    std::vector<std::string> objects = font(6, "");
    objects.push_back("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                      "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>");
    objects.push_back("<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream");
    // Objects 9 and 10 form font /M. Its /W2 gives M a vertical displacement of -1300 and a
    // position vector of (300, 700), while every other glyph falls back to /DW2 [900 -800].
    const auto measured = font(10, "/W2 [" + std::to_string(FT_Get_Char_Index(face.get(), 'M')) +
                                       " [-1300 300 700]] /DW2 [900 -800]");
    objects.insert(objects.end(), measured.begin(), measured.end());
    // The first column shows WMWM at 60 points with default metrics. The second column, in blue at
    // 40 points with 4 Tc, shows WM and then a TJ whose number -300 shifts M along the column.
    const std::string content = "BT /V 60 Tf 40 280 Td " + codes("WMWM") + " Tj ET "
                                "0 0 0.8 rg BT /M 40 Tf 160 285 Td 4 Tc " + codes("WM") + " Tj [" + codes("W") +
                                " -300 " + codes("M") + "] TJ ET";
    TempDir dir;
    const auto bytes = page_pdf(spec(content, "[0 0 300 300]", "", "<< /Font << /V 5 0 R /M 9 0 R >> >>", objects));
    const auto pdf_path = dir.file("vertical.pdf");
    write_file(pdf_path, bytes);
    expect_close_to_references(dir, {render_ours(dir, "vertical", pdf_path, open_pdf(bytes))}, 0.01);
}

}  // namespace
