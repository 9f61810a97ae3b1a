#pragma once
// Pages rendered by us and by two independent renderers (MuPDF's mutool
// draw and poppler's pdftoppm), at 72 dpi unless asked otherwise: after
// compositing on white, the share of pixels whose colour differs by more
// than a threshold in any channel must stay small. Edges anti-alias
// differently in every renderer (text most of all), so only larger regions
// of wrong colour fail.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace fvtest {

// Any channel off by more than this counts the pixel as different.
inline constexpr int reference_threshold = 64;
// The share of different pixels allowed.
inline constexpr double reference_allowed = 0.02;

// Arguments: the threshold, then pairs of images; prints the share of
// pixels that differ in each pair, a line each.
inline const char* reference_compare_script = R"(
import sys
from PIL import Image, ImageChops
def flat(path):
    im = Image.open(path).convert('RGBA')
    white = Image.new('RGBA', im.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, im).convert('RGB')
threshold = int(sys.argv[1])
for first, second in zip(sys.argv[2::2], sys.argv[3::2]):
    a, b = flat(first), flat(second)
    if a.size != b.size:
        # Renderers round page sizes apart by a pixel: compare the common area.
        w, h = min(a.size[0], b.size[0]), min(a.size[1], b.size[1])
        if abs(a.size[0] - b.size[0]) > 1 or abs(a.size[1] - b.size[1]) > 1:
            print('size', a.size, b.size)
            sys.exit(1)
        a, b = a.crop((0, 0, w, h)), b.crop((0, 0, w, h))
    diff = ImageChops.difference(a, b)
    bands = [band.point(lambda v: 255 if v > threshold else 0) for band in diff.split()]
    mask = ImageChops.lighter(ImageChops.lighter(bands[0], bands[1]), bands[2])
    count = sum(1 for v in mask.getdata() if v)
    print('%.6f' % (count / (a.size[0] * a.size[1])))
)";

// A page rendered by us, to be compared with both tools' renderings.
struct OurRendering {
    std::string name;
    std::filesystem::path pdf;
    std::filesystem::path ours;  // PNG
    int page = 0;                // 0-based
    int dpi = 72;
    bool poppler = true;         // false where pdftoppm reads the file otherwise than mutool
};

// The first page of the file at `pdf` (opened as `reader`) rendered by us
// over white at `dpi`, written as `name`-ours.png, to be compared.
inline OurRendering render_ours(const TempDir& dir, const std::string& name, const std::filesystem::path& pdf,
                                const folivant::parser::reader::PdfReader& reader, int dpi = 72) {
    fr::RenderOptions options;
    options.scale = static_cast<float>(dpi) / 72.0f;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const auto png = fr::render_page_to_png(reader, reader.pages().at(0), options);
    EXPECT_TRUE(png.has_value()) << name;
    const auto ours = dir.file(name + "-ours.png");
    write_file(ours, png ? *png : folivant::cos::Bytes{});
    return {name, pdf, ours, 0, dpi};
}

// Renders each page with both tools and checks the share of differing
// pixels against ours, recording each share.
inline void expect_close_to_references(const TempDir& dir, const std::vector<OurRendering>& pages,
                                       double allowed = reference_allowed) {
    std::vector<std::string> args{std::to_string(reference_threshold)};
    std::vector<std::string> labels;
    for (const OurRendering& p : pages) {
        const std::string number = std::to_string(p.page + 1);
        const std::string r = " -r " + std::to_string(p.dpi) + " ";
        const auto mu = dir.file(p.name + "-mutool.png");
        ASSERT_EQ(run("mutool draw -q" + r + "-o " + quote(mu.string()) + " " + quote(p.pdf.string()) + " " + number)
                      .exit_code,
                  0);
        std::vector<std::filesystem::path> others{mu};
        if (p.poppler) {
            const auto pp = dir.file(p.name + "-poppler");
            ASSERT_EQ(run("pdftoppm" + r + "-png -singlefile -f " + number + " -l " + number + " " +
                          quote(p.pdf.string()) + " " + quote(pp.string()))
                          .exit_code,
                      0);
            others.push_back(dir.file(p.name + "-poppler.png"));
        }
        for (const auto& other : others) {
            args.push_back(p.ours.string());
            args.push_back(other.string());
            labels.push_back(other.stem().string());
        }
    }
    const auto result = run_python(reference_compare_script, args);
    ASSERT_EQ(result.exit_code, 0) << result.out;
    std::istringstream lines(result.out);
    for (const std::string& label : labels) {
        double share = 1;
        ASSERT_TRUE(lines >> share) << result.out;
        ::testing::Test::RecordProperty(label, std::to_string(share));
        EXPECT_LT(share, allowed) << label << " differs on " << share * 100 << "% of pixels";
    }
}

// Page `page` (0-based) of the file at 72 dpi.
inline void expect_close_to_references(const TempDir& dir, const std::string& name,
                                       const std::filesystem::path& pdf_path, const std::filesystem::path& ours,
                                       int page, double allowed = reference_allowed) {
    expect_close_to_references(dir, {OurRendering{name, pdf_path, ours, page}}, allowed);
}

}  // namespace fvtest
