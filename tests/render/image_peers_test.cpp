// Images drawn as pdftoppm and mutool draw them: an inline image is decoded
// as an image XObject with the same entries is (abbreviations, lookup
// strings, decode parameters, filter chains, Decode for JPEG too), and a
// JPEG's samples go through its colour space as any image's do.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "image_fixture.hpp"
#include "render_fixture.hpp"
#include "support/hex.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

using Bands = std::array<std::vector<std::uint8_t>, 4>;

// Images are 32 x 32 samples in four upright bands of 8 columns, band b of
// the components bands[b], drawn at their own size.
constexpr int side = 32;

Bytes banded(const Bands& bands) {
    Bytes out;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto& band = bands[static_cast<std::size_t>(x / 8)];
            out.insert(out.end(), band.begin(), band.end());
        }
    }
    return out;
}

Bytes banded_jpeg(const Bands& bands, bool adobe = false) {
    const int components = static_cast<int>(bands[0].size());
    return encode_jpeg(side, side, components, adobe, [&](int x, int, int c) {
        return bands[static_cast<std::size_t>(x / 8)][static_cast<std::size_t>(c)];
    });
}

std::string as_text(const Bytes& data) { return {data.begin(), data.end()}; }

// A lookup table of 256 entries: indices 0-63 red, 64-127 green, 128-191
// blue, 192-255 yellow, so that a JPEG's indices may stray a little.
std::string quarters() {
    const char* colours[] = {"FF0000", "00FF00", "0000FF", "FFFF00"};
    std::string out = "<";
    for (int i = 0; i < 256; ++i) out += colours[i / 64];
    return out + ">";
}

const std::string red_tint =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";  // white to red, in CMYK

TEST(ImagesLikePeers, InlineImagesAndJpegColourSpaces) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("mutool");
    const Bands indices{{{0}, {1}, {2}, {3}}};
    const Bands rgb{{{230, 40, 90}, {20, 200, 60}, {90, 30, 210}, {250, 250, 20}}};
    // Red, yellow, white and black inks stored inverted, as img2pdf stores
    // them with Decode [1 0 ...] (colours pdftoppm's press conversion
    // draws close to plain DeviceCMYK).
    const Bands inks{{{255, 0, 0, 255}, {255, 255, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 0}}};
    struct Case {
        const char* name;
        std::string inline_entries;  // an inline image's, or
        std::string xobject;         // an image XObject's entries
        Bytes data;
        int poppler_tolerance = 6;
    };
    const std::vector<Case> cases = {
        {"inline Indexed, hex lookup", "/BPC 8 /CS [/I /RGB 3 <FF0000 00FF00 0000FF FFFF00>]", "", banded(indices)},
        {"inline Indexed, literal lookup",
         "/BPC 8 /CS [/I /RGB 3 (\\377\\000\\000\\000\\377\\000\\000\\000\\377\\377\\377\\000)]", "",
         banded(indices)},
        {"inline Flate, PNG predictor", "/BPC 8 /CS /RGB /F /Fl /DP << /Predictor 15 /Colors 3 /Columns 32 >>", "",
         deflate(png_rows(banded(rgb), 3 * side, 3))},
        {"inline grey JPEG, /D", "/BPC 8 /CS /G /F /DCT /D [1 0]", "", banded_jpeg({{{30}, {90}, {150}, {210}}})},
        {"inline RGB JPEG in hex, /D", "/BPC 8 /CS /RGB /F [/AHx /DCT] /D [1 0 1 0 1 0]", "",
         folivant::cos::to_bytes(hex(banded_jpeg(rgb)) + ">")},
        {"inline CMYK JPEG, /D", "/BPC 8 /CS /CMYK /F /DCT /D [1 0 1 0 1 0 1 0]", "", banded_jpeg(inks), 40},
        {"Indexed JPEG", "", "/ColorSpace [/Indexed /DeviceRGB 255 " + quarters() + "]",
         banded_jpeg({{{32}, {96}, {160}, {224}}})},
        {"Indexed JPEG, Decode [255 0]", "", "/ColorSpace [/Indexed /DeviceRGB 255 " + quarters() + "] /Decode [255 0]",
         banded_jpeg({{{32}, {96}, {160}, {224}}})},
        {"Separation JPEG", "", "/ColorSpace [/Separation /Spot /DeviceCMYK " + red_tint + "]",
         banded_jpeg({{{0}, {85}, {170}, {255}}}), 40},
    };
    std::string content, names;
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        content += "q " + std::to_string(side) + " 0 0 " + std::to_string(side) + " " + std::to_string(40 * i + 4) +
                   " 4 cm ";
        if (c.xobject.empty()) {
            content += "BI /W 32 /H 32 " + c.inline_entries + " ID " + as_text(c.data) + " EI Q\n";
            continue;
        }
        const std::string name = "/I" + std::to_string(i);
        names += name + " " + std::to_string(5 + objects.size()) + " 0 R ";
        objects.push_back("<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /BitsPerComponent 8 " + c.xobject +
                          " /Filter /DCTDecode /Length " + std::to_string(c.data.size()) + " >>\nstream\n" +
                          as_text(c.data) + "\nendstream");
        content += name + " Do Q\n";
    }
    const auto drawn = render_with_peers(spec(content, "[0 0 " + std::to_string(40 * cases.size()) + " 40]", "",
                                              "<< /XObject << " + names + ">> >>", objects));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (int band = 0; band < 4; ++band) {
            SCOPED_TRACE("band " + std::to_string(band));
            expect_like_peers(drawn, 40 * static_cast<int>(i) + 8 + 8 * band, 20, cases[i].poppler_tolerance);
        }
    }
}

