// pdf_render_page_to_png as the C interface defines it: statuses, messages,
// the size chosen from the dots per inch, and the white background.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "folivant.h"
#include "support/png_fixture.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace {

using fvtest::RawPdf;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

// /Length is taken from the content's size, so an empty content gives /Length 0 and the stream
// stays well formed.
std::string one_page(const std::string& media_box, const std::string& content) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " /Contents 4 0 R >>");
    pdf.obj(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.table("<< /Size 5 /Root 1 0 R >>");
    return pdf.bytes;
}

// The status stays -1 until a call sets it, and `png` is filled only when the render succeeds.
struct Rendered {
    std::int32_t status = -1;
    fvtest::cos::Bytes png;
};

// The library's buffer is copied into `png` and freed only when the status is 0; on failure
// nothing was handed out.
Rendered render(const std::string& file, std::size_t page, double dpi) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    Rendered r;
    r.status =
        pdf_render_page_to_png(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), page, dpi, &out, &len);
    if (r.status == 0) {
        r.png.assign(out, out + len);
        pdf_buffer_free(out, len);
    }
    return r;
}

// The first PNG chunk must be IHDR, whose first eight bytes are the width and height as big-endian
// 32-bit values; for example 00 00 02 64 gives 612. Anything else gives {0, 0}, which no case
// expects.
std::pair<std::uint32_t, std::uint32_t> png_size(const fvtest::cos::Bytes& png) {
    const auto chunks = fvtest::png_chunks(png);
    if (chunks.empty() || chunks.front().type != "IHDR") return {0, 0};
    const auto& d = chunks.front().data;
    const auto be32 = [&](std::size_t i) {
        return std::uint32_t{d[i]} << 24 | std::uint32_t{d[i + 1]} << 16 | std::uint32_t{d[i + 2]} << 8 | d[i + 3];
    };
    return {be32(0), be32(4)};
}

TEST(RenderExport, SizeFollowsTheDotsPerInch) {
    const std::string file = one_page("[0 0 612 792]", "");
    struct Case {
        double dpi;
        std::uint32_t width, height;
    };
    // The pixel size is the size in points times dpi / 72: 612 by 792 at 144 dpi gives 1224 by
    // 1584, and a dpi of 1e-9 still gives 1 by 1 rather than an empty image.
    for (const Case& c : {Case{72, 612, 792}, Case{144, 1224, 1584}, Case{1e-9, 1, 1}}) {
        const Rendered r = render(file, 0, c.dpi);
        ASSERT_EQ(r.status, 0) << c.dpi << ": " << last();
        EXPECT_EQ(png_size(r.png), std::make_pair(c.width, c.height)) << c.dpi;
        // A successful render leaves no error message behind.
        EXPECT_EQ(pdf_last_error_message(), nullptr);
    }
}

TEST(RenderExport, DotsPerInchMustBePositiveAndFinite) {
    const std::string file = one_page("[0 0 612 792]", "");
    struct Case {
        double dpi;
        const char* shown;
    };
    // Negative zero is refused like zero and shown as "-0"; NaN and the infinities are shown as
    // "nan", "inf" and "-inf". Each fails with status 1 before any parsing.
    for (const Case& c : {Case{0, "0"}, Case{-72, "-72"}, Case{-0.0, "-0"}, Case{NAN, "nan"}, Case{INFINITY, "inf"},
                          Case{-INFINITY, "-inf"}}) {
        EXPECT_EQ(render(file, 0, c.dpi).status, 1) << c.shown;
        EXPECT_EQ(last(),
                  std::string("render_page_to_png failed: dpi ") + c.shown + " is not a positive finite number");
    }
}

