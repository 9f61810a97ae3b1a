// Images, rectangles, watermarks and raw overlays through the C interface:
// where they show in pdftoppm's rendering, the content they write, the
// resource names they take, and their errors.

#include <gtest/gtest.h>

#include <string>

#include "stamp_fixture.hpp"
#include "support/png_fixture.hpp"

namespace {

using namespace stamptest;

// A 2 x 2 opaque red PNG, and one with an alpha channel whose left column
// is transparent.
fvtest::cos::Bytes red_png() {
    return fvtest::make_png({2, 2, 8, 2, false, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}, {}, {}});
}

fvtest::cos::Bytes half_transparent_png() {
    return fvtest::make_png({2, 2, 8, 6, false,
                             {0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}, {}, {}});
}

bool is(const Pixel& p, int r, int g, int b, int tolerance = 8) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

std::string show(const Pixel& p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

TEST(StampDraw, ImagesShowWhereDrawn) {
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    // Displayed 600 wide and 400 high.
    auto doc = open(one_page("/MediaBox [0 0 400 600] /Rotate 90"));
    const auto red = red_png();
    const auto alpha = half_transparent_png();
    int32_t placed = -1;
    ASSERT_EQ(pdf_editable_draw_image(doc.get(), 0, red.data(), red.size(), 100, 100, 50, 20, 0, &placed), 0)
        << last();
    EXPECT_EQ(placed, 1);
    // Turned a quarter about its corner it would reach left of x; anchored,
    // its bounding box starts at (300, 100).
    ASSERT_EQ(pdf_editable_draw_image_anchored(doc.get(), 0, red.data(), red.size(), 1, 300, 100, 50, 20, 90, &placed),
              0);
    ASSERT_EQ(pdf_editable_draw_image(doc.get(), 0, alpha.data(), alpha.size(), 400, 200, 40, 40, 0, &placed), 0);
    ASSERT_EQ(pdf_editable_fill_rect(doc.get(), 0, 500, 300, 40, 40, 0, 0, 1, 0.5, &placed), 0);
    const auto path = save(doc.get(), dir, "images.pdf");
    const Raster page(path, dir);
    ASSERT_EQ(page.width(), 600);
    ASSERT_EQ(page.height(), 400);
    // Raster y counts from the top: upright y 110 is row 290.
    EXPECT_TRUE(is(page.at(125, 290), 255, 0, 0)) << show(page.at(125, 290));
    EXPECT_TRUE(is(page.at(125, 270), 255, 255, 255)) << show(page.at(125, 270));
    EXPECT_TRUE(is(page.at(310, 260), 255, 0, 0)) << show(page.at(310, 260));
    EXPECT_TRUE(is(page.at(295, 260), 255, 255, 255)) << show(page.at(295, 260));
    EXPECT_TRUE(is(page.at(410, 180), 255, 255, 255)) << "transparent half: " << show(page.at(410, 180));
    EXPECT_TRUE(is(page.at(430, 180), 255, 0, 0)) << show(page.at(430, 180));
    EXPECT_TRUE(is(page.at(520, 80), 127, 127, 255, 10)) << "half-opaque blue: " << show(page.at(520, 80));

    const std::string file = fvtest::text(fvtest::read_file(path));
    EXPECT_TRUE(contains(file, "q\n0 1 -1 0 400.00 0.00 cm\n0.00000 1.00000 -1.00000 0.00000 320.00 100.00 cm\n"
                               "50.00 0 0 20.00 0 0 cm\n/Imd"));
    EXPECT_TRUE(contains(file, "/SMask "));
}

TEST(StampDraw, WatermarksOnEveryPage) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("pdftotext");
    fvtest::TempDir dir;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
    pdf.table("<< /Root 1 0 R /Size 5 >>");
    auto doc = open(pdf.bytes);
    const auto png = dir.file("mark.png");
    fvtest::write_file(png, red_png());
    // Opacity and colour outside 0..1 are clamped.
    ASSERT_EQ(pdf_editable_watermark_text(doc.get(), "CONFIDENTIAL", 1, 40, 0, 0, 2, 1.5, 0), 0) << last();
    ASSERT_EQ(pdf_editable_watermark_image_file(doc.get(), png.c_str(), 40, 40, 0.5, 45), 0) << last();
    const auto path = save(doc.get(), dir, "wm.pdf");
    const std::string file = fvtest::text(fvtest::read_file(path));
    // Twelve characters at 40: 249.6 wide, centred at (306, 396).
    EXPECT_TRUE(contains(file, "q\n1 0 0 1 0.00 0.00 cm\nq\n1.00000 0.00000 -0.00000 1.00000 306.00 396.00 cm\n"
                               "/GSwmO gs\n1 1 1 rg\n-134.80 -24.00 269.60 60.00 re f\n/GSwmO gs\nBT\n"
                               "/Helvwm 40.00 Tf\n0.000 0.000 1.000 rg\n1 0 0 1 -124.80 -14.00 Tm\n"
                               "(CONFIDENTIAL) Tj\nET\nQ\nQ\n"));
    EXPECT_TRUE(contains(file, "306.00 396.00 cm\n40.00 0 0 40.00 -20.00 -20.00 cm\n/Imwm Do\nQ\nQ\n"));
    EXPECT_TRUE(contains(file, "396.00 306.00 cm\n"));  // the turned page's centre
    EXPECT_FALSE(contains(file, "/ca 1.5"));
    const auto found = words(path);
    ASSERT_EQ(std::count_if(found.begin(), found.end(), [](const Word& w) { return w.text == "CONFIDENTIAL"; }), 2);
    const Raster first(path, dir);
    // The red image at half opacity over the centre.
    EXPECT_TRUE(is(first.at(306, 396), 255, 127, 127, 10)) << show(first.at(306, 396));
    // The opaque white box around the text, outside the image.
    EXPECT_TRUE(is(first.at(180, 396), 255, 255, 255)) << show(first.at(180, 396));
}