// Entries that steer decoding and painting, given through references
// (objects 5 onwards are the references' targets, numbered in order), and a
// soft mask's matte colour.
TEST(ImagesLikePeers, ImageEntries) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("mutool");
    const Bands rgb{{{230, 40, 90}, {20, 200, 60}, {90, 30, 210}, {250, 250, 20}}};
    Bytes stencil;  // bands 0 and 2 set
    for (int i = 0; i < side * side / 8; ++i) stencil.push_back(i % 4 == 0 || i % 4 == 2 ? 0xFF : 0x00);
    // One colour blended with white by falling alpha, and that alpha.
    const std::array<int, 4> alphas{255, 191, 128, 64};
    Bands blended, alpha;
    for (std::size_t b = 0; b < 4; ++b) {
        for (const int c : {230, 40, 90}) blended[b].push_back(static_cast<std::uint8_t>(255 + (c - 255) * alphas[b] / 255));
        alpha[b] = {static_cast<std::uint8_t>(alphas[b])};
    }
    const Bytes alpha_samples = banded(alpha);
    struct Case {
        const char* name;
        std::string entries;            // an image XObject's, or
        std::string painting;           // content painting the cell
        std::vector<std::string> targets;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"size and depth", "/Width @0 /Height @1 /BitsPerComponent @2 /ColorSpace /DeviceRGB", "", {"32", "32", "8"},
         banded(rgb)},
        {"stencil mask, inverted", "/Width 32 /Height 32 /ImageMask @0 /Decode [@1 @2]", "", {"true", "1", "0"},
         stencil},
        {"ICC profile of one component", "/Width 32 /Height 32 /BitsPerComponent 8 /ColorSpace [/ICCBased @0]", "",
         {"<< /N @1 /Length 4 >>\nstream\nnone\nendstream", "1"}, banded({{{30}, {90}, {150}, {210}}})},
        {"opacity", "", "/G0 gs 0 0 1 rg 0 0 32 32 re f", {"<< /ca @1 /BM @2 >>", "0.5", "[@3]", "/Normal"}, {}},
        {"matte", "/Width 32 /Height 32 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask @0", "",
         {"<< /Subtype /Image /Width 32 /Height 32 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [1 1 1] "
          "/Length " + std::to_string(alpha_samples.size()) + " >>\nstream\n" + as_text(alpha_samples) + "\nendstream"},
         banded(blended)},
    };
    std::string content, xobjects, states;
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // @k stands for the case's k-th target.
        const auto refs = [&](std::string text) {
            for (std::size_t k = 0; k < c.targets.size(); ++k) {
                const std::string at = "@" + std::to_string(k);
                const std::string ref = std::to_string(5 + objects.size() + k) + " 0 R";
                for (auto p = text.find(at); p != std::string::npos; p = text.find(at)) text.replace(p, at.size(), ref);
            }
            return text;
        };
        const std::string first = std::to_string(5 + objects.size()) + " 0 R";
        std::vector<std::string> targets;
        for (const auto& target : c.targets) targets.push_back(refs(target));
        content += "q 1 0 0 1 " + std::to_string(40 * i + 4) + " 4 cm ";
        if (c.painting.empty()) {
            const std::string name = "/I" + std::to_string(i);
            targets.push_back("<< /Type /XObject /Subtype /Image " + refs(c.entries) + " /Length " +
                              std::to_string(c.data.size()) + " >>\nstream\n" + as_text(c.data) + "\nendstream");
            xobjects += name + " " + std::to_string(5 + objects.size() + targets.size() - 1) + " 0 R ";
            content += "1 0 0 rg 32 0 0 32 0 0 cm " + name + " Do Q\n";
        } else {
            states += "/G0 " + first + " ";
            content += c.painting + " Q\n";
        }
        objects.insert(objects.end(), targets.begin(), targets.end());
    }
    const auto drawn =
        render_with_peers(spec(content, "[0 0 " + std::to_string(40 * cases.size()) + " 40]", "",
                               "<< /XObject << " + xobjects + ">> /ExtGState << " + states + ">> >>", objects));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (int band = 0; band < 4; ++band) {
            SCOPED_TRACE("band " + std::to_string(band));
            expect_like_peers(drawn, 40 * static_cast<int>(i) + 8 + 8 * band, 20);
        }
    }
}

}  // namespace
