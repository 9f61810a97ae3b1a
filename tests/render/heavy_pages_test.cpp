// Pages whose work is large but in proportion to what they hold render:
// plots of hundreds of thousands of points, clips of many crossing edges or
// of a page of text under thousands of fills, a long wide stroke crossing
// itself, an image of more pixels than the page shows. Images beyond what
// one render may decode fail the page naming them.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render_fixture.hpp"

namespace {

using namespace fvtest;

constexpr Rgba blue{0, 0, 255, 255};

std::string num(double v) {  // two decimals
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

fr::RenderResult<fr::canvas::Pixmap> render(const PageSpec& page, float scale = 1) {
    const auto reader = open_pdf(page_pdf(page));
    fr::RenderOptions options;
    options.scale = scale;
    return fr::render_page(reader, reader.pages().at(0), options);
}

// Points spread over a 100 × 100 page on a grid of 4-point steps, from
// (2, 2) to (98, 98).
int grid_x(int i) { return 2 + (i % 25) * 4; }
int grid_y(int i) { return 2 + (i / 25 % 25) * 4; }

// Points of the plots below: as many as plotting programs write, beyond
// what a fixed budget allows. Sanitized builds run many times slower and
// look for memory faults, not for the bound: they draw a tenth.
#ifdef __SANITIZE_ADDRESS__
constexpr int plot_points = 30'000;
#else
constexpr int plot_points = 300'000;
#endif

TEST(HeavyPages, PlotsOfManyPointsRender) {
    constexpr int points = plot_points;
    // A marker form drawn at every point, as plotting libraries write
    // scatter plots: far more work than a fixed budget allows, but in
    // proportion to the page's content.
    std::string markers;
    for (int i = 0; i < points; ++i) {
        markers += "q 1 0 0 1 " + std::to_string(grid_x(i)) + " " + std::to_string(grid_y(i)) + " cm /M Do Q\n";
    }
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [-1 -1 1 1] /Length 22 >>\nstream\n"
                             "0 0 1 rg -1 -1 2 2 re f\nendstream";
    const auto scatter = render(spec(markers, "[0 0 100 100]", "", "<< /XObject << /M 5 0 R >> >>", {form}));
    ASSERT_TRUE(scatter.has_value()) << scatter.error().message();
    EXPECT_EQ(at(*scatter, 1, 98), blue);
    EXPECT_EQ(at(*scatter, 97, 2), blue);
    EXPECT_EQ(at(*scatter, 3, 98), clear);

    // Every point a small filled and stroked path of its own colour, as
    // plotting programs write them.
    std::string paths = "0.2 w\n";
    for (int i = 0; i < points; ++i) {
        const double x = grid_x(i), y = grid_y(i);
        const auto pt = [](double a, double b) { return num(a) + " " + num(b) + " "; };
        const std::string colour = std::to_string(i % 2) + " 0 1 ";
        paths += colour + "rg " + colour + "RG " + pt(x - 0.5, y) + "m " + pt(x - 0.5, y + 0.6) +
                 pt(x + 0.5, y + 0.6) + pt(x + 0.5, y) + "c " + pt(x + 0.5, y - 0.6) + pt(x - 0.5, y - 0.6) +
                 pt(x - 0.5, y) + "c B\n";
    }
    const auto plot = render(spec(paths));
    ASSERT_TRUE(plot.has_value()) << plot.error().message();
    const Rgba point = at(*plot, 50, 50);
    EXPECT_EQ(point[2], 255);  // every colour holds blue
    EXPECT_EQ(point[3], 255);
    EXPECT_EQ(at(*plot, 52, 52), clear);
}

std::string fills(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += num((i % 7) / 7.0) + " 0 1 rg 0 0 612 792 re f\n";
    return out;
}

// A star of `edges` edges, each crossing most of the others, around the
// page's middle.
std::string star(int edges) {
    const int step = edges / 2 - 1;
    std::string out;
    for (int i = 0; i < edges; ++i) {
        const double a = 2 * M_PI * ((i * step) % edges) / edges;
        out += num(306 + 290 * std::cos(a)) + " " + num(396 + 290 * std::sin(a)) + (i == 0 ? " m " : " l ");
    }
    return out + "h ";
}

// Each took the rasteriser from tens of seconds to many minutes: these
// finish within a test's time only if their cost follows their edges.
TEST(HeavyPages, CostlyShapesAnswerQuickly) {
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::string text = "BT /F 3 Tf 7 Tr\n";
    for (int line = 0; line < 264; ++line) {
        text += "1 0 0 1 0 " + std::to_string(789 - 3 * line) + " Tm (" +
                std::string("The quick brown fox jumps over the lazy dog 0123456789 ").substr(0, 51) +
                std::string("The quick brown fox jumps over the lazy dog 0123456789 ").substr(0, 51) +
                std::string(153, 'x') + ") Tj\n";
    }
    text += "ET\n";
    std::string zigzag = "1 J 1 j 20 w 0 0 1 RG 10 20 m\n";
    for (int i = 1; i <= 20'000; ++i) zigzag += num(10 + 592.0 * i / 20'000) + (i % 2 ? " 772 l\n" : " 20 l\n");
    zigzag += "S";
    std::string dashed = "[30 10] 0 d 1 J 1 j 20 w 0 0 1 RG 10 20 m\n";
    for (int i = 1; i <= 4'000; ++i) dashed += num(10 + 592.0 * i / 4'000) + (i % 2 ? " 772 l\n" : " 20 l\n");
    dashed += "S";

    struct Case {
        const char* name;
        PageSpec page;
        int inside_x, inside_y;    // a pixel painted at scale 0.25
        int outside_x, outside_y;  // a pixel left clear
    };
    const std::vector<Case> cases = {
        {"crossing clip", spec(star(500) + "W n\n" + fills(4000), "[0 0 612 792]"), 76, 99, 2, 2},
        {"text clip", spec(text + fills(3000), "[0 0 612 792]", "", "<< /Font << /F 5 0 R >> >>", {helvetica}), 1,
         1, 150, 196},
        {"wide stroke", spec(zigzag, "[0 0 612 792]"), 76, 99, 76, 1},
        {"dashed wide stroke", spec(dashed, "[0 0 612 792]"), 76, 99, 76, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = render(c.page, 0.25f);
        ASSERT_TRUE(page.has_value()) << page.error().message();
        EXPECT_GT(at(*page, c.inside_x, c.inside_y)[3], 0);
        EXPECT_EQ(at(*page, c.inside_x, c.inside_y)[2], at(*page, c.inside_x, c.inside_y)[3]);  // blue in every colour
        EXPECT_EQ(at(*page, c.outside_x, c.outside_y), clear);
    }
}

// A wobbly outline of 256 segments around (100, 100), about 80 points
// across, as a map draws a country.
std::string country() {
    std::string out;
    for (int i = 0; i < 256; ++i) {
        const double a = 2 * M_PI * i / 256;
        const double r = 80 + 6 * std::sin(7 * a);
        out += num(100 + r * std::cos(a)) + " " + num(100 + r * std::sin(a)) + (i == 0 ? " m " : " l ");
    }
    return out + "h W n\n";
}

// Small squares of many colours over the whole 200 × 200 page, each
// `before` ... `after`.
std::string squares(const std::string& before, const std::string& after) {
    std::string out;
    for (int y = 4; y < 200; y += 12) {
        for (int x = 4; x < 200; x += 12) {
            out += before + num((x % 7) / 7.0) + " " + num((y % 11) / 11.0) + " 1 rg " + std::to_string(x) + " " +
                   std::to_string(y) + " 9 9 re f" + after + "\n";
        }
    }
    return out;
}

TEST(HeavyPages, ClipsSetAgainForEachShapeMatchAClipSetOnce) {
    // Each shape clipped to the same outline set again, as maps are drawn:
    // the outline is drawn over each shape alone. Set once, it is drawn
    // over the first shapes alone, then whole for the rest; under a clip
    // already standing, both clips are drawn over the shape.
    const std::string outline = country();
    const std::string frame = "q 0 0 200 200 re W n\n";
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"set for each shape", squares("q " + outline, " Q")},
        {"set for each shape within a frame", frame + squares("q " + outline, " Q") + "Q\n"},
        {"set once", "q " + outline + squares("", "") + "Q\n"},
        {"set once within a frame", frame + "q " + outline + squares("", "") + "Q Q\n"},
    };
    std::vector<folivant::cos::Bytes> pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = render(spec(c.content, "[0 0 200 200]"));
        ASSERT_TRUE(page.has_value()) << page.error().message();
        // Within the outline, in a square and between squares; beyond it,
        // in a square and in a corner.
        EXPECT_EQ(at(*page, 100, 100)[2], 255);
        EXPECT_EQ(at(*page, 100, 100)[3], 255);
        EXPECT_EQ(at(*page, 110, 110), clear);
        EXPECT_EQ(at(*page, 190, 102), clear);
        EXPECT_EQ(at(*page, 6, 6), clear);
        pages.push_back(page->to_rgba8());
    }
    // A clip drawn over part of the page may shade its edge pixels a few
    // steps apart from one drawn whole (more once made straight colour);
    // a mask misplaced or left short differs by whole colours.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].size(), pages[0].size());
        int most = 0;
        for (std::size_t k = 0; k < pages[0].size(); ++k) most = std::max(most, std::abs(pages[i][k] - pages[0][k]));
        EXPECT_LE(most, 4) << cases[i].name;
    }

    // After the shapes drawn over them alone, a paint over the whole
    // outline shows through the whole of it.
    const auto after = render(spec("q " + outline + squares("", "") + "0 1 0 rg 100 0 100 200 re f Q\n", "[0 0 200 200]"));
    ASSERT_TRUE(after.has_value()) << after.error().message();
    EXPECT_EQ(at(*after, 150, 102), green);
    EXPECT_EQ(at(*after, 176, 100), green);
    EXPECT_EQ(at(*after, 192, 102), clear);
    EXPECT_EQ(at(*after, 102, 190), clear);
}

