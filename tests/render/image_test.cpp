// Image decoding (samples at every depth, stencil masks, JPEG, soft masks)
// and images, inline images and form XObjects drawn by the interpreter,
// probed at pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image_fixture.hpp"
#include "images/flate.hpp"
#include "render/xobject/image.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;
namespace xo = folivant::render::xobject;

const fr::color::ColorSpace gray{fr::color::ColorSpace::Gray{}};
const fr::color::ColorSpace rgb{fr::color::ColorSpace::Rgb{}};

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Rgba px(const fr::canvas::Pixmap& p, std::uint32_t x, std::uint32_t y) { return p.pixel(x, y); }

// The builders on data decoded whole, kept at the image's own size.
std::optional<fr::canvas::Pixmap> samples(std::uint32_t w, std::uint32_t h, std::uint32_t bits,
                                          const fr::color::ColorSpace& space, Bytes data, const xo::Decode& decode) {
    xo::SampleRows rows(std::move(data), xo::stride_of(std::uint64_t{w} * space.components(), bits));
    auto out = xo::Reducer::create({w, h}, {w, h});
    if (!out || !xo::build_from_samples({w, h}, bits, space, rows, decode, std::nullopt, *out)) return std::nullopt;
    return std::move(*out).finish();
}

std::optional<fr::canvas::Pixmap> stencil(std::uint32_t w, std::uint32_t h, Bytes data, const xo::Decode& decode,
                                          const fr::color::Rgb& fill) {
    xo::SampleRows rows(std::move(data), xo::stride_of(w, 1));
    auto out = xo::Reducer::create({w, h}, {w, h});
    if (!out || !xo::build_image_mask({w, h}, rows, decode, fill, *out)) return std::nullopt;
    return std::move(*out).finish();
}

const xo::AffordDecoding any_work = [](std::uint64_t, std::uint64_t) { return true; };

xo::Drawn jpeg(const Bytes& data, const xo::Decode& decode, const xo::AffordDecoding& afford = any_work) {
    return xo::decode_jpeg(data, std::nullopt, std::nullopt, decode, {}, afford);
}

void expect_near(const Rgba& got, const Rgba& want, int tolerance = 3) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

TEST(ImageDecoding, StencilMasks) {
    const fr::color::Rgb red_fill{1, 0, 0};
    const auto plain = stencil(3, 1, bytes({0xA0}), std::nullopt, red_fill);
    ASSERT_TRUE(plain);
    EXPECT_EQ(px(*plain, 0, 0), clear);
    EXPECT_EQ(px(*plain, 1, 0), red);
    EXPECT_EQ(px(*plain, 2, 0), clear);
    const auto inverted = stencil(3, 1, bytes({0xA0}), std::vector<float>{1, 0}, red_fill);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(px(*inverted, 0, 0), red);
    EXPECT_EQ(px(*inverted, 1, 0), clear);
    // 10 pixels wide: two bytes a row. Four rows need row 3 to start at byte
    // 6, beyond five bytes of data.
    EXPECT_TRUE(stencil(10, 3, bytes({0, 0, 0, 0, 0}), std::nullopt, red_fill));
    EXPECT_FALSE(stencil(10, 4, bytes({0, 0, 0, 0, 0}), std::nullopt, red_fill));
}

