// The page frame: visible box, rotation, raster size and limits,
// background, straight colour and the PNG written.

#include <gtest/gtest.h>

#include "render/error.hpp"
#include "render_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;
using folivant::cos::object::Reference;

// Width and height in pixels as the rendered pixmap reports them; size_of returns {0, 0} for a
// render that failed.
struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// Builds a one-page PDF from the spec and renders its first page, returning the whole result so
// callers can check error messages. A max_dim of 0 sets no size limit: the 20001-point page below
// renders with 0 and is refused with 20000.
folivant::render::RenderResult<fr::canvas::Pixmap> render_with(const PageSpec& spec, float scale,
                                                               std::uint32_t max_dim = 0) {
    const auto reader = open_pdf(page_pdf(spec));
    fr::RenderOptions options;
    options.scale = scale;
    options.max_dim = max_dim;
    return fr::render_page(reader, reader.pages().at(0), options);
}

Size size_of(const PageSpec& spec, float scale = 1) {
    const auto pixmap = render_with(spec, scale);
    // On failure, records the renderer's message and returns zeros, so the caller's size checks
    // also fail instead of reading an empty result.
    if (!pixmap) {
        ADD_FAILURE() << pixmap.error().message();
        return {0, 0};
    }
    return {pixmap->width(), pixmap->height()};
}

TEST(PageFrame, SizeFromBoxesAndRotation) {
    struct Case {
        const char* media;
        const char* entries;
        float scale;
        Size size;
    };
    // Reversed corners give the same 612 x 792. A crop box lying outside the media box leaves the
    // full media size. Rotate values of -90 and 450 swap the sides like 90, while the real 90.0
    // and 45 leave them as they are. A 0.2-point width still yields 1 pixel, and a fifth box
    // number is ignored.
    const std::vector<Case> cases = {
        {"[0 0 612 792]", "", 1, {612, 792}},
        {"[0 0 612 792]", "", 2, {1224, 1584}},
        {"[612 792 0 0]", "", 1, {612, 792}},
        {"[0 0 612 792]", "/CropBox [100 100 300 300]", 1, {200, 200}},
        {"[0 0 612 792]", "/CropBox [700 700 800 800]", 1, {612, 792}},
        {"[0 0 612 792]", "/Rotate 90", 1, {792, 612}},
        {"[0 0 612 792]", "/Rotate -90", 1, {792, 612}},
        {"[0 0 612 792]", "/Rotate 450", 1, {792, 612}},
        {"[0 0 612 792]", "/Rotate 90.0", 1, {612, 792}},
        {"[0 0 612 792]", "/Rotate 45", 1, {612, 792}},
        {"[0 0 0.2 10]", "", 1, {1, 10}},
        {"[0 0 612 792 99]", "", 1, {612, 792}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " " + c.entries);
        // Empty content, so only the frame decides the raster size.
        const Size got = size_of(spec("", c.media, c.entries), c.scale);
        EXPECT_EQ(got.width, c.size.width);
        EXPECT_EQ(got.height, c.size.height);
    }
}

TEST(PageFrame, UnusableBoxesAndLimits) {
    // Each box has fewer than four numbers, a non-numeric entry or zero width (10 to 10), or is
    // not an array.
    for (const char* media : {"[0 0 612]", "[0 /A 612 792]", "[10 10 10 50]", "/Box"}) {
        const auto result = render_with(spec("", media), 1);
        ASSERT_FALSE(result.has_value()) << media;
        EXPECT_EQ(result.error().message(), "page has no usable MediaBox");
    }
    // The limit is checked per side and the message names both dimensions: 20001 exceeds 20000
    // even though the height is only 10.
    const auto wide = render_with(spec("", "[0 0 20001 10]"), 1, 20000);
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().message(), "refusing to render a 20001x10 bitmap");
    EXPECT_TRUE(render_with(spec("", "[0 0 20001 10]"), 1, 0).has_value());
    // A side the rasteriser cannot hold, without a limit, fails cleanly.
    const auto huge = render_with(spec("", "[0 0 40000 10]"), 1, 0);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().message(), "could not allocate the page pixmap");
}