TEST(HeavyPages, ShapesReachingFarBeyondThePageRender) {
    // A fill zigzagging 20,000 times up and down the page, closed 1,000
    // pages below it: few edges a row over its height, thousands in each
    // row the page shows. Below the zigzag it covers all, among its teeth
    // half of each pixel, above them nothing.
    std::string zigzag = "0 0 1 rg 10 20 m\n";
    for (int i = 1; i <= 20'000; ++i) zigzag += num(10 + 592.0 * i / 20'000) + (i % 2 ? " 772 l\n" : " 20 l\n");
    zigzag += "602 -792000 l 10 -792000 l h f";
    // A zigzag stroke of 20,000 segments as wide as many pages, under a
    // tiny scale: it covers the page, and its pieces stop being built once
    // nothing more can show.
    std::string tiny = "0.001 0 0 0.001 0 0 cm 1 J 1 j 100000000 w 0 0 1 RG 10 20 m\n";
    for (int i = 1; i <= 20'000; ++i) tiny += num(10 + 592.0 * i / 20'000) + (i % 2 ? " 772 l\n" : " 20 l\n");
    tiny += "S";

    const auto fill = render(spec(zigzag, "[0 0 612 792]"), 0.25f);
    ASSERT_TRUE(fill.has_value()) << fill.error().message();
    EXPECT_EQ(at(*fill, 76, 2), blue);
    EXPECT_NEAR(at(*fill, 76, 99)[3], 128, 8);
    EXPECT_EQ(at(*fill, 76, 195), clear);

    const auto stroke = render(spec(tiny, "[0 0 612 792]"), 0.25f);
    ASSERT_TRUE(stroke.has_value()) << stroke.error().message();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{76, 99}, std::pair{152, 197}}) {
        EXPECT_EQ(at(*stroke, x, y), blue) << x << " " << y;
    }
}

