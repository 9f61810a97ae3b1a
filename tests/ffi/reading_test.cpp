// The reading exports as the C interface defines them: statuses, messages
// and the exact JSON.

#include <gtest/gtest.h>

#include "folivant.h"
#include "support/raw_pdf.hpp"

using fvtest::RawPdf;

namespace {

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

// Expects success and returns the JSON, copied out before the buffer is freed.
std::string measure(const std::string& bytes) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_measure_pages_json(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &out, &len), 0);
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

// Page 3 carries no boxes and no rotation, so it takes the defaults the JSON test expects; page 4
// has a MediaBox, a fractional CropBox and /Rotate 90.
std::string two_pages() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0.1 0 300 400.5] /Rotate 90 >>");
    pdf.table("<< /Size 5 /Root 1 0 R >>");
    return pdf.bytes;
}

}  // namespace

TEST(ReadingExports, PageCount) {
    const std::string file = two_pages();
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
    // The value 99 shows whether a call wrote the count.
    std::size_t count = 99;
    EXPECT_EQ(pdf_page_count(data, file.size(), &count), 0);
    EXPECT_EQ(count, 2u);
    // A null count pointer is accepted: the call still parses and returns 0.
    EXPECT_EQ(pdf_page_count(data, file.size(), nullptr), 0);

    count = 99;
    EXPECT_EQ(pdf_page_count(nullptr, 10, &count), 6);
    EXPECT_EQ(last(), "page_count failed: parser error: not a PDF (missing %PDF- header)");
    // A failed call leaves the caller's count as it was.
    EXPECT_EQ(count, 99u);
    const std::string broken = "%PDF-1.7\nno objects at all";
    EXPECT_EQ(pdf_page_count(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size(), &count), 6);
    EXPECT_EQ(last(), "page_count failed: parser error: xref error: recovery found no objects");
    EXPECT_EQ(pdf_page_count(data, file.size(), &count), 0);
    // A successful call clears the message left by the failure before it.
    EXPECT_EQ(pdf_last_error_message(), nullptr);
}

TEST(ReadingExports, MeasurementJson) {
    // Width and height come from the CropBox: 300 - 0.1 = 299.9 and 400.5 - 0 = 400.5, and
    // rotation 90 swaps them into rotatedWidth 400.5 and rotatedHeight 299.9; page 0 has neither
    // box and takes 595.276 by 841.89 for both boxes.
    EXPECT_EQ(measure(two_pages()),
              "[{\"page\":0,\"width\":595.276,\"height\":841.89,\"rotation\":0,\"rotatedWidth\":595.276,"
              "\"rotatedHeight\":841.89,\"mediaBox\":[0,0,595.276,841.89],\"cropBox\":[0,0,595.276,841.89]},"
              "{\"page\":1,\"width\":299.9,\"height\":400.5,\"rotation\":90,\"rotatedWidth\":400.5,"
              "\"rotatedHeight\":299.9,\"mediaBox\":[0,0,612,792],\"cropBox\":[0.1,0,300,400.5]}]");
    // A catalog without /Pages measures as an empty array, not as an error.
    RawPdf no_pages;
    no_pages.obj(1, "<< /Type /Catalog >>");
    no_pages.table("<< /Size 2 /Root 1 0 R >>");
    EXPECT_EQ(measure(no_pages.bytes), "[]");

    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    // Null data with zero length fails as a parse (status 6), not as a null pointer.
    EXPECT_EQ(pdf_measure_pages_json(nullptr, 0, &out, &len), 6);
    EXPECT_EQ(last(), "measure_pages failed: not a PDF (missing %PDF- header)");
    const std::string file = two_pages();
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
    // A null output pointer is status 1, with its own message.
    EXPECT_EQ(pdf_measure_pages_json(data, file.size(), nullptr, &len), 1);
    EXPECT_EQ(last(), "null out parameter");
    // A null length pointer is refused the same way by pdf_inspect_json, and `out` is left null.
    EXPECT_EQ(pdf_inspect_json(data, file.size(), &out, nullptr), 1);
    EXPECT_EQ(last(), "null out parameter");
    EXPECT_EQ(out, nullptr);
}
