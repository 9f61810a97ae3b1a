/*
 * Serialises a one-page document and compares it byte for byte with a fixed file. Any change to
 * object order, spacing, stream lengths or cross-reference offsets fails here. When qpdf is
 * installed, the same bytes must also pass its check.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/document.hpp"
#include "support/tools.hpp"

using namespace folivant;

// One untagged page with one filled rectangle: 1 catalog, 2 page tree, 3
// content, 4 page, 5 information; empty resources, no file identifier.
TEST(SerializeGolden, OnePageWithARectangle) {
    pdf::Document doc;
    doc.add_page_sized(200, 100).content().set_fill_rgb(1, 0, 0).rect(10, 20, 30, 40.5).fill();
    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes) << bytes.error().message();

    // Offsets are byte counts: the two header lines take 15 bytes, and object 1 ends at 64. Object
    // 5 starts at 303 and its 74 bytes end at 377, where xref begins. /Length 28 covers the
    // content through "f\n"; the newline before endstream lies outside it.
    const std::string expected =
        "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Length 28 >>\nstream\n1 0 0 rg\n10 20 30 40.5 re\nf\n\nendstream\nendobj\n"
        "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << >> "
        "/Contents 3 0 R >>\nendobj\n"
        "5 0 obj\n<< /Creator (folivant 0.4.8) /Producer (folivant 0.4.8) >>\nendobj\n"
        "xref\n0 6\n"
        "0000000000 65535 f\r\n"
        "0000000015 00000 n\r\n"
        "0000000064 00000 n\r\n"
        "0000000121 00000 n\r\n"
        "0000000199 00000 n\r\n"
        "0000000303 00000 n\r\n"
        "trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R >>\nstartxref\n377\n%%EOF\n";
    EXPECT_EQ(fvtest::text(*bytes), expected);

    if (fvtest::have_tool("qpdf")) {
        fvtest::TempDir dir;
        fvtest::write_file(dir.file("golden.pdf"), *bytes);
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("golden.pdf").string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }
}