TEST(RenderExport, Failures) {
    const std::string file = one_page("[0 0 612 792]", "");
    // The file has one page, so index 1 is out of range.
    EXPECT_EQ(render(file, 1, 72).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: page index 1 out of range");
    EXPECT_EQ(render("", 0, 72).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: parser error: not a PDF (missing %PDF- header)");
    // At 72 * 30 = 2160 dpi the page is 612 * 30 = 18360 by 792 * 30 = 23760 pixels, which is
    // refused.
    EXPECT_EQ(render(file, 0, 72 * 30).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: refusing to render a 18360x23760 bitmap");
    // At 1e300 dpi the size is reported as 4294967295, the largest 32-bit value, in each
    // direction.
    EXPECT_EQ(render(file, 0, 1e300).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: refusing to render a 4294967295x4294967295 bitmap");
    // A MediaBox of three numbers is not usable, so the render fails instead of guessing a size.
    EXPECT_EQ(render(one_page("[0 0 612]", ""), 0, 72).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: page has no usable MediaBox");
    const std::string data = file;
    std::size_t len = 0;
    // A null output pointer is status 1 with its own message, even though the file and dpi are
    // good.
    EXPECT_EQ(
        pdf_render_page_to_png(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0, 72, nullptr, &len),
        1);
    EXPECT_EQ(last(), "null out parameter");
}

// Seven levels of forms, each drawing the next ten times, whose last one
// paints the page with Multiply blending: millions of paints from a file of
// three kilobytes.
std::string nested_forms(int levels) {
    // Objects 5 to 4 + levels are the forms, and level i draws object 6 + i, the next level. At 7
    // levels the last fill is reached 10^6 times, and the trailer's /Size becomes 5 + levels.
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /F 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.obj(4, "<< /Length 5 >>\nstream\n/F Do\nendstream");
    for (int i = 0; i < levels; ++i) {
        // The default body is the last level's, a full-page red fill under the Multiply graphics
        // state; every other level replaces it below.
        std::string body = "/M gs 1 0 0 rg 0 0 200 200 re f";
        std::string resources = "/ExtGState << /M << /BM /Multiply >> >>";
        if (i + 1 < levels) {
            body.clear();
            // Each of the ten draws shifts by k units inside q/Q, so none of them changes the
            // state the next one starts from.
            for (int k = 0; k < 10; ++k) body += "q 1 0 0 1 " + std::to_string(k) + " 0 cm /F Do Q\n";
            resources = "/XObject << /F " + std::to_string(6 + i) + " 0 R >>";
        }
        pdf.obj(static_cast<std::uint32_t>(5 + i),
                "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << " + resources + " >> /Length " +
                    std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream");
    }
    pdf.table("<< /Size " + std::to_string(5 + levels) + " /Root 1 0 R >>");
    return pdf.bytes;
}

TEST(RenderExport, APageBeyondTheWorkFails) {
    const std::string deep = nested_forms(7);
    // Seven levels exceed the work one render allows, and the render fails with status 6 rather
    // than hand back a partial page.
    EXPECT_EQ(render(deep, 0, 72).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: page content needs more work than one render allows");
    // Two levels are drawn.
    const Rendered shallow = render(nested_forms(2), 0, 72);
    EXPECT_EQ(shallow.status, 0) << last();
    EXPECT_EQ(png_size(shallow.png), std::make_pair(200u, 200u));
    // The file itself is sound: only its cost fails it.
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("deep.pdf"), deep);
    // qpdf --check passing shows that only the amount of work makes the deep file fail.
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("deep.pdf").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

// A render loads at most 1,024 fonts: a page that needs more fails rather
// than leave the text of the others out.
TEST(RenderExport, APageOfTooManyFontsFails) {
    // Each font is a bare Type3 dictionary selected once with Tf, so the page needs exactly
    // `fonts` fonts; /Length adds 2 for the "ET" written after the loop.
    const auto page_of = [](int fonts) {
        std::string resources, content = "BT ";
        for (int i = 0; i < fonts; ++i) {
            resources += "/F" + std::to_string(i) + " << /Type /Font /Subtype /Type3 >> ";
            content += "/F" + std::to_string(i) + " 12 Tf (a) Tj ";
        }
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Resources << /Font << " + resources +
                       ">> >> /Contents 4 0 R >>");
        pdf.obj(4, "<< /Length " + std::to_string(content.size() + 2) + " >>\nstream\n" + content + "ET\nendstream");
        pdf.table("<< /Size 5 /Root 1 0 R >>");
        return pdf.bytes;
    };
    // 1024 fonts is the limit and still renders; one more fails.
    EXPECT_EQ(render(page_of(1024), 0, 72).status, 0) << last();
    EXPECT_EQ(render(page_of(1025), 0, 72).status, 6);
    EXPECT_EQ(last(), "render_page_to_png failed: page 1: it uses more than 1024 fonts, the most one render loads");
}

TEST(RenderExport, PaintsOverWhite) {
    FV_REQUIRE_TOOL("python3");
    // A 20 by 20 point page at 72 dpi is 20 by 20 pixels, with red over its lower-left 10 by 10
    // square.
    const Rendered r = render(one_page("[0 0 20 20]", "1 0 0 rg 0 0 10 10 re f"), 0, 72);
    ASSERT_EQ(r.status, 0);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("page.png"), r.png);
    const auto out = fvtest::run_python(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.mode, im.getpixel((15, 5)), im.getpixel((5, 15)))",
        {dir.file("page.png").string()});
    EXPECT_EQ(out.exit_code, 0) << out.out;
    // The PNG's y axis runs downward, so pixel (5, 15) falls in the red square and (15, 5) is
    // unpainted, opaque white rather than transparent.
    EXPECT_EQ(out.out, "RGBA (255, 255, 255, 255) (255, 0, 0, 255)\n");
}

}  // namespace
