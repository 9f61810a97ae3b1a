// Small images and stencil masks drawn large (codes, pixel graphics,
// labels): sharp pixels as mutool draw and pdftoppm draw them, smoothed
// only where the image asks for it, compared with both renderers
// (reference_compare.hpp) at 72 and 150 dpi.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reference_compare.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

// An image XObject of hexadecimal samples.
std::string image(const std::string& entries, const std::string& hex) {
    return "<< /Type /XObject /Subtype /Image " + entries + " /Filter /ASCIIHexDecode /Length " +
           std::to_string(hex.size() + 1) + " >>\nstream\n" + hex + ">\nendstream";
}

// 8 × 8 squares, black and white; as 1-bit rows, a stencil mask painting
// every other square.
std::string checkerboard() {
    std::string hex;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) hex += (x + y) % 2 ? "FF" : "00";
    }
    return hex;
}
const std::string checker_mask = "AA55AA55AA55AA55";
// A disc on 32 × 32 grey samples, opaque within.
std::string disc() {
    std::string hex;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) hex += (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) < 150 ? "FF" : "00";
    }
    return hex;
}
const std::string grey_8x8 = "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8";
const std::string mask_8x8 = "/Width 8 /Height 8 /ImageMask true";

// What the pixels show where the image lies, at whole pixels: sample
// colours only, colours between, or (turned) edges anti-aliased.
enum class Look { Sharp, Smooth, Turned };

struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> objects;
    Look look = Look::Sharp;
    bool poppler = true;  // drawn alike by pdftoppm
    std::vector<int> dpis = {72, 150};
};

// Placed at multiples of 12 points, whole pixels at both resolutions.
std::vector<Case> cases() {
    const std::string draw = " cm /Im Do Q";
    const double turn = 0.5;
    const std::string turned = std::to_string(120 * std::cos(turn)) + " " + std::to_string(120 * std::sin(turn)) + " " +
                               std::to_string(-120 * std::sin(turn)) + " " + std::to_string(120 * std::cos(turn));
    std::string stripes;  // 8 columns, black and white, 64 rows
    for (int y = 0; y < 64; ++y) stripes += "00FF00FF00FF00FF";
    std::string red;
    for (int i = 0; i < 64; ++i) red += "FF0000";
    return {
        {"checkerboard", "q 192 0 0 192 0 0" + draw, {image(grey_8x8, checkerboard())}},
        {"stencil", "1 0 0 rg q 144 0 0 144 24 48" + draw, {image(mask_8x8, checker_mask)}},
        {"inline_stencil",
         "0 0 1 rg q 144 0 0 144 24 48 cm BI /W 8 /H 8 /IM true ID " + std::string("\xAA\x55\xAA\x55\xAA\x55\xAA\x55") +
             " EI Q",
         {}},
        // Magnified across, reduced down: the columns stay sharp.
        {"stripes_flat", "q 192 0 0 12 0 96" + draw,
         {image("/Width 8 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8", stripes)}},
        {"turned", "q " + turned + " 100 20" + draw, {image(grey_8x8, checkerboard())}, Look::Turned},
        // pdftoppm places skewed samples about a pixel apart from mutool.
        {"skewed", "q 120 0 48 120 24 48" + draw, {image(grey_8x8, checkerboard())}, Look::Turned, false},
        // A red image under a soft mask of checkered alpha.
        {"soft_mask", "q 192 0 0 192 0 0" + draw,
         {image("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", red),
          image(grey_8x8, checkerboard())}},
        // Two by two red and blue samples under a finer soft mask: the
        // disc's edges are the mask's own, not the image's.
        {"finer_soft_mask", "q 192 0 0 192 0 0" + draw,
         {image("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", "FF00000000FF0000FFFF0000"),
          image("/Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8", disc())}},
        // Below two device pixels to a sample all three smooth.
        {"one_and_a_half", "q 12 0 0 12 48 48" + draw, {image(grey_8x8, checkerboard())}, Look::Smooth, true, {72}},
        // Interpolated at the image's request: pdftoppm smooths otherwise.
        {"interpolated", "q 192 0 0 192 0 0" + draw, {image(grey_8x8 + " /Interpolate true", checkerboard())},
         Look::Smooth, false},
        {"interpolated_stencil", "1 0 0 rg q 144 0 0 144 24 48" + draw,
         {image(mask_8x8 + " /Interpolate true", checker_mask)}, Look::Smooth, false},
        // One square of a mask over the whole page, magnified millions of
        // times (pdftoppm draws none of it).
        {"one_square_of_millions", "1 0 0 rg q 1000000 0 0 1000000 -330000 -330000" + draw,
         {image(mask_8x8, checker_mask)}, Look::Sharp, false},
    };
}

TEST(MagnifiedImages, SharpAsTheReferencesDrawThem) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    std::vector<OurRendering> rendered;
    for (const Case& c : cases()) {
        const auto bytes = page_pdf(spec(c.content, "[0 0 192 192]", "", "<< /XObject << /Im 5 0 R >> >>", c.objects));
        const auto pdf_path = dir.file(std::string(c.name) + ".pdf");
        write_file(pdf_path, bytes);
        const auto reader = open_pdf(bytes);
        for (const int dpi : c.dpis) {
            const std::string name = std::string(c.name) + "-" + std::to_string(dpi);
            SCOPED_TRACE(name);
            fr::RenderOptions options;
            options.scale = static_cast<float>(dpi) / 72.0f;
            const auto pixmap = fr::render_page(reader, reader.pages().at(0), options);
            ASSERT_TRUE(pixmap.has_value());
            // Pixels neither clear nor of a sample's colour.
            std::uint64_t between = 0;
            for (std::uint32_t y = 0; y < pixmap->height(); ++y) {
                for (std::uint32_t x = 0; x < pixmap->width(); ++x) {
                    const auto p = pixmap->pixel(x, y);
                    between += (p[3] != 0 && p[3] != 255) || (p[0] != 0 && p[0] != 255);
                }
            }
            if (c.look == Look::Sharp) {
                EXPECT_EQ(between, 0u);
            } else if (c.look == Look::Smooth) {
                EXPECT_GT(between, 40u);
            }
            OurRendering page = render_ours(dir, name, pdf_path, reader, dpi);
            page.poppler = c.poppler;
            rendered.push_back(page);
        }
    }
    expect_close_to_references(dir, rendered);
}

}  // namespace