TEST(StampDraw, OverlayAppendsRawContent) {
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    auto doc = open(one_page("/MediaBox [0 0 200 200] /Rotate 90"));
    const std::string ops = "0 0 1 rg 10 10 50 50 re f";
    ASSERT_EQ(pdf_editable_overlay_page(doc.get(), 0, reinterpret_cast<const uint8_t*>(ops.data()), ops.size()), 0);
    const auto path = save(doc.get(), dir, "overlay.pdf");
    const std::string file = fvtest::text(fvtest::read_file(path));
    EXPECT_TRUE(contains(file, "/Contents [4 0 R 5 0 R]"));
    EXPECT_TRUE(contains(file, "stream\nq\n0 0 1 rg 10 10 50 50 re f\nQ\n\nendstream"));
    // Raw user space: the page turns a quarter clockwise, so the square at
    // the raw lower left shows at the top left.
    const Raster page(path, dir);
    EXPECT_TRUE(is(page.at(35, 35), 0, 0, 255)) << show(page.at(35, 35));
    EXPECT_TRUE(is(page.at(35, 165), 255, 255, 255)) << show(page.at(35, 165));
}

// A page that already uses a stamp's resource name for something else
// keeps it; the stamp takes the next free variant. The resources it
// inherited, which the form shares, stay as they were.
TEST(StampDraw, ResourceNamesNeverRebindExistingOnes) {
    fvtest::TempDir dir;
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR 6 0 R >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 6 0 R >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.obj(4, "<< /Length 33 >>\nstream\nBT /HelvD 12 Tf 10 10 Td (x) Tj ET\nendstream");
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    pdf.obj(6, "<< /Font << /HelvD 5 0 R /HelvD_1 5 0 R >> >>");
    pdf.table("<< /Root 1 0 R /Size 7 >>");
    auto doc = open(pdf.bytes);
    int32_t placed = 0;
    ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "one", 10, 50, 10, 0, 0, 0, 0, &placed), 0);
    ASSERT_EQ(pdf_editable_place_text(doc.get(), 0, "two", 10, 80, 10, 0, 0, 0, 0, &placed), 0);
    ASSERT_EQ(pdf_editable_watermark_text(doc.get(), "A", 0, 10, 0, 0, 0, 0.5, 0), 0);
    ASSERT_EQ(pdf_editable_watermark_text(doc.get(), "B", 0, 10, 0, 0, 0, 0.5, 0), 0);
    const std::string file = fvtest::text(fvtest::read_file(save(doc.get(), dir, "names.pdf")));
    // Helvetica is object 7: both text stamps share HelvD_2.
    EXPECT_TRUE(contains(file, "/Font << /HelvD 5 0 R /HelvD_1 5 0 R /HelvD_2 7 0 R /Helvwm 7 0 R >>")) << file;
    EXPECT_TRUE(contains(file, "/GSwm 12 0 R /GSwm_1 14 0 R")) << "the second watermark keeps the first one's state";
    EXPECT_TRUE(contains(file, "<< /Font << /HelvD 5 0 R /HelvD_1 5 0 R >> >>")) << "the shared dictionary is unchanged";
}

TEST(StampDraw, ImageErrors) {
    fvtest::TempDir dir;
    auto doc = open(one_page("/MediaBox [0 0 200 200]"));
    int32_t placed = -1;
    const uint8_t bad_jpeg[] = {0xFF, 0xD8, 0x00, 0x01};
    EXPECT_EQ(pdf_editable_draw_image(doc.get(), 0, bad_jpeg, sizeof bad_jpeg, 0, 0, 1, 1, 0, &placed), 8);
    EXPECT_EQ(last().rfind("draw_image load failed: ", 0), 0u) << last();
    EXPECT_EQ(placed, -1);
    const std::string gif = "GIF89a....";
    EXPECT_EQ(pdf_editable_draw_image_anchored(doc.get(), 0, reinterpret_cast<const uint8_t*>(gif.data()), gif.size(),
                                               1, 0, 0, 1, 1, 0, &placed),
              8);
    const auto path = dir.file("mark.gif");
    fvtest::write_file(path, gif);
    EXPECT_EQ(pdf_editable_watermark_image_file(doc.get(), path.c_str(), 10, 10, 1, 0), 8);
    EXPECT_EQ(last(), "watermark image load failed: image format error: unknown image signature");
    EXPECT_EQ(pdf_editable_fill_rect(nullptr, 0, 0, 0, 1, 1, 0, 0, 0, 1, &placed), 1);
    EXPECT_EQ(last(), "pdf_editable_fill_rect: null handle");
}