std::string flate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// Sides of the scan-sized images below: more pixels than a fixed budget
// decodes. Sanitized builds look for memory faults, not for the bound: they
// draw smaller ones.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint32_t scan_side = 4'000;
#else
constexpr std::uint32_t scan_side = 20'000;
#endif

// Flate data of `count` rows, row(i) each, compressed as they come.
template <class Row>
std::string flate_rows(std::uint32_t count, const Row& row) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    for (std::uint32_t i = 0; i <= count; ++i) {
        const std::string data = i < count ? row(i) : std::string();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, i < count ? Z_NO_FLUSH : Z_FINISH);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

TEST(HeavyPages, ScanSizedImagesAreDrawn) {
    // A grey image of four bands from dark to light, and a stencil mask of
    // bands of ink, none and every other pixel, each as large as a scan:
    // decoding them is charged by the bytes they decode to (a stencil's at
    // a bit a pixel), so that they are drawn, each band as it averages.
    const std::uint32_t side = scan_side;
    const std::string greys = "\x20\x60\xA0\xE0";
    const std::string grey_data = flate_rows(side, [&](std::uint32_t y) {
        return std::string(side, greys[y * 4 / side]);
    });
    const std::string inks = std::string("\x00\xFF\xAA\x00", 4);
    const std::string stencil_data = flate_rows(side, [&](std::uint32_t y) {
        return std::string(side / 8, inks[y * 4 / side]);
    });
    const auto image = [&](const std::string& entries, const std::string& data) {
        return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
               std::to_string(side) + " " + entries + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream";
    };
    const auto page = render(spec("q 50 0 0 100 0 0 cm /G Do Q 0 0 1 rg q 50 0 0 100 50 0 cm /S Do Q",
                                  "[0 0 100 100]", "", "<< /XObject << /G 5 0 R /S 6 0 R >> >>",
                                  {image("/ColorSpace /DeviceGray /BitsPerComponent 8", grey_data),
                                   image("/ImageMask true", stencil_data)}));
    ASSERT_TRUE(page.has_value()) << page.error().message();
    // Bands from the top, 25 points each.
    for (int band = 0; band < 4; ++band) {
        SCOPED_TRACE(band);
        const auto y = static_cast<std::uint32_t>(87 - 25 * band);
        const auto grey = static_cast<std::uint8_t>(greys[static_cast<std::size_t>(band)]);
        EXPECT_EQ(at(*page, 25, y), (Rgba{grey, grey, grey, 255}));
    }
    EXPECT_EQ(at(*page, 75, 87), blue);
    EXPECT_EQ(at(*page, 75, 62), clear);
    const Rgba half = at(*page, 75, 37);  // premultiplied
    EXPECT_NEAR(half[3], 128, 2);
    EXPECT_EQ(half[2], half[3]);
    EXPECT_EQ(at(*page, 75, 12), blue);
}