TEST(ImageDecoding, SamplesAtEveryDepth) {
    struct Case {
        std::uint32_t bits;
        Bytes data;  // two grey pixels: black then white
    };
    const std::vector<Case> cases = {
        {1, bytes({0x40})}, {2, bytes({0x30})}, {4, bytes({0x0F})}, {8, bytes({0x00, 0xFF})},
        {16, bytes({0x00, 0x00, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        const auto image = samples(2, 1, c.bits, gray, c.data, std::nullopt);
        ASSERT_TRUE(image) << c.bits;
        EXPECT_EQ(px(*image, 0, 0), black) << c.bits;
        EXPECT_EQ(px(*image, 1, 0), white) << c.bits;
        // Decode [1 0] swaps them.
        const auto swapped = samples(2, 1, c.bits, gray, c.data, std::vector<float>{1, 0});
        ASSERT_TRUE(swapped);
        EXPECT_EQ(px(*swapped, 0, 0), white) << c.bits;
        EXPECT_EQ(px(*swapped, 1, 0), black) << c.bits;
    }
    // 16-bit RGB 0x8000 is 32768 / 65535 of the way.
    const auto half = samples(1, 1, 16, rgb, bytes({0x80, 0, 0, 0, 0xFF, 0xFF}), std::nullopt);
    ASSERT_TRUE(half);
    EXPECT_EQ(px(*half, 0, 0), (Rgba{128, 0, 255, 255}));
    // Rows must start within the data; depths outside 1..16 give nothing.
    EXPECT_TRUE(samples(1, 3, 8, rgb, bytes({1, 2, 3, 4, 5, 6}), std::nullopt));
    EXPECT_FALSE(samples(1, 4, 8, rgb, bytes({1, 2, 3, 4, 5, 6}), std::nullopt));
    EXPECT_FALSE(samples(1, 1, 32, gray, bytes({1, 2, 3, 4}), std::nullopt));
}

TEST(ImageDecoding, IndexedNibblesThroughDecode) {
    const auto reader = open_pdf(page_pdf(spec("")));
    const fr::Resources none(reader, nullptr);
    const auto space = fr::color::ColorSpace::parse(
        reader, Object(Array{Object(Name{"Indexed"}), Object(Name{"DeviceRGB"}), Object(std::int64_t{2}),
                             Object(folivant::cos::object::PdfString(std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9)))}),
        none);
    const auto image = samples(3, 1, 4, space, bytes({0x01, 0x20}), std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(px(*image, 0, 0), red);
    EXPECT_EQ(px(*image, 1, 0), green);
    EXPECT_EQ(px(*image, 2, 0), blue);
    // Decode [15 0] maps the indices 0 to 2 to 15 to 13, lowered to the
    // highest, as pdftoppm and mutool draw them.
    const auto decoded = samples(3, 1, 4, space, bytes({0x01, 0x20}), std::vector<float>{15, 0});
    ASSERT_TRUE(decoded);
    for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(px(*decoded, x, 0), blue) << x;
}

TEST(ImageDecoding, SeparationSamplesGoThroughTheTintTransform) {
    // Each sample value is converted once and reused: 0 is blue, 255 red,
    // at 8 bits and at 1.
    const auto reader = open_pdf(page_pdf(spec("")));
    const fr::Resources none(reader, nullptr);
    const Object function(Dict()
                              .with("FunctionType", 2)
                              .with("Domain", Array{0, 1})
                              .with("C0", Array{0, 0, 1})
                              .with("C1", Array{1, 0, 0})
                              .with("N", 1));
    const auto space = fr::color::ColorSpace::parse(
        reader, Object(Array{Object(Name{"Separation"}), Object(Name{"Spot"}), Object(Name{"DeviceRGB"}), function}),
        none);
    for (const auto& [bits, data] : {std::pair{8u, bytes({0x00, 0xFF, 0x00})}, std::pair{1u, bytes({0x40})}}) {
        const auto image = samples(3, 1, bits, space, data, std::nullopt);
        ASSERT_TRUE(image) << bits;
        EXPECT_EQ(px(*image, 0, 0), blue) << bits;
        EXPECT_EQ(px(*image, 1, 0), red) << bits;
        EXPECT_EQ(px(*image, 2, 0), blue) << bits;
    }
}

TEST(ImageDecoding, Jpeg) {
    const auto grey = jpeg(make_jpeg(8, 8, 1, {200}), std::nullopt);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width(), 8u);
    expect_near(px(*grey, 4, 4), {200, 200, 200, 255});
    const auto colour = jpeg(make_jpeg(8, 8, 3, {255, 0, 0}), std::nullopt);
    ASSERT_TRUE(colour);
    expect_near(px(*colour, 4, 4), red, 4);

    // CMYK 0 0 0 0 is white; Decode [1 0 ...] inverts the samples first,
    // giving black, whether or not the Adobe segment is there.
    const std::vector<float> invert{1, 0, 1, 0, 1, 0, 1, 0};
    const Bytes plain = make_jpeg(8, 8, 4, {0, 0, 0, 0}, false);
    const Bytes adobe = make_jpeg(8, 8, 4, {0, 0, 0, 0}, true);
    expect_near(px(*jpeg(plain, std::nullopt), 4, 4), white);
    expect_near(px(*jpeg(plain, invert), 4, 4), black);
    expect_near(px(*jpeg(adobe, std::nullopt), 4, 4), white);
    expect_near(px(*jpeg(adobe, invert), 4, 4), black);

    // Damaged data gives nothing, and nothing leaves the process.
    Bytes truncated = make_jpeg(8, 8, 3, {1, 2, 3});
    truncated.resize(20);
    EXPECT_FALSE(jpeg(truncated, std::nullopt));
    EXPECT_FALSE(jpeg(bytes({0xFF, 0xD8, 0xFF}), std::nullopt));
    // A frame takes the work of the bytes it decodes to before any is
    // decoded, whatever its dictionary declares; not covered, the image
    // fails naming why: patch the size of a small JPEG to 9000 x 9000.
    Bytes huge = make_jpeg(8, 8, 1, {0});
    for (std::size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x23, huge[i + 6] = 0x28, huge[i + 7] = 0x23, huge[i + 8] = 0x28;
            break;
        }
    }
    std::uint64_t asked = 0;
    const auto refused = jpeg(huge, std::nullopt, [&](std::uint64_t decoded, std::uint64_t) {
        asked = decoded;
        return false;
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(asked, 9000u * 9000u);
    EXPECT_EQ(refused.error().limit, "decoding its JPEG frame of 9000x9000 pixels needs more work than one render allows");

    // Samples converted through tint transforms are charged their steps as
    // the frame is decoded, whatever its dictionary declares.
    const auto reader = open_pdf(page_pdf(spec("")));
    const fr::Resources none(reader, nullptr);
    const auto devicen = fr::color::ColorSpace::parse(
        reader,
        Object(Array{Object(Name{"DeviceN"}), Object(Array{Object(Name{"A"}), Object(Name{"B"}), Object(Name{"C"})}),
                     Object(Name{"DeviceRGB"}),
                     Object(Dict().with("FunctionType", 2).with("Domain", Array{0, 1}).with("N", 1))}),
        none);
    ASSERT_GT(devicen.cost(), 1u);
    std::uint64_t steps = 0;
    const auto converted = xo::decode_jpeg(make_jpeg(8, 8, 3, {1, 2, 3}), devicen, std::nullopt, std::nullopt, {},
                                           [&](std::uint64_t, std::uint64_t charged) {
                                               steps = charged;
                                               return true;
                                           });
    ASSERT_TRUE(converted);
    EXPECT_EQ(steps, 64 * (devicen.cost() - 1));
}

TEST(ImageDecoding, JpegKeptSmallDecodesAtAReducedScale) {
    // A frame kept at least twice smaller both ways is decoded by libjpeg at
    // 1/2, 1/4 or 1/8 (the most that still leaves the kept size) and
    // averaged the rest of the way: it matches the whole frame averaged
    // down, and is charged for the bytes it decodes to.
    struct Case {
        const char* name;
        int width, height, components;
        xo::Shown shown;        // kept at twice this, or whole
        std::uint64_t decoded;  // bytes the frame decodes to
        int tolerance;          // levels from the mean of the frame's pixels
    };
    // Kept at the size decoded, a pixel is the mean of its block; averaged
    // further by fewer than two, the boxes of whole decoded pixels stray by
    // up to one of them.
    const std::vector<Case> cases = {
        {"grey at 1/8", 256, 256, 1, {16, 16}, 32 * 32, 2},
        {"RGB at 1/4", 200, 152, 3, {25, 19}, 50 * 38 * 3, 3},
        {"grey at 1/2, then averaged", 301, 97, 1, {60, 20}, 151 * 49, 12},
        {"kept whole", 64, 48, 3, {40, 40}, 64 * 48 * 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slow waves, so that areas averaged over slightly different
        // pixels differ little.
        const Bytes data = encode_jpeg(c.width, c.height, c.components, true, [](int x, int y, int k) {
            return static_cast<std::uint8_t>(128 + 100 * std::sin(x / 40.0 + k) * std::cos(y / 30.0 - k));
        });
        std::uint64_t asked = 0;
        const auto reduced = xo::decode_jpeg(data, std::nullopt, std::nullopt, std::nullopt, c.shown,
                                             [&](std::uint64_t decoded, std::uint64_t) {
                                                 asked = decoded;
                                                 return true;
                                             });
        const auto full = jpeg(data, std::nullopt);
        ASSERT_TRUE(reduced && full);
        EXPECT_EQ(asked, c.decoded);
        // Each kept pixel against the mean of the frame's pixels under it.
        const std::uint32_t w = reduced->width(), h = reduced->height();
        int worst = 0;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t x0 = x * full->width() / w, x1 = (x + 1) * full->width() / w;
                const std::uint32_t y0 = y * full->height() / h, y1 = (y + 1) * full->height() / h;
                for (int k = 0; k < 3; ++k) {
                    double sum = 0;
                    for (std::uint32_t v = y0; v < y1; ++v) {
                        for (std::uint32_t u = x0; u < x1; ++u) sum += px(*full, u, v)[static_cast<std::size_t>(k)];
                    }
                    const double mean = sum / ((x1 - x0) * (y1 - y0));
                    worst = std::max(worst, static_cast<int>(std::lround(std::abs(mean - px(*reduced, x, y)[k]))));
                }
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(ImageDecoding, ReducerTakesBitsAndPiecesAsWholeRows) {
    // Rows of one-bit samples (their ones counted a byte at a time) and
    // rows of pixels handed over in pieces average to what the same pixels
    // handed over whole do, wherever the kept columns' edges fall.
    const std::uint32_t zero = 0xFF204060, one = 0x80402010;  // premultiplied
    const std::vector<std::pair<xo::Size, xo::Size>> sizes = {
        {{1001, 3}, {7, 2}}, {{200, 5}, {13, 5}}, {{9, 1}, {2, 1}}, {{64, 4}, {64, 1}}, {{17, 2}, {17, 2}},
    };
    std::uint32_t seed = 1;
    for (const auto& [own, kept] : sizes) {
        SCOPED_TRACE(std::to_string(own.width) + " to " + std::to_string(kept.width));
        auto whole = xo::Reducer::create(own, kept);
        auto bits = xo::Reducer::create(own, kept);
        auto pieces = xo::Reducer::create(own, kept);
        ASSERT_TRUE(whole && bits && pieces);
        for (std::uint32_t y = 0; y < own.height; ++y) {
            Bytes row((own.width + 7) / 8);
            for (auto& b : row) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
            std::vector<std::uint32_t> pixels(own.width);
            for (std::uint32_t x = 0; x < own.width; ++x) pixels[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? one : zero;
            whole->add(pixels.data(), pixels.size());
            bits->add_bits(row.data(), zero, one);
            for (std::size_t x = 0, n = 1; x < pixels.size(); x += n, n = n % 5 + 1) {
                pieces->add(pixels.data() + x, std::min(n, pixels.size() - x));
            }
            for (auto* r : {&whole, &bits, &pieces}) (*r)->end_row();
        }
        const auto a = std::move(*whole).finish();
        const auto b = std::move(*bits).finish();
        const auto c = std::move(*pieces).finish();
        for (std::uint32_t y = 0; y < kept.height; ++y) {
            for (std::uint32_t x = 0; x < kept.width; ++x) {
                EXPECT_EQ(px(b, x, y), px(a, x, y)) << x << " " << y;
                EXPECT_EQ(px(c, x, y), px(a, x, y)) << x << " " << y;
            }
        }
    }
}

// ---- In pages ----------------------------------------------------------

std::string hex_image(const std::string& entries, const std::string& hex) {
    return "<< /Type /XObject /Subtype /Image " + entries + " /Filter /ASCIIHexDecode /Length " +
           std::to_string(hex.size() + 1) + " >>\nstream\n" + hex + ">\nendstream";
}

fr::canvas::Pixmap draw(const std::string& content, const std::string& resources, std::vector<std::string> extra = {}) {
    return render_spec(spec(content, "[0 0 100 100]", "", resources, std::move(extra)));
}

TEST(ImagesInPages, PlacedByTheMatrixFirstRowOnTop) {
    // 2 x 2: red green / blue white, drawn over (10, 20) to (90, 80).
    const auto page = draw("q 80 0 0 60 10 20 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                           {hex_image("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                      "FF0000 00FF00 0000FF FFFFFF")});
    expect_near(at(page, 15, 75), red, 8);
    expect_near(at(page, 85, 75), green, 8);
    expect_near(at(page, 15, 25), blue, 8);
    expect_near(at(page, 85, 25), white, 8);
    EXPECT_EQ(at(page, 5, 50), clear);
    EXPECT_EQ(at(page, 95, 50), clear);
}

TEST(ImagesInPages, ReducedImagesAverage) {
    // 1000 columns alternating black and white, drawn 93 pixels wide: each
    // pixel averages about eleven columns instead of picking one or two.
    std::string hex;
    for (int i = 0; i < 500; ++i) hex += "00FF";
    const auto page = draw("q 93 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                           {hex_image("/Width 1000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", hex)});
    for (std::uint32_t x = 2; x < 90; ++x) {
        ASSERT_NEAR(at(page, x, 50)[0], 128, 32) << x;
    }
}

TEST(ImagesInPages, EveryLargeImageOfAPageIsDrawn) {
    // Red, green and blue side by side, each a flat 16-bit CMYK image:
    // together more than the reader may decode for the whole file, each
    // within its own bound.
    constexpr std::uint32_t side = 1800;
    const auto flat = [&](std::string pixel) {
        std::string samples;
        samples.reserve(std::size_t{side} * side * pixel.size());
        for (std::uint32_t i = 0; i < side * side; ++i) samples += pixel;
        const auto data = folivant::images::flate_encode(folivant::cos::as_bytes(samples));
        return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
               " /ColorSpace /DeviceCMYK /BitsPerComponent 16 /Filter /FlateDecode /Length " +
               std::to_string(data.size()) + " >>\nstream\n" + std::string(folivant::cos::as_text(data)) +
               "\nendstream";
    };
    const std::string ink(2, '\xFF');
    const std::string none(2, '\0');
    const std::vector<std::string> images = {flat(none + ink + ink + none), flat(ink + none + ink + none),
                                             flat(ink + ink + none + none)};
    std::size_t stored = 0;
    for (const auto& image : images) stored += image.size();
    ASSERT_GT(3u * side * side * 8, folivant::parser::reader::DecodeBudget::for_input(stored + 4096));
    const auto page = draw("q 33 0 0 100 0 0 cm /R Do Q q 34 0 0 100 33 0 cm /G Do Q q 33 0 0 100 67 0 cm /B Do Q",
                           "<< /XObject << /R 5 0 R /G 6 0 R /B 7 0 R >> >>", images);
    expect_near(at(page, 15, 50), red, 8);
    expect_near(at(page, 50, 50), green, 8);
    expect_near(at(page, 85, 50), blue, 8);
}

TEST(ImagesInPages, StencilMaskAlphaAndSizeLimits) {
    const std::string resources = "<< /XObject << /M 5 0 R /Big 6 0 R /Zero 7 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>";
    const std::vector<std::string> objects = {
        hex_image("/Width 2 /Height 1 /ImageMask true", "40"),  // left painted, right not
        hex_image("/Width 8001 /Height 8000 /ColorSpace /DeviceGray /BitsPerComponent 1", "00"),
        hex_image("/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00"),
    };
    const auto page = draw("0 0 1 rg q 100 0 0 100 0 0 cm /M Do /Big Do /Zero Do Q", resources, objects);
    expect_near(at(page, 20, 50), blue, 8);
    EXPECT_EQ(at(page, 80, 50), clear);
    const auto faint = draw("/H gs 0 0 1 rg q 100 0 0 100 0 0 cm /M Do Q", resources, objects);
    expect_near(at(faint, 20, 50), {0, 0, 128, 128}, 8);  // premultiplied
}

TEST(ImagesInPages, SoftMasksOfAnotherSize) {
    // A white 4 x 4 image under a 2 x 2 mask: opaque top left, clear top
    // right, half bottom left, clear bottom right.
    const auto page = draw("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                           {hex_image("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
                                      std::string(32, 'F')),
                            hex_image("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "FF00 8000")});
    EXPECT_EQ(at(page, 20, 80), white);
    EXPECT_EQ(at(page, 80, 80)[3], 0);
    expect_near(at(page, 20, 20), {128, 128, 128, 128}, 3);  // premultiplied
    EXPECT_EQ(at(page, 80, 20)[3], 0);

    // A mask far larger than the image shows is averaged down as it is
    // read: opaque on the left half, clear on the right.
    std::string plane(std::size_t{3000} * 3000, '\0');
    for (std::size_t y = 0; y < 3000; ++y) std::fill_n(plane.begin() + static_cast<std::ptrdiff_t>(y * 3000), 1500, '\xFF');
    const Bytes packed = folivant::images::flate_encode(folivant::cos::as_bytes(plane));
    const auto large = draw("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                            {hex_image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
                                       "FFFF"),
                             "<< /Type /XObject /Subtype /Image /Width 3000 /Height 3000 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                                 std::to_string(packed.size()) + " >>\nstream\n" +
                                 std::string(packed.begin(), packed.end()) + "\nendstream"});
    EXPECT_EQ(at(large, 20, 50), white);
    EXPECT_EQ(at(large, 80, 50)[3], 0);
}

TEST(ImagesInPages, JpegXObjectsWithJpegSoftMask) {
    const auto raw = [](const std::string& entries, const Bytes& data) {
        return "<< /Type /XObject /Subtype /Image " + entries + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + std::string(data.begin(), data.end()) + "\nendstream";
    };
    // The dictionary's size is not the frame's: the frame wins. The mask is
    // a grey JPEG: white keeps the left image, black clears the right one.
    const auto page = draw("q 50 0 0 100 0 0 cm /L Do Q q 50 0 0 100 50 0 cm /R Do Q",
                           "<< /XObject << /L 5 0 R /R 6 0 R >> >>",
                           {raw("/Width 200 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "
                                "/SMask 7 0 R",
                                make_jpeg(8, 8, 3, {255, 0, 0})),
                            raw("/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "
                                "/SMask 8 0 R",
                                make_jpeg(8, 8, 3, {255, 0, 0})),
                            raw("/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                                make_jpeg(8, 8, 1, {255})),
                            raw("/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                                make_jpeg(8, 8, 1, {0}))});
    expect_near(at(page, 25, 50), red, 6);
    EXPECT_LT(at(page, 75, 50)[3], 6);
}

TEST(ImagesInPages, JpegColoursAsPopplerAndMuPdfDrawThem) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("mutool");
    // Each JPEG a flat colour, or red under a soft mask of 50, drawn in a
    // cell of its own. A CMYK JPEG's samples are its inks whether or not
    // an Adobe segment is there; Decode maps each component, grey, RGB and
    // CMYK alike (img2pdf's CMYK JPEGs store inverted inks with Decode
    // [1 0 1 0 1 0 1 0]). Frames of 128 pixels are decoded at a reduced
    // scale.
    const std::string inverted = "[1 0 1 0 1 0 1 0]";
    struct Case {
        const char* name;
        int side, components;
        std::vector<std::uint8_t> stored;
        bool adobe;
        std::string decode;  // the image's, or its soft mask's
        const char* mask;    // "": none
    };
    const std::vector<Case> cases = {
        {"grey", 8, 1, {230}, false, "", ""},
        {"grey inverted", 8, 1, {230}, false, "[1 0]", ""},
        {"grey halved, reduced", 128, 1, {230}, false, "[0 0.5]", ""},
        {"RGB", 8, 3, {230, 40, 90}, false, "", ""},
        {"RGB inverted", 8, 3, {230, 40, 90}, false, "[1 0 1 0 1 0]", ""},
        {"RGB green inverted, reduced", 128, 3, {230, 40, 90}, false, "[0 1 1 0 0 1]", ""},
        {"CMYK red", 8, 4, {0, 255, 255, 0}, false, "", ""},
        {"CMYK red inverted", 8, 4, {255, 0, 0, 255}, false, inverted, ""},
        {"CMYK red, Adobe", 8, 4, {0, 255, 255, 0}, true, "", ""},
        {"CMYK red inverted, Adobe", 8, 4, {255, 0, 0, 255}, true, inverted, ""},
        {"CMYK yellow inverted, Adobe, reduced", 128, 4, {255, 255, 0, 255}, true, inverted, ""},
        {"JPEG soft mask inverted", 8, 3, {255, 0, 0}, false, "[1 0]", "jpeg"},
        {"Flate soft mask inverted", 8, 3, {255, 0, 0}, false, "[1 0]", "flate"},
    };
    const auto stream = [](const std::string& entries, const Bytes& data) {
        return "<< /Type /XObject /Subtype /Image " + entries + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + std::string(data.begin(), data.end()) + "\nendstream";
    };
    const char* spaces[] = {"", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK"};
    std::string content, names;
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string object = std::to_string(5 + objects.size());
        std::string entries = "/Width " + std::to_string(c.side) + " /Height " + std::to_string(c.side) +
                              " /ColorSpace " + spaces[c.components] + " /BitsPerComponent 8 /Filter /DCTDecode";
        const std::string decode = c.decode.empty() ? "" : " /Decode " + c.decode;
        if (*c.mask == '\0') entries += decode;
        if (*c.mask != '\0') entries += " /SMask " + std::to_string(6 + objects.size()) + " 0 R";
        objects.push_back(stream(entries, make_jpeg(c.side, c.side, c.components, c.stored, c.adobe)));
        const std::string mask_entries = "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8" + decode;
        if (std::string_view(c.mask) == "jpeg") {
            objects.push_back(stream(mask_entries + " /Filter /DCTDecode", make_jpeg(8, 8, 1, {50})));
        } else if (std::string_view(c.mask) == "flate") {
            objects.push_back(stream(mask_entries + " /Filter /FlateDecode",
                                     folivant::images::flate_encode(Bytes(64, 50))));
        }
        content += "q 20 0 0 20 " + std::to_string(20 * i) + " 0 cm /I" + std::to_string(i) + " Do Q ";
        names += "/I" + std::to_string(i) + " " + object + " 0 R ";
    }
    const auto drawn = render_with_peers(spec(content, "[0 0 " + std::to_string(20 * cases.size()) + " 20]", "",
                                              "<< /XObject << " + names + ">> >>", objects));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        expect_like_peers(drawn, 20 * static_cast<int>(i) + 10, 10, cases[i].components == 4 ? 40 : 6);
    }
}

TEST(ImagesInPages, InlineImages) {
    // Raw RGB data holding the bytes E I without white space before them.
    const std::string raw = std::string("\xFF\x00\x00", 3) + "EI\x01" + std::string("\x00\x00\xFF", 3);
    const auto page = draw("q 100 0 0 100 0 0 cm BI /W 3 /H 1 /CS /RGB /BPC 8 ID " + raw + " EI Q "
                           "q 1 0 0 rg 0 0 10 10 re f Q",
                           "<< >>");
    expect_near(at(page, 10, 50), red, 8);
    expect_near(at(page, 90, 50), blue, 8);
    expect_near(at(page, 5, 5), red, 8);  // interpretation went on after EI

    // Flate data decode, and so do data of every other filter image
    // XObjects take; CCITT fax data are not drawn, inline or not.
    const Bytes packed = folivant::images::flate_encode(bytes({0x00, 0xFF}));
    const std::string flate = "q 100 0 0 100 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID " +
                              std::string(packed.begin(), packed.end()) + " EI Q";
    const auto flated = draw(flate, "<< >>");
    EXPECT_EQ(at(flated, 20, 50), black);
    EXPECT_EQ(at(flated, 80, 50), white);
    const auto hexed = draw("q 100 0 0 100 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00FF> EI Q", "<< >>");
    EXPECT_EQ(at(hexed, 20, 50), black);
    EXPECT_EQ(at(hexed, 80, 50), white);
    // Nor are their bytes, still compressed, taken for a mask's.
    const auto fax = draw("q 100 0 0 100 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /CCF ID AB EI Q "
                          "q 100 0 0 100 0 0 cm BI /W 8 /H 2 /IM true /F /CCF ID AB EI Q",
                          "<< >>");
    EXPECT_EQ(at(fax, 20, 50), clear);
    EXPECT_EQ(at(fax, 80, 50), clear);
    // An inline stencil mask in the fill colour, and a missing EI.
    const auto mask = draw("0 1 0 rg q 100 0 0 100 0 0 cm BI /W 2 /H 1 /IM true ID \x40", "<< >>");
    expect_near(at(mask, 20, 50), green, 8);
    EXPECT_EQ(at(mask, 80, 50), clear);
}

// Rows of `width` bytes differenced as the TIFF predictor stores them.
Bytes tiff_rows(const Bytes& data, std::size_t width, std::size_t colors) {
    Bytes out = data;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % width >= colors) out[i] = static_cast<std::uint8_t>(data[i] - data[i - colors]);
    }
    return out;
}

TEST(ImagesInPages, FlateDataDecodeAsTheRowsAreRead) {
    // 4 x 5 RGB pixels, each of its own colour; the PNG rows take each
    // filter type once.
    Bytes samples;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (const int v : {40 * x + 20, 45 * y + 30, 37 * x + 29 * y + 5}) {
                samples.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    const std::size_t row = 12;
    const Bytes within_last(samples.begin(), samples.begin() + 4 * row + 6);
    const Bytes before_last(samples.begin(), samples.begin() + 4 * row - 4);
    struct Case {
        const char* name;
        std::string parms;
        Bytes data;
        std::size_t held;  // bytes of samples the data hold (0: the image is left out)
    };
    const std::vector<Case> cases = {
        {"zlib", "", deflate(samples), samples.size()},
        {"bare deflate", "", deflate(samples, true), samples.size()},
        {"PNG predictor", "/DecodeParms << /Predictor 15 /Colors 3 /Columns 4 >>", deflate(png_rows(samples, row, 3)),
         samples.size()},
        {"PNG rows of another width", "/DecodeParms [<< /Predictor 12 /Colors 3 /Columns 3 >>]",
         deflate(png_rows(samples, 9, 3)), samples.size()},
        {"TIFF predictor", "/DecodeParms << /Predictor 2 /Colors 3 /Columns 4 >>", deflate(tiff_rows(samples, row, 3)),
         samples.size()},
        // Data ending within the last row: its rest is black.
        {"short in the last row", "", deflate(within_last), within_last.size()},
        {"short of the last row", "", deflate(before_last), 0},
        {"corrupt", "", bytes({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = "<< /Type /XObject /Subtype /Image /Width 4 /Height 5 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /FlateDecode " +
                                  c.parms + " /Length " + std::to_string(c.data.size()) + " >>\nstream\n" +
                                  std::string(c.data.begin(), c.data.end()) + "\nendstream";
        const auto page = draw("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", {image});
        if (c.held == 0) {
            EXPECT_EQ(at(page, 50, 50), clear);
            continue;
        }
        for (std::uint32_t y = 0; y < 5; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                const std::size_t at_byte = (y * 4 + x) * 3;
                const std::uint8_t* s = samples.data() + at_byte;
                const Rgba want = at_byte + 3 <= c.held ? Rgba{s[0], s[1], s[2], 255} : black;
                expect_near(at(page, 12 + 25 * x, 90 - 20 * y), want, 8);
            }
        }
    }
}

TEST(ImagesInPages, NestedFormsWithMatrixAndBBox) {
    // Form 5 draws a 10 x 10 square at its origin, clipped to its BBox
    // [0 0 5 10], and then form 6 scaled by 2 and moved: its own resources.
    const std::string inner = "0 0 1 rg 0 0 10 10 re f";
    const std::string outer = "1 0 0 rg 0 0 10 10 re f /In Do";
    const auto page = draw(
        "/Out Do", "<< /XObject << /Out 5 0 R >> >>",
        {"<< /Type /XObject /Subtype /Form /BBox [0 0 5 10] /Matrix [2 0 0 2 10 10] /Resources << /XObject << /In 6 0 R >> >> /Length " +
             std::to_string(outer.size()) + " >>\nstream\n" + outer + "\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 0 5] /Length " +
             std::to_string(inner.size()) + " >>\nstream\n" + inner + "\nendstream"});
    // Outer: red over (10, 10)-(20, 30) (BBox halves its width); inner:
    // blue from y = 20 on, inside the outer clip.
    expect_near(at(page, 15, 15), red, 8);
    expect_near(at(page, 15, 25), blue, 8);
    EXPECT_EQ(at(page, 25, 15), clear);
    EXPECT_EQ(at(page, 15, 45), clear);
    // A form met inside itself is not run again, as viewers skip it: one
    // square, moved once.
    const std::string self = "1 0 0 1 1 0 cm 0 0 1 1 re f /Me Do";
    const auto recursive = draw("/Me Do", "<< /XObject << /Me 5 0 R >> >>",
                                {"<< /Subtype /Form /Length " + std::to_string(self.size()) + " >>\nstream\n" + self +
                                 "\nendstream"});
    EXPECT_EQ(at(recursive, 1, 0)[3], 255);
    EXPECT_EQ(at(recursive, 2, 0), clear);
}

}  // namespace
