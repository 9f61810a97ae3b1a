// The PNG files of rendered pages, read back by an independent decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "images/rgba_png.hpp"
#include "support/png_fixture.hpp"
#include "support/tools.hpp"

using namespace folivant;

namespace {

// For each pair of arguments (PNG, raw RGBA bytes): whether PIL decodes the
// PNG to exactly those bytes, and the filter types its rows use, read from
// the inflated IDAT data.
const char* PIL_CHECK = R"(
import sys, zlib
from PIL import Image
for png, raw in zip(sys.argv[1::2], sys.argv[2::2]):
    im = Image.open(png)
    im.load()
    data = open(png, 'rb').read()
    pos, idat = 8, b''
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], 'big')
        if data[pos + 4:pos + 8] == b'IDAT':
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    rows = zlib.decompress(idat)
    stride = 1 + 4 * im.size[0]
    types = sorted(set(rows[i] for i in range(0, len(rows), stride)))
    same = im.mode == 'RGBA' and im.tobytes() == open(raw, 'rb').read()
    print(im.size[0], im.size[1], 'same' if same else 'DIFFERENT', ''.join(map(str, types)))
)";

struct Picture {
    std::uint32_t width;
    std::uint32_t height;
    cos::Bytes rgba;
};

// Noise, smooth ramps and flat areas, a quarter of the rows each, at widths
// that leave every kind of remainder after the 16-byte blocks, wide enough
// rows included; the last has more noise than one IDAT chunk holds.
std::vector<Picture> pictures() {
    std::mt19937 noise(34);
    std::vector<Picture> out;
    for (const auto& [width, height] : {std::pair{1u, 24u}, {3u, 24u}, {4u, 24u}, {5u, 24u}, {7u, 24u}, {37u, 24u},
                                       {300u, 24u}, {400u, 720u}}) {
        Picture p{width, height, cos::Bytes(std::size_t{width} * height * 4)};
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* px = p.rgba.data() + (std::size_t{y} * width + x) * 4;
                switch (y * 4 / height) {
                    case 0:  // noise, partly transparent
                        for (int i = 0; i < 4; ++i) px[i] = static_cast<std::uint8_t>(noise());
                        break;
                    case 1:  // a ramp across
                        px[0] = static_cast<std::uint8_t>(x * 7), px[1] = static_cast<std::uint8_t>(x * 3 + y);
                        px[2] = 200, px[3] = 255;
                        break;
                    case 2:  // a ramp in both directions
                        px[0] = static_cast<std::uint8_t>(x * 5 + y * 9), px[1] = static_cast<std::uint8_t>(x * y);
                        px[2] = static_cast<std::uint8_t>(x ^ y), px[3] = static_cast<std::uint8_t>(255 - y);
                        break;
                    default:  // flat
                        px[0] = px[1] = px[2] = px[3] = 255;
                }
            }
        }
        out.push_back(std::move(p));
    }
    return out;
}

TEST(RgbaPng, DecodesToTheSamePixels) {
    FV_REQUIRE_TOOL("python3");
    fvtest::TempDir dir;
    std::vector<std::string> args;
    std::ptrdiff_t idat_chunks = 0;  // the most in one file
    for (const Picture& p : pictures()) {
        const auto png = images::encode_rgba_png(p.width, p.height, [&](std::uint32_t y, std::span<std::uint8_t> row) {
            std::copy_n(p.rgba.begin() + std::ptrdiff_t{y} * static_cast<std::ptrdiff_t>(row.size()), row.size(),
                        row.begin());
        });
        ASSERT_TRUE(png.has_value()) << png.error().message();
        std::vector<std::string> kinds;
        for (const auto& chunk : fvtest::png_chunks(*png)) kinds.push_back(chunk.type);
        ASSERT_GE(kinds.size(), 3u);
        idat_chunks = std::max(idat_chunks, std::count(kinds.begin(), kinds.end(), "IDAT"));
        EXPECT_EQ(kinds.front(), "IHDR");
        EXPECT_EQ(kinds.back(), "IEND");
        const std::string name = std::to_string(p.width);
        fvtest::write_file(dir.file(name + ".png"), *png);
        fvtest::write_file(dir.file(name + ".raw"), p.rgba);
        args.push_back(dir.file(name + ".png").string());
        args.push_back(dir.file(name + ".raw").string());
    }
    const auto result = fvtest::run_python(PIL_CHECK, args);
    ASSERT_EQ(result.exit_code, 0) << result.out;
    std::istringstream lines(result.out);
    std::string width, height, same, types, used;
    while (lines >> width >> height >> same >> types) {
        EXPECT_EQ(same, "same") << width << "x" << height;
        used += types;
    }
    EXPECT_GE(idat_chunks, 2);  // the stream split across chunks was read whole
    // Every one of the five filters was chosen somewhere, so each was
    // checked against the decoder.
    for (const char type : std::string("01234")) EXPECT_NE(used.find(type), std::string::npos) << "filter " << type;
}

TEST(RgbaPng, RefusesSizesPngCannotHold) {
    const auto no_row = [](std::uint32_t, std::span<std::uint8_t>) {};
    // Beyond 31 bits a side, or more bytes than any page could need: refused
    // before anything is allocated.
    for (const auto& [width, height] :
         {std::pair{0u, 5u}, {5u, 0u}, {0x80000000u, 1u}, {1u, 0x80000000u}, {0x7FFFFFFFu, 0x7FFFFFFFu}, {0x7FFFFFFFu, 3u}}) {
        const auto png = images::encode_rgba_png(width, height, no_row);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error().detail,
                  "a PNG cannot be " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
    }
}

}  // namespace