TEST(HeavyPages, LargeImagesAreDrawnOrFailByName) {
    // 8,200 × 8,000 one-bit pixels, alternately black and white: more than
    // 64 million pixels, drawn reduced to the few the page shows, as grey.
    const std::string samples(std::size_t{8200 / 8} * 8000, '\xAA');
    const std::string data = flate(samples);
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 8200 /Height 8000 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 1 /Filter /FlateDecode /Length " +
                              std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    const auto page = render(spec("q 100 0 0 100 0 0 cm /Im Do Q", "[0 0 100 100]", "",
                                  "<< /XObject << /Im 5 0 R >> >>", {image}));
    ASSERT_TRUE(page.has_value()) << page.error().message();
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{50, 50}, std::pair{90, 90}}) {
        const Rgba grey = at(*page, x, y);
        EXPECT_NEAR(grey[0], 128, 8) << x << " " << y;
        EXPECT_EQ(grey[3], 255);
    }

    // An image wider than the rasteriser takes (40,000 pixels) is kept
    // narrower: dark on the left, light on the right.
    std::string wide_samples(std::size_t{40'000} * 2, '\x40');
    for (std::size_t row = 0; row < 2; ++row) {
        std::fill_n(wide_samples.begin() + static_cast<std::ptrdiff_t>(row * 40'000 + 20'000), 20'000, '\xC0');
    }
    const std::string wide_data = flate(wide_samples);
    const auto wide = render(spec("q 1000 0 0 10 0 0 cm /Im Do Q", "[0 0 1000 10]", "", "<< /XObject << /Im 5 0 R >> >>",
                                  {"<< /Type /XObject /Subtype /Image /Width 40000 /Height 2 /ColorSpace /DeviceGray "
                                   "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                                   std::to_string(wide_data.size()) + " >>\nstream\n" + wide_data + "\nendstream"}),
                             20);
    ASSERT_TRUE(wide.has_value()) << wide.error().message();
    EXPECT_NEAR(wide->pixel(5'000, 100)[0], 0x40, 2);
    EXPECT_NEAR(wide->pixel(15'000, 100)[0], 0xC0, 2);

    // A soft mask past what one render may decode (900 MB of samples from
    // a byte of data) fails the page, naming the image, rather than leave
    // the image unmasked.
    const auto unmasked = render(spec("q 100 0 0 100 0 0 cm /Im Do Q", "[0 0 100 100]", "",
                                      "<< /XObject << /Im 5 0 R >> >>",
                                      {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8 /SMask 6 0 R /Length 1 >>\nstream\n\x80\nendstream",
                                       "<< /Type /XObject /Subtype /Image /Width 30000 /Height 30000 /ColorSpace "
                                       "/DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n0\nendstream"}));
    ASSERT_FALSE(unmasked.has_value());
    EXPECT_EQ(unmasked.error().message(),
              "image XObject Im (object 5) not read: decoding it needs more work than one render allows");

    // Samples past what one image may decode fail the page, naming it.
    const std::string huge = "<< /Type /XObject /Subtype /Image /Width 20000 /Height 10000 /ColorSpace /DeviceCMYK "
                             "/BitsPerComponent 16 /Length 1 >>\nstream\n0\nendstream";
    const auto refused = render(spec("q 100 0 0 100 0 0 cm /Huge Do Q", "[0 0 100 100]", "",
                                     "<< /XObject << /Huge 5 0 R >> >>", {huge}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "image XObject Huge (object 5) not read: its samples take 1600000000 bytes, "
                                         "more than the 1073741824 one image may take");
}

}  // namespace
