#pragma once
// Pages rendered by us and by two independent renderers (MuPDF's mutool
// draw and poppler's pdftoppm) at 72 dpi: after compositing on white, the
// share of pixels whose colour differs by more than a threshold in any
// channel must stay small. Edges anti-alias differently in every renderer
// (text most of all), so only larger regions of wrong colour fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tools.hpp"

namespace fvtest {

// Any channel off by more than this counts the pixel as different.
inline constexpr int reference_threshold = 64;
// The share of different pixels allowed.
inline constexpr double reference_allowed = 0.02;

inline const char* reference_compare_script = R"(
import sys
from PIL import Image, ImageChops
def flat(path):
    im = Image.open(path).convert('RGBA')
    white = Image.new('RGBA', im.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, im).convert('RGB')
a, b = flat(sys.argv[1]), flat(sys.argv[2])
if a.size != b.size:
    # Renderers round page sizes apart by a pixel: compare the common area.
    w, h = min(a.size[0], b.size[0]), min(a.size[1], b.size[1])
    if abs(a.size[0] - b.size[0]) > 1 or abs(a.size[1] - b.size[1]) > 1:
        print('size', a.size, b.size)
        sys.exit(1)
    a, b = a.crop((0, 0, w, h)), b.crop((0, 0, w, h))
diff = ImageChops.difference(a, b)
bands = [band.point(lambda v: 255 if v > int(sys.argv[3]) else 0) for band in diff.split()]
mask = ImageChops.lighter(ImageChops.lighter(bands[0], bands[1]), bands[2])
count = sum(1 for v in mask.getdata() if v)
print('%.6f' % (count / (a.size[0] * a.size[1])))
)";

// Renders page `page` (0-based) of the file with both tools and checks the
// share of differing pixels against our PNG, recording each share.
inline void expect_close_to_references(const TempDir& dir, const std::string& name,
                                       const std::filesystem::path& pdf_path, const std::filesystem::path& ours,
                                       int page, double allowed = reference_allowed) {
    const std::string number = std::to_string(page + 1);
    const auto mu = dir.file(name + "-mutool.png");
    ASSERT_EQ(run("mutool draw -q -r 72 -o " + quote(mu.string()) + " " + quote(pdf_path.string()) + " " + number)
                  .exit_code,
              0);
    const auto pp = dir.file(name + "-poppler");
    ASSERT_EQ(run("pdftoppm -r 72 -png -singlefile -f " + number + " -l " + number + " " + quote(pdf_path.string()) +
                  " " + quote(pp.string()))
                  .exit_code,
              0);
    for (const auto& other : {mu, dir.file(name + "-poppler.png")}) {
        const auto result =
            run_python(reference_compare_script, {ours.string(), other.string(), std::to_string(reference_threshold)});
        ASSERT_EQ(result.exit_code, 0) << result.out;
        const double share = std::stod(result.out);
        ::testing::Test::RecordProperty(name + "-" + other.stem().string(), std::to_string(share));
        EXPECT_LT(share, allowed) << other.filename() << " differs on " << share * 100 << "% of pixels";
    }
}

}  // namespace fvtest
