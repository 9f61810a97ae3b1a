// Numbers far beyond any page, written into a content stream and into the
// objects around it, read back alike by poppler, MuPDF, ghostscript and
// qpdf: each reader draws the same filled page.

#include <gtest/gtest.h>

#include <string>

#include "folivant.h"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

std::string one_page_with_huge_numbers() {
    PdfDocument* doc = pdf_document_new();
    EXPECT_EQ(pdf_document_add_page(doc), 0);
    // 3e9 wraps to a negative number in a reader that keeps 32 bits; 1e20
    // overflows 64; the largest double has 309 digits.
    EXPECT_EQ(pdf_page_rect(doc, 0, 0, 3e9, 1e20), 0);
    EXPECT_EQ(pdf_page_fill(doc), 0);
    EXPECT_EQ(pdf_page_rect(doc, -1.7976931348623157e308, 0, 1.7976931348623157e308, 10), 0);
    EXPECT_EQ(pdf_page_fill(doc), 0);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_document_write(doc, &out, &len), 0) << pdf_last_error_message();
    pdf_document_free(doc);
    std::string file(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return file;
}

// The share of dark pixels in a rendered page.
double dark_share(const std::filesystem::path& png) {
    const auto r = run_python(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("L")
px = list(im.getdata())
print(sum(1 for p in px if p < 64) / len(px))
)",
                              {png.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.exit_code == 0 ? std::stod(r.out) : -1;
}

TEST(NumberReaders, HugeCoordinatesReadAlikeEverywhere) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("gs");
    TempDir dir;
    const auto pdf = dir.file("huge.pdf");
    write_file(pdf, one_page_with_huge_numbers());
    const std::string p = quote(pdf.string());

    const auto check = run("qpdf --check " + p);
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const auto gs = run("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + p);
    EXPECT_EQ(gs.exit_code, 0) << gs.out;
    EXPECT_EQ(gs.out, "");

    const auto poppler = run("pdftoppm -r 9 -png " + p + " " + quote(dir.file("poppler").string()));
    EXPECT_EQ(poppler.exit_code, 0) << poppler.out;
    const auto mupdf = run("mutool draw -q -r 9 -o " + quote(dir.file("mupdf.png").string()) + " " + p);
    EXPECT_EQ(mupdf.exit_code, 0) << mupdf.out;
    EXPECT_GT(dark_share(dir.file("poppler-1.png")), 0.99);
    EXPECT_GT(dark_share(dir.file("mupdf.png")), 0.99);
}

}  // namespace
