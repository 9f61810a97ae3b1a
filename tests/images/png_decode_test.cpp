/*
 * Tests from_png, which decodes a PNG and re-encodes its samples as Flate data, splitting any
 * alpha channel or 8-bit palette transparency into a separate soft-mask image. It also tests
 * split_alpha and flate_encode. Inputs come from fvtest::make_png with a PngSpec, and some are
 * edited chunk by chunk through png_chunks and png_from_chunks. The inflate helper records a
 * failure on bad data and returns an empty buffer, so a later comparison fails instead of the test
 * crashing.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "images/flate.hpp"
#include "images/png_decode.hpp"
#include "support/inflate.hpp"
#include "support/png_fixture.hpp"
#include "support/tools.hpp"

using namespace folivant;
using images::ColorSpace;
using images::Image;
using images::png_decode::from_png;

namespace {

cos::Bytes inflate(const cos::Bytes& data) {
    auto out = fvtest::inflate(data);
    EXPECT_TRUE(out.has_value());
    return out.value_or(cos::Bytes{});
}

// Deterministic filler bytes. The i >> 3 term keeps the sequence from repeating every 256 bytes;
// for example seed 1 gives 11 at i = 0 and (296 + 11 + 1) & 0xFF = 52 at i = 8.
cos::Bytes pattern(std::size_t n, unsigned seed) {
    cos::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
    return b;
}

// When decoding fails, the failure is recorded and a default Image is returned, so the field
// checks that follow fail instead of reading an empty optional.
Image decode_ok(const fvtest::PngSpec& spec) {
    const cos::Bytes png = fvtest::make_png(spec);
    EXPECT_FALSE(png.empty());
    auto image = from_png(png);
    EXPECT_TRUE(image.has_value()) << (image ? "" : image.error().message());
    return image.value_or(Image{});
}

std::string error_of(const cos::Bytes& png) {
    auto image = from_png(png);
    return image ? std::string("decoded") : image.error().message();
}

}  // namespace

// rowbytes is width × depth × channels rounded up to whole bytes: 10 one-bit samples take 2 bytes,
// and 3 sixteen-bit RGB pixels take 3 × 2 × 3 = 18.
TEST(PngDecode, SamplesKeptAsStored) {
    const struct {
        const char* label;
        std::uint32_t width, height;
        int depth, color_type;
        bool interlaced;
        std::size_t rowbytes;
        ColorSpace space;
    } cases[] = {
        {"1-bit gray", 10, 3, 1, 0, false, 2, ColorSpace::gray()},
        {"2-bit gray interlaced", 7, 5, 2, 0, true, 2, ColorSpace::gray()},
        {"16-bit gray", 3, 2, 16, 0, false, 6, ColorSpace::gray()},
        {"8-bit RGB", 4, 4, 8, 2, false, 12, ColorSpace::rgb()},
        {"16-bit RGB", 3, 2, 16, 2, false, 18, ColorSpace::rgb()},
        {"16-bit RGB interlaced", 9, 9, 16, 2, true, 54, ColorSpace::rgb()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        cos::Bytes rows = pattern(c.rowbytes * c.height, c.width);
        // PNG leaves the bits after the last sample of a row zero.
        const std::size_t used_bits = c.width * c.depth * (c.color_type == 2 ? 3 : 1);
        // The unused low bits of each row's last byte are cleared so the expected rows match what
        // the decoder returns. For 10 one-bit samples, 10 % 8 = 2 and the mask is 0xFF << 6 =
        // 0xC0; for 7 two-bit samples it is 0xFC.
        if (used_bits % 8 != 0) {
            for (std::size_t y = 0; y < c.height; ++y) {
                rows[y * c.rowbytes + c.rowbytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - used_bits % 8));
            }
        }
        const Image image = decode_ok({c.width, c.height, c.depth, c.color_type, c.interlaced, rows, {}, {}});
        EXPECT_EQ(image.color_space, c.space);
        EXPECT_EQ(image.bits, c.depth);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.filter, images::Filter::FlateDecode);
        EXPECT_FALSE(image.alpha.has_value());
        EXPECT_FALSE(image.decode.has_value());
        // The data is expected as the plain row bytes even for interlaced input, so the output is
        // deinterlaced while samples keep their stored depth and packing.
        EXPECT_EQ(inflate(image.data), rows);
    }
}

TEST(PngDecode, AlphaBecomesSoftMask) {
    const struct {
        const char* label;
        int depth, color_type;
        bool interlaced;
        std::size_t channels;
        ColorSpace space;
    } cases[] = {
        {"interlaced RGBA", 8, 6, true, 3, ColorSpace::rgb()},
        {"16-bit RGBA", 16, 6, false, 3, ColorSpace::rgb()},
        {"gray alpha", 8, 4, false, 1, ColorSpace::gray()},
        {"16-bit gray alpha interlaced", 16, 4, true, 1, ColorSpace::gray()},
    };
    const std::uint32_t w = 11, h = 9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // n is the bytes per sample, so a 16-bit RGBA pixel takes (3 + 1) × 2 = 8 bytes.
        const std::size_t n = c.depth / 8;
        const std::size_t pixel = (c.channels + 1) * n;
        const cos::Bytes rows = pattern(w * h * pixel, static_cast<unsigned>(c.channels));
        const Image image = decode_ok({w, h, c.depth, c.color_type, c.interlaced, rows, {}, {}});
        cos::Bytes color, alpha;
        // Each pixel's first channels × n bytes go to the colour buffer and the rest to the alpha
        // buffer, which gives the expected data and mask.
        for (std::size_t i = 0; i < rows.size(); i += pixel) {
            color.insert(color.end(), rows.begin() + i, rows.begin() + i + c.channels * n);
            alpha.insert(alpha.end(), rows.begin() + i + c.channels * n, rows.begin() + i + pixel);
        }
        EXPECT_EQ(image.color_space, c.space);
        EXPECT_EQ(image.bits, c.depth);
        EXPECT_EQ(inflate(image.data), color);
        ASSERT_TRUE(image.alpha.has_value());
        EXPECT_EQ(image.alpha->bits, c.depth);
        EXPECT_EQ(image.alpha->width, w);
        EXPECT_EQ(image.alpha->height, h);
        EXPECT_EQ(inflate(image.alpha->data), alpha);
    }
}

TEST(PngDecode, PaletteAndTransparency) {
    const cos::Bytes palette3 = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // 8-bit with two tRNS entries: the mask takes them for indices 0 and 1,
    // 255 for the rest, and the palette is kept as it is.
    const cos::Bytes rows = {0, 1, 2, 2, 1, 0};
    const Image image = decode_ok({3, 2, 8, 3, false, rows, palette3, {10, 20}});
    // hival is the palette entry count minus one: 3 entries give 2.
    EXPECT_EQ(image.color_space, ColorSpace::indexed(palette3, ColorSpace::rgb(), 2));
    EXPECT_EQ(image.bits, 8);
    EXPECT_EQ(inflate(image.data), rows);
    ASSERT_TRUE(image.alpha.has_value());
    EXPECT_EQ(image.alpha->bits, 8);
    // Each pixel's index picks its tRNS value, and an index past the list gets 255: indices 0, 1,
    // 2, 2, 1, 0 give 10, 20, 255, 255, 20, 10.
    EXPECT_EQ(inflate(image.alpha->data), (cos::Bytes{10, 20, 255, 255, 20, 10}));

    // Interlaced, still one mask byte per pixel in row order.
    const Image interlaced = decode_ok({3, 2, 8, 3, true, rows, palette3, {10, 20}});
    EXPECT_EQ(inflate(interlaced.data), rows);
    EXPECT_EQ(inflate(interlaced.alpha->data), (cos::Bytes{10, 20, 255, 255, 20, 10}));

    // Below 8 bits tRNS is ignored.
    const Image four = decode_ok({4, 1, 4, 3, false, {0x01, 0x20}, palette3, {0, 0}});
    EXPECT_EQ(four.bits, 4);
    EXPECT_FALSE(four.alpha.has_value());
    EXPECT_EQ(inflate(four.data), (cos::Bytes{0x01, 0x20}));

    cos::Bytes palette256;
    for (int i = 0; i < 256; ++i) palette256.insert(palette256.end(), {std::uint8_t(i), 0, 0});
    const Image full = decode_ok({1, 1, 8, 3, false, {7}, palette256, {}});
    EXPECT_EQ(std::get<ColorSpace::Indexed>(full.color_space.value).hival, 255);
    EXPECT_FALSE(full.alpha.has_value());
    // Eight 1-bit pixels in one byte with a 2-entry palette give hival 1.
    const Image two = decode_ok({8, 1, 1, 3, false, {0xA5}, {0, 0, 0, 255, 255, 255}, {}});
    EXPECT_EQ(std::get<ColorSpace::Indexed>(two.color_space.value).hival, 1);
}

TEST(PngDecode, Failures) {
    const cos::Bytes palette = {1, 2, 3, 4, 5, 6};
    const cos::Bytes indexed = fvtest::make_png({2, 2, 8, 3, false, {0, 1, 1, 0}, palette, {}});
    auto chunks = fvtest::png_chunks(indexed);
    // Dropping PLTE from a palette image must give its own message rather than a generic decode
    // error.
    std::erase_if(chunks, [](const auto& c) { return c.type == "PLTE"; });
    EXPECT_EQ(error_of(fvtest::png_from_chunks(chunks)), "image format error: indexed PNG without a palette");

    const cos::Bytes rgb = fvtest::make_png({64, 64, 8, 2, false, pattern(64 * 64 * 3, 1), {}, {}});
    const cos::Bytes truncated(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(rgb.size() / 2));
    // rfind with position 0 matches only at the start, so this checks the prefix whatever the
    // library's text after it.
    EXPECT_EQ(error_of(truncated).rfind("image format error: ", 0), 0u) << error_of(truncated);
    EXPECT_NE(error_of(truncated), "decoded");
    EXPECT_EQ(error_of({}).rfind("image format error: ", 0), 0u);
    EXPECT_EQ(error_of(cos::to_bytes("GIF89a not a png at all")).rfind("image format error: ", 0), 0u);
    // Damaged image data inside a well-formed chunk.
    auto damaged = fvtest::png_chunks(rgb);
    for (auto& c : damaged) {
        if (c.type == "IDAT") c.data[c.data.size() / 2] ^= 0x55;
    }
    EXPECT_NE(error_of(fvtest::png_from_chunks(damaged)), "decoded");
}

TEST(PngDecode, HugeHeaderFailsBeforeAllocating) {
    // 1,000,000 x 1,000,000 RGBA at 16 bits: eight terabytes. Allocating it
    // would fail loudly, so a clean Format error shows the check came first.
    auto chunks = fvtest::png_chunks(fvtest::make_png({1, 1, 8, 0, false, {0}, {}, {}}));
    ASSERT_EQ(chunks.front().type, "IHDR");
    cos::Bytes& ihdr = chunks.front().data;
    // 1,000,000 written big-endian into the IHDR width and then height fields.
    const cos::Bytes million = {0x00, 0x0F, 0x42, 0x40};
    std::copy(million.begin(), million.end(), ihdr.begin());
    std::copy(million.begin(), million.end(), ihdr.begin() + 4);
    // Offsets 8 and 9 are bit depth and colour type: 16-bit RGBA gives 10^12 pixels × 4 channels ×
    // 2 bytes = 8 × 10^12.
    ihdr[8] = 16;
    ihdr[9] = 6;
    EXPECT_EQ(error_of(fvtest::png_from_chunks(chunks)),
              "image format error: png image too large (8000000000000 bytes of samples)");
    // Just above the 1 GiB limit: 32769 x 32768 gray.
    ihdr = {0, 0, 0x80, 0x01, 0, 0, 0x80, 0, 8, 0, 0, 0, 0};
    EXPECT_EQ(error_of(fvtest::png_from_chunks(chunks)),
              "image format error: png image too large (1073774592 bytes of samples)");
}

TEST(PngDecode, LibraryMessagesNeverReachTheTerminal) {
    const cos::Bytes png = fvtest::make_png({4, 4, 8, 2, false, pattern(48, 2), {}, {}});
    auto chunks = fvtest::png_chunks(png);
    // An ancillary chunk with a bad CRC only warns; a truncated file errors.
    chunks.insert(chunks.begin() + 1, {"tEXt", cos::to_bytes(std::string_view("Comment\0x", 9))});
    cos::Bytes with_bad_crc = fvtest::png_from_chunks(chunks);
    // 8 signature bytes, 25 bytes of IHDR chunk (length, type, 13 data bytes, CRC) and 8 bytes of
    // tEXt length and type, then 9 data bytes bring the CRC to offset 50; this flips its third
    // byte.
    with_bad_crc[8 + 25 + 8 + 9 + 2] ^= 0xFF;  // inside the tEXt chunk's CRC
    // Both streams are captured around both calls, so the empty strings at the end show the
    // library printed nothing, neither for the warning nor for the error.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto warned = from_png(with_bad_crc);
    const auto failed = from_png(cos::Bytes(png.begin(), png.end() - 30));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(warned.has_value()) << warned.error().message();
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
}

TEST(PngDecode, SplitAlpha) {
    const cos::Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The second and third arguments are colour channels and bytes per sample: with 1 and 1, bytes
    // alternate between gray and alpha.
    auto [gray, alpha] = images::png_decode::split_alpha(ten, 1, 1);
    EXPECT_EQ(gray, (cos::Bytes{1, 3, 5, 7, 9}));
    EXPECT_EQ(alpha, (cos::Bytes{2, 4, 6, 8, 10}));
    cos::Bytes eleven = ten;
    eleven.push_back(11);
    // A trailing byte that does not fill a whole pixel is dropped.
    EXPECT_EQ(images::png_decode::split_alpha(eleven, 1, 1).first.size(), 5u);
    // With 3 channels of 2 bytes a pixel is 8 bytes, so 6 bytes go to colour, 2 to alpha, and the
    // last 2 are dropped.
    auto [rgb16, a16] = images::png_decode::split_alpha(ten, 3, 2);  // one 8-byte pixel, 2 dropped
    EXPECT_EQ(rgb16, (cos::Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a16, (cos::Bytes{7, 8}));
}

TEST(Flate, RoundTripAndFailures) {
    const cos::Bytes data = pattern(100000, 3);
    const cos::Bytes packed = images::flate_encode(data);
    // 0x78 is the zlib header byte for deflate with a 32 KiB window.
    EXPECT_EQ(packed[0], 0x78);
    // Level 6 as zlib itself produces it.
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    cos::Bytes reference(len);
    ASSERT_EQ(compress2(reference.data(), &len, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    reference.resize(len);
    EXPECT_EQ(packed, reference);
    EXPECT_EQ(fvtest::inflate(packed), data);
    EXPECT_EQ(fvtest::inflate(images::flate_encode({})), cos::Bytes{});

    // Garbage, empty input, a stream cut in half and a flipped bit in the trailing Adler-32
    // checksum must each be rejected.
    EXPECT_FALSE(fvtest::inflate(cos::to_bytes("not zlib data")));
    EXPECT_FALSE(fvtest::inflate({}));
    EXPECT_FALSE(fvtest::inflate(cos::ByteView(packed).first(packed.size() / 2)));  // truncated
    cos::Bytes bad_checksum = packed;
    bad_checksum.back() ^= 1;
    EXPECT_FALSE(fvtest::inflate(bad_checksum));
}

TEST(Flate, OutputLimit) {
    const cos::Bytes zeros(1 << 20, 0);
    const cos::Bytes bomb = images::flate_encode(zeros);
    // A mebibyte of zeros compresses below 2000 bytes, so the second argument of inflate caps the
    // output: one byte under the real size fails and the exact size succeeds.
    ASSERT_LT(bomb.size(), 2000u);
    EXPECT_FALSE(fvtest::inflate(bomb, zeros.size() - 1));
    EXPECT_EQ(fvtest::inflate(bomb, zeros.size()), zeros);
}
