// The reading exports on files whose catalog cannot be had: an error, as
// qpdf gives one, never an empty answer reported as success.

#include <gtest/gtest.h>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using fvtest::RawPdf;

namespace {

// What one export returned: its status, and the text to compare, which is the answer on success
// and the last error message otherwise, so each case checks both from one value.
struct Answer {
    int status = -1;
    std::string text;  // the JSON, or the last error
};

// Views the string's storage as bytes without copying; the pointer is only good while `file` lives
// and is left unchanged.
const std::uint8_t* bytes_of(const std::string& file) { return reinterpret_cast<const std::uint8_t*>(file.data()); }

// On success the count is turned into decimal text, so a file with no pages gives "0", the same
// form the JSON case compares.
Answer count(const std::string& file) {
    std::size_t n = 0;
    const int status = pdf_page_count(bytes_of(file), file.size(), &n);
    return {status, status == 0 ? std::to_string(n) : std::string(pdf_last_error_message())};
}

Answer measure(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const int status = pdf_measure_pages_json(bytes_of(file), file.size(), &out, &len);
    // On failure nothing was handed out, so there is no buffer to free and the message is taken at
    // once, before another call can replace it.
    if (status != 0) return {status, pdf_last_error_message()};
    // The JSON is copied out before the buffer goes back through pdf_buffer_free with its own
    // length.
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return {status, text};
}

}  // namespace

TEST(ReadingCatalog, UnreachableCatalogFailsLikeQpdf) {
    FV_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* name;
        std::string trailer;
        std::string reason;  // empty: a catalog with no pages
    };
    // The first two trailers leave no catalog to reach (object 9 does not exist, or /Root is
    // absent); the third reaches object 3, a dictionary that has no page tree.
    const Case cases[] = {
        {"root names a missing object", "<< /Size 4 /Root 9 0 R >>", "/Root is not a dictionary"},
        {"no root at all", "<< /Size 4 >>", "trailer has no /Root"},
        {"catalog without a page tree", "<< /Size 4 /Root 3 0 R >>", ""},
    };
    fvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing in the file is a /Type /Catalog for the recovery scan to find.
        RawPdf pdf;
        pdf.obj(1, "<< /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.obj(3, "<< /Version /1.7 >>");
        pdf.table(c.trailer);
        const auto path = dir.file("case.pdf");
        fvtest::write_file(path, pdf.bytes);
        // qpdf's stderr is dropped so that `out` holds only the page count it prints.
        const auto qpdf = fvtest::run("qpdf --show-npages " + fvtest::quote(path.string()) + " 2>/dev/null");

        const Answer counted = count(pdf.bytes);
        const Answer measured = measure(pdf.bytes);
        if (c.reason.empty()) {
            EXPECT_TRUE(qpdf.exit_code == 0 || qpdf.exit_code == 3) << qpdf.out;  // 3: warnings
            EXPECT_EQ(std::strtol(qpdf.out.c_str(), nullptr, 10), 0);
            EXPECT_EQ(counted.status, 0);
            EXPECT_EQ(counted.text, "0");
            EXPECT_EQ(measured.status, 0);
            EXPECT_EQ(measured.text, "[]");
            continue;
        }
        // Where qpdf fails with its error status, both exports must fail with status 6 rather than
        // report an empty document.
        EXPECT_EQ(qpdf.exit_code, 2);
        EXPECT_EQ(counted.status, 6);
        // The two exports word the same fault differently: page_count puts "parser error: " before
        // the syntax error and measure_pages does not.
        EXPECT_EQ(counted.text, "page_count failed: parser error: syntax error: " + c.reason);
        EXPECT_EQ(measured.status, 6);
        EXPECT_EQ(measured.text, "measure_pages failed: syntax error: " + c.reason);
    }
}
