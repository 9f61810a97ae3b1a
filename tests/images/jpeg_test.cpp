/*
 * Tests from_jpeg, which reads a JPEG's header to describe the image and keeps the file's bytes as
 * DCT-encoded data. The helpers build byte streams by hand: jpeg() puts the SOI marker in front of
 * the given segments, sof() builds a frame header, and error_of turns a result into its message or
 * the word "decoded". HeaderErrors checks the message for each malformed start. FrameHeaderRead
 * checks the fields read from valid headers. RealFileFromPil decodes a file written by PIL and
 * checks that the input buffer is taken over rather than copied.
 */
#include <gtest/gtest.h>

#include "images/jpeg.hpp"
#include "support/tools.hpp"

using namespace folivant;
using images::ColorSpace;
using images::jpeg::from_jpeg;

namespace {

// SOI, then the given segments.
cos::Bytes jpeg(std::initializer_list<cos::Bytes> segments) {
    // The count starts at 2 for the SOI marker, so the reserve covers the whole result and the
    // appends never reallocate.
    std::size_t size = 2;
    for (const auto& s : segments) size += s.size();
    cos::Bytes out;
    out.reserve(size);
    out.push_back(0xFF);
    out.push_back(0xD8);
    for (const auto& s : segments) cos::append(out, s);
    return out;
}

// A frame header: precision, height, width and one byte per component.
cos::Bytes sof(std::uint8_t code, std::uint8_t precision, std::uint16_t h, std::uint16_t w,
               std::uint8_t components) {
    // The length field counts its own two bytes plus precision (1), height (2), width (2) and the
    // component count (1), which makes 8, then 3 bytes per component; with 3 components it is 17.
    const std::uint16_t length = static_cast<std::uint16_t>(8 + 3 * components);
    cos::Bytes s = {0xFF, code, std::uint8_t(length >> 8), std::uint8_t(length), precision,
                    std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w),
                    components};
    for (int i = 0; i < components; ++i) {
        // Each component gets an id counted from 1, sampling factors 0x11 and table 0, three bytes
        // as the length above assumes.
        s.push_back(std::uint8_t(i + 1));
        s.push_back(0x11);
        s.push_back(0);
    }
    return s;
}

// Its length of 7 covers the two length bytes and the five bytes "JFIF\0".
const cos::Bytes APP0 = {0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0};
// A table segment with a two-byte zero body, which the parser must skip without treating it as a
// frame.
const cos::Bytes DHT = {0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00};
const cos::Bytes EOI = {0xFF, 0xD9};

std::string error_of(cos::Bytes data) {
    auto image = from_jpeg(std::move(data));
    // "decoded" stands for success, so a table entry that unexpectedly decodes fails with a
    // readable value.
    return image ? std::string("decoded") : image.error().message();
}

}  // namespace

TEST(Jpeg, HeaderErrors) {
    // In "segment past end" the length of 9 runs past the three bytes that follow. In "length
    // bytes cut" the data ends inside the length field, and that is reported as a missing frame
    // rather than as a bad length.
    const struct {
        const char* label;
        cos::Bytes data;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a JPEG (no SOI marker)"},
        {"one byte", {0xFF}, "not a JPEG (no SOI marker)"},
        {"starts with EOI", {0xFF, 0xD9, 0xFF, 0xC0}, "not a JPEG (no SOI marker)"},
        {"SOI only", {0xFF, 0xD8}, "no SOF marker found"},
        {"SOI and one byte", {0xFF, 0xD8, 0xFF}, "no SOF marker found"},
        {"no marker prefix", jpeg({{0x00, 0xE0, 0x00, 0x02}}), "expected marker prefix 0xFF"},
        {"segment length 1", jpeg({{0xFF, 0xE0, 0x00, 0x01, 0x00}}), "bad segment length"},
        {"segment past end", jpeg({{0xFF, 0xE0, 0x00, 0x09, 0x00}}), "bad segment length"},
        {"length bytes cut", jpeg({{0xFF, 0xE0, 0x00}}), "no SOF marker found"},
        {"SOF length 7", jpeg({{0xFF, 0xC0, 0x00, 0x07, 8, 0, 1, 0, 1, 0}}), "truncated SOF"},
        {"only fill bytes", jpeg({{0xFF, 0xFF, 0xFF}}), "no SOF marker found"},
        {"no frame before EOI", jpeg({APP0, DHT, EOI}), "no SOF marker found"},
        {"two components", jpeg({sof(0xC0, 8, 4, 4, 2)}), "unsupported JPEG components: 2"},
        {"zero components", jpeg({{0xFF, 0xC0, 0x00, 0x08, 8, 0, 1, 0, 1, 0}}),
         "unsupported JPEG components: 0"},
    };
    // Every message carries the "image format error: " prefix, so the table stores only the part
    // after it.
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.data), std::string("image format error: ") + c.message) << c.label;
    }
}