TEST(PageFrame, InheritanceThroughTheTreeIsBounded) {
    // A page under `levels` intermediate nodes, the box at the top.
    const auto render_at_depth = [](std::uint32_t levels) {
        // Nodes are numbered from 100, each pointing through Parent to the next. Only the last,
        // topmost node carries the MediaBox, so the page must climb all `levels` nodes to inherit
        // it.
        folivant::parser::reader::PdfReader reader;
        for (std::uint32_t i = 0; i < levels; ++i) {
            Dict node = Dict().with("Type", Name("Pages"));
            // The last node gets no Parent, which ends the chain.
            if (i + 1 < levels) node.set("Parent", Reference{100 + i + 1, 0});
            if (i + 1 == levels) node.set("MediaBox", Array{0, 0, 30, 40});
            reader.objects[100 + i] = Object(std::move(node));
        }
        const Dict page = Dict().with("Type", Name("Page")).with("Parent", Reference{100, 0});
        return fr::render_page(reader, page, fr::RenderOptions{});
    };
    // 31 levels still reach the box; at 32 the climb stops short, and the page fails with the same
    // message as one without any box.
    ASSERT_TRUE(render_at_depth(31).has_value());
    EXPECT_EQ(render_at_depth(31)->width(), 30u);
    ASSERT_FALSE(render_at_depth(32).has_value());
    EXPECT_EQ(render_at_depth(32).error().message(), "page has no usable MediaBox");
}

TEST(PageFrame, RotationAndCropPlaceTheContent) {
    // A red square in the lower-left quarter of a 100 x 200 page.
    const std::string red = "1 0 0 rg 0 0 50 50 re f";
    const auto plain = render_spec(spec(red, "[0 0 100 200]"));
    EXPECT_EQ(at(plain, 10, 10), (Rgba{255, 0, 0, 255}));
    // Turned a quarter clockwise, the lower left lands at the top left.
    const auto turned = render_spec(spec(red, "[0 0 100 200]", "/Rotate 90"));
    ASSERT_EQ(turned.width(), 200u);
    EXPECT_EQ(turned.pixel(10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(turned.pixel(190, 90), (Rgba{0, 0, 0, 0}));
    const auto upside = render_spec(spec(red, "[0 0 100 200]", "/Rotate 180"));
    EXPECT_EQ(upside.pixel(90, 10), (Rgba{255, 0, 0, 255}));
    // A crop box shows its own area from its own corner.
    const auto cropped = render_spec(spec("1 0 0 rg 40 40 10 10 re f", "[0 0 100 100]", "/CropBox [30 30 70 70]"));
    // The crop box spans 30 to 70, so the raster is 40 wide, and the square at page coordinates 40
    // to 50 lands 10 to 20 inside it.
    ASSERT_EQ(cropped.width(), 40u);
    EXPECT_EQ(at(cropped, 15, 15), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(cropped, 5, 5), (Rgba{0, 0, 0, 0}));
}

TEST(PageFrame, ContentsArraysAndMissingContents) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    // The path begins in stream 4 ("0 0 m") and is stroked in stream 5. The line appears only if
    // the streams run as one sequence with the current point carried across.
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents [4 0 R 5 0 R] >>");
    pdf.obj(4, "<< /Length 5 >>\nstream\n0 0 m\nendstream");
    pdf.obj(5, "<< /Length 13 >>\nstream\n4 w 20 20 l S\nendstream");
    // A page with no Contents entry, expected to render as just the background.
    pdf.obj(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>");
    pdf.table("<< /Size 7 /Root 1 0 R >>");
    const auto reader = open_pdf(pdf.data());
    fr::RenderOptions options;
    // An opaque white background tells the blank page apart from a transparent one.
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const auto lined = fr::render_page(reader, reader.pages().at(0), options);
    ASSERT_TRUE(lined.has_value());
    EXPECT_EQ(at(*lined, 10, 10), (Rgba{0, 0, 0, 255}));
    const auto blank = fr::render_page(reader, reader.pages().at(1), options);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(at(*blank, 10, 10), (Rgba{255, 255, 255, 255}));
}

TEST(PageFrame, StraightColourAndPng) {
    auto pixmap = fr::canvas::Pixmap::create(2, 1);
    ASSERT_TRUE(pixmap.has_value());
    // Stored colour is scaled by alpha: 0.5 at alpha 128/255 gives 0.5 × 128 = 64. to_rgba8 undoes
    // the scaling: 64 / (128/255) ≈ 127.5, which rounds to 128.
    pixmap->fill(0.5f, 0, 0, 128.0f / 255.0f);
    ASSERT_EQ(pixmap->pixel(0, 0), (Rgba{64, 0, 0, 128}));
    const auto rgba = pixmap->to_rgba8();
    EXPECT_EQ(rgba, (folivant::cos::Bytes{128, 0, 0, 128, 128, 0, 0, 128}));

    // The PNG holds IHDR (RGBA, 8 bits), IDAT and IEND only.
    const auto reader = open_pdf(page_pdf(spec("0 0 1 rg 0 0 5 5 re f", "[0 0 10 10]")));
    const auto png = fr::render_page_to_png(reader, reader.pages().at(0), fr::RenderOptions{});
    ASSERT_TRUE(png.has_value());
    std::vector<std::string> kinds;
    for (const auto& chunk : png_chunks(*png)) kinds.push_back(chunk.type);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "IHDR");
    EXPECT_EQ(kinds.back(), "IEND");
    // Every chunk between the first and the last must be IDAT, which rules out ancillary chunks.
    for (std::size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], "IDAT");
    const auto ihdr = png_chunks(*png).front().data;
    EXPECT_EQ(ihdr[8], 8);   // bit depth
    EXPECT_EQ(ihdr[9], 6);   // RGBA
    EXPECT_EQ(ihdr[12], 0);  // not interlaced
}

