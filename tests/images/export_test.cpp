/*
 * Encodes raw samples as PNG with encode_png across gray, RGB, CMYK and indexed colour, several
 * bit depths and optional soft masks, then checks each result in two independent ways.
 * chunk_layout reads the chunk order and the IHDR depth, colour type and interlace straight from
 * the bytes, while a Python script using PIL decodes the files and prints mode, size, transparency
 * flag and every sample. The table test writes all its files first and runs PIL once over them,
 * then compares PIL's output line by line with the expected text. A second table pins the error
 * text for unsupported input and requires the encoder to write nothing to standard error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "images/export.hpp"
#include "support/png_fixture.hpp"
#include "support/tools.hpp"

using namespace folivant;
using images::SoftMask;
using images::export_::encode_png;
using images::export_::PngColor;

namespace {

// PIL's view of each file: mode, size, whether it found transparency, every
// sample value, and for palette images the first palette entries.
const char* PIL_DUMP = R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    vals = []
    for px in im.getdata():
        vals.extend(px if isinstance(px, tuple) else (px,))
    line = '%s %dx%d trns=%s :%s' % (im.mode, im.size[0], im.size[1],
                                     'transparency' in im.info, ' '.join(map(str, vals)))
    if im.mode == 'P':
        line += ' pal:' + ' '.join(map(str, im.getpalette()[:9]))
    print(line)
)";

// Consecutive IDAT chunks are folded into one name so the layout does not depend on how the
// encoder splits the data; IHDR bytes 8, 9 and 12 are bit depth, colour type and interlace method
// in the PNG layout.
std::string chunk_layout(const cos::Bytes& png) {
    std::string types;
    for (const auto& c : fvtest::png_chunks(png)) {
        if (c.type == "IDAT" && types.ends_with("IDAT ")) continue;
        types += c.type + " ";
        if (c.type == "IHDR") {
            types += "(depth " + std::to_string(c.data[8]) + " type " + std::to_string(c.data[9]) +
                     " interlace " + std::to_string(c.data[12]) + ") ";
        }
    }
    return types;
}

// Takes width, height and depth before the data, while SoftMask's aggregate order puts the data
// first.
SoftMask mask(std::uint32_t w, std::uint32_t h, std::uint8_t bits, cos::Bytes data) {
    return SoftMask{std::move(data), w, h, bits};
}

// A wrongly successful encode becomes the text "encoded", so it shows as a mismatch instead of
// reaching error().
std::string error_of(const images::ImageResult<cos::Bytes>& r) {
    return r ? std::string("encoded") : r.error().message();
}

}  // namespace

TEST(EncodePng, DecodedByPilWithEqualSamples) {
    // Rows are packed and byte-padded: 1-bit gray 10 wide takes 2 bytes per row, so 0xB0 0x40
    // gives 255 0 255 255 0 0 0 0 0 255. 4-bit values scale by 17 (0x1F becomes 17 and 255). CMYK
    // maps R as (255-C)(255-K)/255, so 0 128 64 32 gives 223 111 167 and the lone trailing 77 is
    // dropped.
    const struct {
        const char* label;
        std::uint32_t w, h;
        std::uint8_t bits;
        PngColor color;
        cos::Bytes samples;
        // The cases show a mask becoming alpha only when it is 8-bit and the image's size; a
        // 16-bit image, an indexed image or a mismatched mask yields no alpha.
        std::optional<SoftMask> mask;
        const char* chunks;
        const char* pil;
    } cases[] = {
        {"8-bit gray", 3, 2, 8, {PngColor::Gray{}}, {0, 50, 100, 150, 200, 250}, {},
         "IHDR (depth 8 type 0 interlace 0) IDAT IEND ", "L 3x2 trns=False :0 50 100 150 200 250"},
        {"1-bit gray keeps packed rows", 10, 2, 1, {PngColor::Gray{}}, {0xB0, 0x40, 0x55, 0xC0}, {},
         "IHDR (depth 1 type 0 interlace 0) IDAT IEND ",
         "1 10x2 trns=False :255 0 255 255 0 0 0 0 0 255 0 255 0 255 0 255 0 255 255 255"},
        {"4-bit gray", 3, 1, 4, {PngColor::Gray{}}, {0x1F, 0xA0}, {},
         "IHDR (depth 4 type 0 interlace 0) IDAT IEND ", "L 3x1 trns=False :17 255 170"},
        {"16-bit gray drops any mask", 2, 1, 16, {PngColor::Gray{}}, {0x12, 0x34, 0xFF, 0xFE},
         mask(2, 1, 8, {9, 9}), "IHDR (depth 16 type 0 interlace 0) IDAT IEND ",
         "I 2x1 trns=False :4660 65534"},
        {"8-bit gray with mask", 2, 1, 8, {PngColor::Gray{}}, {10, 20}, mask(2, 1, 8, {30, 40}),
         "IHDR (depth 8 type 4 interlace 0) IDAT IEND ", "LA 2x1 trns=False :10 30 20 40"},
        {"RGB with 8-bit mask", 2, 1, 8, {PngColor::Rgb{}}, {1, 2, 3, 4, 5, 6}, mask(2, 1, 8, {0, 255}),
         "IHDR (depth 8 type 6 interlace 0) IDAT IEND ", "RGBA 2x1 trns=False :1 2 3 0 4 5 6 255"},
        {"RGB with 16-bit mask", 2, 1, 8, {PngColor::Rgb{}}, {1, 2, 3, 4, 5, 6},
         mask(2, 1, 16, {0, 0, 255, 255}), "IHDR (depth 8 type 2 interlace 0) IDAT IEND ",
         "RGB 2x1 trns=False :1 2 3 4 5 6"},
        {"RGB with mask of another size", 2, 1, 8, {PngColor::Rgb{}}, {1, 2, 3, 4, 5, 6},
         mask(1, 2, 8, {0, 255}), "IHDR (depth 8 type 2 interlace 0) IDAT IEND ",
         "RGB 2x1 trns=False :1 2 3 4 5 6"},
        {"16-bit RGB", 1, 1, 16, {PngColor::Rgb{}}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {},
         "IHDR (depth 16 type 2 interlace 0) IDAT IEND ", "RGB 1x1 trns=False :18 86 154"},
        {"CMYK to RGB, trailing partial group dropped", 4, 1, 8, {PngColor::Cmyk{}},
         {0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 128, 64, 32, 77}, {},
         "IHDR (depth 8 type 2 interlace 0) IDAT IEND ",
         "RGB 4x1 trns=False :255 255 255 0 0 0 0 255 255 223 111 167"},
        {"CMYK with mask", 1, 1, 8, {PngColor::Cmyk{}}, {0, 0, 0, 0}, mask(1, 1, 8, {7}),
         "IHDR (depth 8 type 6 interlace 0) IDAT IEND ", "RGBA 1x1 trns=False :255 255 255 7"},
        {"indexed ignores the mask", 3, 1, 8, {PngColor::Indexed{{255, 0, 0, 0, 255, 0, 0, 0, 255}}},
         {0, 1, 2}, mask(3, 1, 8, {0, 0, 0}), "IHDR (depth 8 type 3 interlace 0) PLTE IDAT IEND ",
         "P 3x1 trns=False :0 1 2 pal:255 0 0 0 255 0 0 0 255"},
        {"4-bit indexed", 3, 1, 4, {PngColor::Indexed{{9, 8, 7, 6, 5, 4, 3, 2, 1}}}, {0x12, 0x00}, {},
         "IHDR (depth 4 type 3 interlace 0) PLTE IDAT IEND ",
         "P 3x1 trns=False :1 2 0 pal:9 8 7 6 5 4 3 2 1"},
    };
    fvtest::TempDir dir;
    std::vector<std::string> paths;
    std::string expected;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto png = encode_png(c.w, c.h, c.bits, c.color, c.samples, c.mask);
        ASSERT_TRUE(png.has_value()) << png.error().message();
        EXPECT_EQ(chunk_layout(*png), c.chunks);
        // All files are written first so PIL starts once for every case.
        paths.push_back(dir.file("case" + std::to_string(index++) + ".png").string());
        fvtest::write_file(paths.back(), *png);
        expected += std::string(c.pil) + "\n";
    }
    const auto r = fvtest::run_python(PIL_DUMP, paths);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // Line by line, so a mismatch names its case.
    std::istringstream got(r.out), want(expected);
    std::string g, w;
    // The loop runs over cases, not output lines, so a missing output line reads as empty and is
    // reported under its case.
    for (const auto& c : cases) {
        std::getline(got, g);
        std::getline(want, w);
        EXPECT_EQ(g, w) << c.label;
    }
}

TEST(EncodePng, Failures) {
    // Every case is one row high. "samples too short" gives RGB 2 wide 5 bytes where 6 are needed;
    // "samples too long" gives 8-bit gray 2 wide 3 bytes where 2 are needed.
    const struct {
        const char* label;
        std::uint8_t bits;
        PngColor color;
        std::uint32_t w;
        cos::Bytes samples;
        const char* message;  // null: the encoder's own message
    } cases[] = {
        {"CMYK 16-bit", 16, {PngColor::Cmyk{}}, 1, cos::Bytes(8), "only 8-bit CMYK images can be exported"},
        {"CMYK 3-bit", 3, {PngColor::Cmyk{}}, 1, cos::Bytes(4), "only 8-bit CMYK images can be exported"},
        {"gray 3-bit", 3, {PngColor::Gray{}}, 8, cos::Bytes(3), "unsupported bit depth 3"},
        {"RGB 3-bit", 3, {PngColor::Rgb{}}, 8, cos::Bytes(9), "unsupported bit depth 3"},
        {"indexed 3-bit", 3, {PngColor::Indexed{{0, 0, 0}}}, 8, cos::Bytes(3), "unsupported bit depth 3"},
        {"gray 0-bit", 0, {PngColor::Gray{}}, 8, cos::Bytes(3), "unsupported bit depth 0"},
        {"RGB 4-bit", 4, {PngColor::Rgb{}}, 2, cos::Bytes(3), nullptr},
        {"indexed 16-bit", 16, {PngColor::Indexed{{0, 0, 0}}}, 1, cos::Bytes(2), nullptr},
        {"indexed without palette", 8, {PngColor::Indexed{{}}}, 1, cos::Bytes(1), nullptr},
        {"palette too long for 1 bit", 1, {PngColor::Indexed{cos::Bytes(9)}}, 8, cos::Bytes(1), nullptr},
        {"samples too short", 8, {PngColor::Rgb{}}, 2, cos::Bytes(5), nullptr},
        {"samples too long", 8, {PngColor::Gray{}}, 2, cos::Bytes(3), nullptr},
        {"zero width", 8, {PngColor::Gray{}}, 0, {}, nullptr},
    };
    // Captured so the test can require that a failing encode writes nothing to standard error.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        const std::string got = error_of(encode_png(c.w, 1, c.bits, c.color, c.samples, std::nullopt));
        if (c.message != nullptr) {
            EXPECT_EQ(got, std::string("image format error: ") + c.message) << c.label;
        } else {
            // rfind with position 0 is a prefix test.
            EXPECT_EQ(got.rfind("image format error: ", 0), 0u) << c.label << ": " << got;
            EXPECT_GT(got.size(), std::string("image format error: ").size()) << c.label;
            // These cases must fail for some reason other than the bit depth check.
            EXPECT_EQ(got.find("unsupported bit depth"), std::string::npos) << c.label;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(EncodePng, TwoBitGrayRows) {
    // 2-bit gray over two rows, each padded to a byte boundary.
    const cos::Bytes rows = {0x1B, 0xE4, 0xC0, 0x00, 0x55, 0xAA};
    // Ten 2-bit pixels take 20 bits, padded to 3 bytes per row; values scale by 85, so 0x1B gives
    // 0 85 170 255, and 0xC0 gives 255 0 followed by padding.
    auto png = encode_png(10, 2, 2, {PngColor::Gray{}}, rows, std::nullopt);
    ASSERT_TRUE(png.has_value());
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("a.png"), *png);
    const auto r = fvtest::run_python(PIL_DUMP, {dir.file("a.png").string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "L 10x2 trns=False :0 85 170 255 255 170 85 0 255 0 0 0 0 0 85 85 85 85 170 170\n");
}