TEST(Jpeg, FrameHeaderRead) {
    const struct {
        const char* label;
        cos::Bytes data;
        ColorSpace space;
        std::uint32_t width, height;
        std::uint8_t bits;
        bool adobe_decode;
    } cases[] = {
        {"baseline gray", jpeg({APP0, sof(0xC0, 8, 300, 200, 1), EOI}), ColorSpace::gray(), 200, 300, 8, false},
        {"progressive RGB after DHT", jpeg({DHT, sof(0xC2, 8, 2, 65535, 3)}), ColorSpace::rgb(), 65535, 2, 8, false},
        {"12-bit", jpeg({sof(0xC1, 12, 16, 16, 3)}), ColorSpace::rgb(), 16, 16, 12, false},
        {"fill bytes and RST", jpeg({{0xFF, 0xFF, 0xFF, 0xD0}, {0xFF, 0x01}, sof(0xC0, 8, 1, 1, 1)}),
         ColorSpace::gray(), 1, 1, 8, false},
        {"CMYK without Adobe", jpeg({sof(0xC0, 8, 5, 6, 4)}), ColorSpace::cmyk(), 6, 5, 8, false},
        {"CMYK with APP14 Adobe",
         jpeg({{0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2},
               sof(0xC0, 8, 5, 6, 4)}),
         ColorSpace::cmyk(), 6, 5, 8, true},
        {"CMYK with Adobe after the frame", jpeg({sof(0xC0, 8, 5, 6, 4), cos::to_bytes("..Adobe..")}),
         ColorSpace::cmyk(), 6, 5, 8, true},
        {"RGB with Adobe keeps no decode",
         jpeg({{0xFF, 0xE1, 0x00, 0x07, 'A', 'd', 'o', 'b', 'e'}, sof(0xC0, 8, 5, 6, 3)}), ColorSpace::rgb(), 6, 5, 8,
         false},
    };
    // The cases cover frame codes 0xC0, 0xC1 and 0xC2, fill bytes 0xFF, and a bare RST marker with
    // no length, all of which must be skipped to reach the frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto image = from_jpeg(c.data);
        ASSERT_TRUE(image.has_value()) << image.error().message();
        EXPECT_EQ(image->color_space, c.space);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->bits, c.bits);
        EXPECT_EQ(image->filter, images::Filter::DctDecode);
        EXPECT_FALSE(image->alpha.has_value());
        // The image data is the whole input, markers included, not just the compressed scan.
        EXPECT_EQ(image->data, c.data);
        // The inverted decode array is expected only for four components with "Adobe" in the file,
        // even when the text comes after the frame and outside any segment; three components never
        // get one.
        if (c.adobe_decode) {
            EXPECT_EQ(image->decode, (std::vector<float>{1, 0, 1, 0, 1, 0, 1, 0}));
        } else {
            EXPECT_FALSE(image->decode.has_value());
        }
    }
}

TEST(Jpeg, RealFileFromPil) {
    fvtest::TempDir dir;
    const auto path = dir.file("photo.jpg");
    // PIL writes a progressive file of a single colour, so the test covers a real encoder's marker
    // layout.
    const auto r = fvtest::run_python(
        "from PIL import Image\n"
        "import sys\n"
        "Image.new('RGB', (37, 21), (200, 30, 60)).save(sys.argv[1], quality=90, progressive=True)\n",
        {path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const cos::Bytes data = fvtest::read_file(path);
    const std::uint8_t* before = nullptr;
    cos::Bytes moved = data;
    before = moved.data();
    auto image = from_jpeg(std::move(moved));
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(image->width, 37u);
    EXPECT_EQ(image->height, 21u);
    EXPECT_EQ(image->color_space, ColorSpace::rgb());
    EXPECT_EQ(image->data, data);
    EXPECT_EQ(image->data.data(), before);  // taken over, not copied
}