// An independent decoder reads our PNG back as the raster, each pixel
// turned to straight colour, with anti-aliased, half-transparent and empty
// pixels on a row whose length is no multiple of four pixels.
TEST(PageFrame, PngDecodesToTheRaster) {
    FV_REQUIRE_TOOL("python3");
    // The 61-point width is no multiple of four. The /Half state and the diagonal stroke supply
    // half-transparent and anti-aliased pixels.
    const PageSpec page = spec("0 0 1 rg 2 3 30 20 re f /Half gs 1 0.5 0 rg 12 8 40 30 re f 0.2 0.8 0.3 RG 3 w 0 0 m 61 43 l S",
                               "[0 0 61 43]", "", "<< /ExtGState << /Half << /ca 0.4 /CA 0.6 >> >> >>");
    const auto reader = open_pdf(page_pdf(page));
    const auto png = fr::render_page_to_png(reader, reader.pages().at(0), fr::RenderOptions{});
    ASSERT_TRUE(png.has_value());
    const auto raster = render_spec(page);
    ASSERT_EQ(raster.width(), 61u);
    folivant::cos::Bytes straight;
    std::size_t partly = 0;
    for (std::uint32_t y = 0; y < raster.height(); ++y) {
        for (std::uint32_t x = 0; x < raster.width(); ++x) {
            const Rgba p = raster.pixel(x, y);
            for (int i = 0; i < 3; ++i) {
                // Rounded unscaling of each colour channel, clamped to 255; for example (64, 0, 0,
                // 128) gives 64 / (128/255) + 0.5 = 128.0, so 128. Fully clear pixels get zero
                // colour.
                const double v = p[3] == 0 ? 0 : std::min(255.0, p[i] / (p[3] / 255.0) + 0.5);
                straight.push_back(static_cast<std::uint8_t>(v));
            }
            straight.push_back(p[3]);
            partly += p[3] != 0 && p[3] != 255;
        }
    }
    // Guards that the comparison really covers partly transparent pixels.
    EXPECT_GT(partly, 100u);
    TempDir dir;
    write_file(dir.file("page.png"), *png);
    write_file(dir.file("page.raw"), straight);
    // Pillow opens the PNG and compares its raw bytes with the straight-colour buffer written
    // beside it.
    const auto out = run_python(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.mode, im.size, im.tobytes() == open(sys.argv[2], 'rb').read())",
        {dir.file("page.png").string(), dir.file("page.raw").string()});
    ASSERT_EQ(out.exit_code, 0) << out.out;
    // Mode, size and byte equality must all match; any other output fails.
    EXPECT_EQ(out.out, "RGBA (61, 43) True\n");
}

}  // namespace
