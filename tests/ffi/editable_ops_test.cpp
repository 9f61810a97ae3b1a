// The exports for incremental updates, page edits and metadata: handle
// and argument checks with their messages, and the main paths end to end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "folivant.h"
#include "support/raw_pdf.hpp"

namespace {

struct Free {
    void operator()(PdfEditable* d) const { pdf_editable_free(d); }
};
using Handle = std::unique_ptr<PdfEditable, Free>;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

std::string two_pages() {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.table("<< /Root 1 0 R >>");
    return pdf.bytes;
}

const uint8_t* data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(EditableOpsExports, NullHandlesAndArguments) {
    const std::pair<int32_t (*)(), const char*> cases[] = {
        {[] { return pdf_editable_delete_page(nullptr, 0); }, "pdf_editable_delete_page: null handle"},
        {[] { return pdf_editable_rotate_page(nullptr, 0, 90); }, "pdf_editable_rotate_page: null handle"},
        {[] { return pdf_editable_merge(nullptr, nullptr); }, "pdf_editable_merge: null handle"},
        {[] { return pdf_editable_extract_pages(nullptr, nullptr, 0, nullptr); }, "extract_pages: null handle"},
        {[] { return pdf_editable_get_info(nullptr, "Title", nullptr, nullptr); }, "get_info: null handle"},
        {[] { return pdf_editable_to_bytes_incremental(nullptr, nullptr, 0, nullptr, nullptr); },
         "to_bytes_incremental: null handle"},
        {[] { return pdf_editable_set_xmp(nullptr, nullptr, 0); }, "pdf_editable_set_xmp: null handle"},
    };
    for (const auto& [call, message] : cases) {
        EXPECT_EQ(call(), PDF_STATUS_NULL_POINTER) << message;
        EXPECT_EQ(last(), message);
    }
    EXPECT_EQ(pdf_editable_strip_pdfa(nullptr), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "pdf_editable_strip_pdfa: null handle");

    const std::string file = two_pages();
    Handle doc(pdf_editable_load(data(file), file.size()));
    ASSERT_TRUE(doc);
    EXPECT_EQ(pdf_editable_reorder_pages(doc.get(), nullptr, 2), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "reorder: null order");
    PdfEditable* out = nullptr;
    EXPECT_EQ(pdf_editable_extract_pages(doc.get(), nullptr, 1, &out), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "extract_pages: null argument");
    EXPECT_EQ(pdf_editable_set_info(doc.get(), nullptr, "x"), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "set_info:key: null string");

    uint8_t* bytes = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_editable_to_bytes_incremental(doc.get(), nullptr, 0, &bytes, &len), PDF_STATUS_BUILD);
    EXPECT_EQ(last(), "incremental update failed: no startxref");
}

// Pages turn by quarter turns only: any other angle is refused and leaves
// the page as it was.
TEST(EditableOpsExports, RotationIsAMultipleOf90) {
    const std::string file = two_pages();
    Handle doc(pdf_editable_load(data(file), file.size()));
    ASSERT_TRUE(doc);
    const struct {
        int32_t degrees;
        int32_t status;
        const char* rotate;  // the page's /Rotate after the call
    } cases[] = {
        {45, PDF_STATUS_NULL_POINTER, nullptr},
        {-30, PDF_STATUS_NULL_POINTER, nullptr},
        {1, PDF_STATUS_NULL_POINTER, nullptr},
        {INT32_MAX, PDF_STATUS_NULL_POINTER, nullptr},
        {90, PDF_STATUS_OK, "/Rotate 90"},
        {-450, PDF_STATUS_OK, "/Rotate 0"},
        {INT32_MIN + 38, PDF_STATUS_OK, "/Rotate 270"},  // the lowest multiple of 90
        {270, PDF_STATUS_OK, "/Rotate 180"},
        {91, PDF_STATUS_NULL_POINTER, "/Rotate 180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(pdf_editable_rotate_page(doc.get(), 0, c.degrees), c.status);
        if (c.status != PDF_STATUS_OK) {
            EXPECT_EQ(last(), "pdf_editable_rotate_page: " + std::to_string(c.degrees) +
                                  " degrees is not a multiple of 90");
        } else {
            EXPECT_EQ(pdf_last_error_message(), nullptr);
        }
        uint8_t* out = nullptr;
        size_t len = 0;
        ASSERT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len), PDF_STATUS_OK);
        const std::string saved(reinterpret_cast<char*>(out), len);
        pdf_buffer_free(out, len);
        if (c.rotate == nullptr) {
            EXPECT_EQ(saved.find("/Rotate"), std::string::npos);
        } else {
            EXPECT_NE(saved.find(c.rotate), std::string::npos);
        }
    }
}

TEST(EditableOpsExports, PagesInfoAndUpdate) {
    const std::string file = two_pages();
    Handle doc(pdf_editable_load(data(file), file.size()));
    ASSERT_TRUE(doc);
    const size_t order[] = {1, 0};
    EXPECT_EQ(pdf_editable_reorder_pages(doc.get(), order, 2), PDF_STATUS_OK);
    EXPECT_EQ(pdf_editable_rotate_page(doc.get(), 2, 90), PDF_STATUS_OK);  // out of range: nothing
    EXPECT_EQ(pdf_editable_merge(doc.get(), doc.get()), PDF_STATUS_OK);
    EXPECT_EQ(pdf_editable_page_count(doc.get()), 4);

    const size_t chosen[] = {0, 9};
    PdfEditable* raw = nullptr;
    ASSERT_EQ(pdf_editable_extract_pages(doc.get(), chosen, 2, &raw), PDF_STATUS_OK);
    Handle extracted(raw);
    EXPECT_EQ(pdf_editable_page_count(extracted.get()), 1);
    EXPECT_EQ(pdf_editable_delete_page(extracted.get(), 0), PDF_STATUS_OK);
    EXPECT_EQ(pdf_editable_page_count(extracted.get()), 0);

    EXPECT_EQ(pdf_editable_set_info(doc.get(), "Title", "Grüße"), PDF_STATUS_OK);
    uint8_t* out = nullptr;
    size_t len = 0;
    ASSERT_EQ(pdf_editable_get_info(doc.get(), "Title", &out, &len), PDF_STATUS_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "Grüße");
    pdf_buffer_free(out, len);
    ASSERT_EQ(pdf_editable_get_info(doc.get(), "Author", &out, &len), PDF_STATUS_OK);
    EXPECT_EQ(len, 0u);
    pdf_buffer_free(out, len);

    ASSERT_EQ(pdf_editable_to_bytes_incremental(doc.get(), data(file), file.size(), &out, &len), PDF_STATUS_OK);
    const std::string updated(reinterpret_cast<char*>(out), len);
    pdf_buffer_free(out, len);
    EXPECT_EQ(updated.substr(0, file.size()), file);
    EXPECT_NE(updated.find("/Info ", file.size()), std::string::npos);
}
