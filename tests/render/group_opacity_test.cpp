// The opacity in force where a transparency group is drawn applies to what
// the group paints, times the opacity its content sets, as cairo-made files
// (Inkscape, rsvg-convert) expect: compared with mutool draw and pdftoppm
// (reference_compare.hpp), and probed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "reference_compare.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

const std::string group = "/Group << /Type /Group /S /Transparency /I true /CS /DeviceRGB >>";

// A form of the content, a transparency group or not, drawing form 6 as
// /Inner.
std::string form(const std::string& content, const std::string& entries) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] " + entries +
           " /Resources << /ExtGState << /Opaque << /ca 1 /CA 1 >> /Half << /ca 0.5 >> >> /XObject << /Inner 6 0 R >> "
           "/Shading << /Red << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << "
           "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> >> >> >> /Length " +
           std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

const std::string square = "1 0 0 rg 20 20 100 100 re f";

TEST(GroupOpacity, MultipliesIntoWhatTheGroupSets) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    const struct {
        const char* name;
        std::string outer;  // object 5, drawn at opacity 0.5
        std::string inner;  // object 6
        int red_alpha;      // of the square at (70, 70)
        std::string drawn_at = "/ca 0.5 /CA 0.5";
    } cases[] = {
        // As cairo writes every opacity: the group sets its own.
        {"cairo", form("/Opaque gs " + square, group), form("", ""), 128},
        // Nested groups multiply through: 0.5 × 0.5 × 1.
        {"nested", form("/Half gs /Inner Do", group), form("/Opaque gs " + square, group), 64},
        // A plain form within a group: what it sets replaces, within the group.
        {"plain_in_group", form("/Inner Do", group), form("/Opaque gs " + square, ""), 128},
        // A form that is no group: what it sets replaces.
        {"plain", form("/Opaque gs " + square, ""), form("", ""), 255},
        // Strokes, and a state restored within the group.
        {"stroke", form("q /Opaque gs 0 0 1 RG 10 w 20 150 m 180 150 l S Q " + square, group), form("", ""), 128},
        // A group is painted as a fill is: its strokes take the fill
        // opacity it is drawn at, not the stroke one.
        {"stroke_at_fill_opacity", form("/Opaque gs 1 0 0 RG 40 w 20 70 m 180 70 l S", group), form("", ""), 128,
         "/ca 0.5"},
        {"stroke_not_at_stroke_opacity", form("/Opaque gs 1 0 0 RG 40 w 20 70 m 180 70 l S", group), form("", ""),
         255, "/CA 0.5"},
        // A shading paints at the fill opacity like any fill.
        {"shading", form("20 20 100 100 re W n /Red sh", ""), form("", ""), 128},
        {"shading_in_group", form("/Opaque gs 20 20 100 100 re W n /Red sh", group), form("", ""), 128},
    };
    TempDir dir;
    std::vector<OurRendering> rendered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageSpec drawn = spec("/Half gs /Fm Do", "[0 0 200 200]", "",
                                    "<< /ExtGState << /Half << " + c.drawn_at + " >> >> /XObject << /Fm 5 0 R >> >>",
                                    {c.outer, c.inner});
        const auto bytes = page_pdf(drawn);
        const Rgba square_pixel = at(render_spec(drawn), 70, 70);
        EXPECT_LE(std::abs(square_pixel[3] - c.red_alpha), 1) << int{square_pixel[3]};
        EXPECT_EQ(square_pixel[0], square_pixel[3]);  // red, premultiplied
        const auto pdf_path = dir.file(std::string(c.name) + ".pdf");
        write_file(pdf_path, bytes);
        rendered.push_back(render_ours(dir, c.name, pdf_path, open_pdf(bytes)));
    }
    expect_close_to_references(dir, rendered);
}

}  // namespace
