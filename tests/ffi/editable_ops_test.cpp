// The exports for incremental updates, page edits and metadata: handle
// and argument checks with their messages, and the main paths end to end.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folivant.h"
#include "support/raw_pdf.hpp"

namespace {

// Deleter that releases an editable document through the C interface's own free function when a
// Handle goes out of scope.
struct Free {
    void operator()(PdfEditable* d) const { pdf_editable_free(d); }
};
using Handle = std::unique_ptr<PdfEditable, Free>;

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

// Builds a minimal file: a catalog, a page tree with two kids, and pages with 100 and 200 point
// media boxes, with object 1 named as root.
std::string two_pages() {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.table("<< /Root 1 0 R >>");
    return pdf.bytes;
}

// Views the bytes in place without copying, so the string must outlive the call.
const uint8_t* data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
const uint8_t* data(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

}  // namespace

// Each export reports a null handle or argument with PDF_STATUS_NULL_POINTER and its own exact
// message; some messages carry the full export name and some a shorter one.
TEST(EditableOpsExports, NullHandlesAndArguments) {
    // Captureless lambdas convert to plain function pointers, which is the type this table holds.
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
    // A null order is refused before its count of 2 is used.
    EXPECT_EQ(pdf_editable_reorder_pages(doc.get(), nullptr, 2), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "reorder: null order");
    PdfEditable* out = nullptr;
    EXPECT_EQ(pdf_editable_extract_pages(doc.get(), nullptr, 1, &out), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "extract_pages: null argument");
    // The message names both the export and the parameter that was null.
    EXPECT_EQ(pdf_editable_set_info(doc.get(), nullptr, "x"), PDF_STATUS_NULL_POINTER);
    EXPECT_EQ(last(), "set_info:key: null string");

    uint8_t* bytes = nullptr;
    size_t len = 0;
    // With no original bytes there is no startxref to chain from, so the incremental writer fails
    // with PDF_STATUS_BUILD.
    EXPECT_EQ(pdf_editable_to_bytes_incremental(doc.get(), nullptr, 0, &bytes, &len), PDF_STATUS_BUILD);
    EXPECT_EQ(last(), "incremental update failed: no startxref");
}

// Pages turn by quarter turns only: any other angle is refused and leaves
// the page as it was.
TEST(EditableOpsExports, RotationIsAMultipleOf90) {
    // The cases run in order on one document, so each expected /Rotate is the running sum modulo
    // 360.
    const std::string file = two_pages();
    Handle doc(pdf_editable_load(data(file), file.size()));
    ASSERT_TRUE(doc);
    // The sum runs 90, then 90 - 450 = -360, which is 0; then INT32_MIN + 38 = -2147483610, which
    // is -90 modulo 360 and so 270; then 270 + 270 = 540, which is 180. The refused 91 leaves 180.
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
        // Labels any failure with the angle being tried.
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(pdf_editable_rotate_page(doc.get(), 0, c.degrees), c.status);
        if (c.status != PDF_STATUS_OK) {
            EXPECT_EQ(last(), "pdf_editable_rotate_page: " + std::to_string(c.degrees) +
                                  " degrees is not a multiple of 90");
        } else {
            // A successful rotation leaves no error message.
            EXPECT_EQ(pdf_last_error_message(), nullptr);
        }
        uint8_t* out = nullptr;
        size_t len = 0;
        ASSERT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len), PDF_STATUS_OK);
        const std::string saved(reinterpret_cast<char*>(out), len);
        pdf_buffer_free(out, len);
        if (c.rotate == nullptr) {
            // The refusals come before any accepted angle, so the saved file must not contain
            // /Rotate at all.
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
    // {1, 0} swaps the two pages.
    EXPECT_EQ(pdf_editable_reorder_pages(doc.get(), order, 2), PDF_STATUS_OK);
    // Merging the document with itself appends its own two pages, giving four.
    EXPECT_EQ(pdf_editable_merge(doc.get(), doc.get()), PDF_STATUS_OK);
    EXPECT_EQ(pdf_editable_page_count(doc.get()), 4);

    const size_t chosen[] = {0, 3};
    PdfEditable* raw = nullptr;
    // The extracted pages form a new handle owned by extracted. The deletes go from index 1 down
    // to 0, because deleting 0 first would leave index 1 out of range.
    ASSERT_EQ(pdf_editable_extract_pages(doc.get(), chosen, 2, &raw), PDF_STATUS_OK);
    Handle extracted(raw);
    EXPECT_EQ(pdf_editable_page_count(extracted.get()), 2);
    EXPECT_EQ(pdf_editable_delete_page(extracted.get(), 1), PDF_STATUS_OK);
    EXPECT_EQ(pdf_editable_delete_page(extracted.get(), 0), PDF_STATUS_OK);
    EXPECT_EQ(pdf_editable_page_count(extracted.get()), 0);

    EXPECT_EQ(pdf_editable_set_info(doc.get(), "Title", "Grüße"), PDF_STATUS_OK);
    uint8_t* out = nullptr;
    size_t len = 0;
    // get_info returns UTF-8 bytes and a length, and the buffer goes back through pdf_buffer_free.
    ASSERT_EQ(pdf_editable_get_info(doc.get(), "Title", &out, &len), PDF_STATUS_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "Grüße");
    pdf_buffer_free(out, len);
    // A key that is not set is not an error: the call succeeds with length 0.
    ASSERT_EQ(pdf_editable_get_info(doc.get(), "Author", &out, &len), PDF_STATUS_OK);
    EXPECT_EQ(len, 0u);
    pdf_buffer_free(out, len);

    // The update keeps the original bytes as its unchanged prefix, and the new /Info is looked for
    // only after that prefix.
    ASSERT_EQ(pdf_editable_to_bytes_incremental(doc.get(), data(file), file.size(), &out, &len), PDF_STATUS_OK);
    const std::string updated(reinterpret_cast<char*>(out), len);
    pdf_buffer_free(out, len);
    EXPECT_EQ(updated.substr(0, file.size()), file);
    EXPECT_NE(updated.find("/Info ", file.size()), std::string::npos);
}

// A page that is not there, or an order that is not a permutation, is a
// wrong request: every editing export that takes a page index says which
// one and changes nothing.
TEST(EditableOpsExports, WrongPagesFailAndChangeNothing) {
    const std::string file = two_pages();
    Handle doc(pdf_editable_load(data(file), file.size()));
    ASSERT_TRUE(doc);
    // Snapshot of the whole saved file, taken now and compared at the end to prove that no failing
    // call changed anything.
    const auto saved = [&] {
        uint8_t* out = nullptr;
        size_t len = 0;
        EXPECT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len), PDF_STATUS_OK) << last();
        std::string bytes(reinterpret_cast<char*>(out), len);
        pdf_buffer_free(out, len);
        return bytes;
    };
    const std::string before = saved();
    PdfEditable* d = doc.get();
    // Reset before each call; seeing it become 1 would mean that a failing export still reported
    // placing something.
    int32_t placed = -1;
    int32_t lines = -1;
    double height = -1;
    PdfEditable* extracted = nullptr;
    // Index 2 is one past the last page.
    const size_t beyond[] = {0, 2};
    const double rect[] = {0, 0, 10, 10};
    // Only a signature fragment, yet the page error is what gets reported.
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    // std::function is needed here because these lambdas capture by reference.
    const std::pair<std::function<int32_t()>, std::string> cases[] = {
        {[&] { return pdf_editable_delete_page(d, 2); }, "pdf_editable_delete_page"},
        {[&] { return pdf_editable_rotate_page(d, SIZE_MAX, 90); }, "pdf_editable_rotate_page"},
        {[&] { return pdf_editable_extract_pages(d, beyond, 2, &extracted); }, "pdf_editable_extract_pages"},
        {[&] { return pdf_editable_overlay_page(d, 2, data("0 g"), 3); }, "pdf_editable_overlay_page"},
        {[&] { return pdf_editable_redact(d, 2, rect, 1, &placed); }, "pdf_editable_redact"},
        {[&] { return pdf_editable_place_text(d, 2, "x", 1, 1, 10, 0, 0, 0, 0, &placed); }, "pdf_editable_place_text"},
        {[&] { return pdf_editable_place_text_aligned(d, 2, "x", 0, 1, 1, 10, 0, 0, 0, 0, &placed); },
         "pdf_editable_place_text_aligned"},
        {[&] { return pdf_editable_place_text_anchored(d, 2, "x", 0, 0, -1, 1, 1, 10, 0, 0, 0, 0, &placed); },
         "pdf_editable_place_text_anchored"},
        {[&] { return pdf_editable_place_text_font(d, 2, "x", 0, 0, 1, 1, 10, 0, 0, 0, 0, &placed); },
         "pdf_editable_place_text_font"},
        {[&] { return pdf_editable_masked_text(d, 2, "x", 0, 1, 1, 9, 9, 5, 0, 0, 0, 1, 1, 1, &placed); },
         "pdf_editable_masked_text"},
        {[&] { return pdf_editable_masked_text_font(d, 2, "x", 0, 0, 1, 1, 9, 9, 5, 0, 0, 0, 1, 1, 1, &placed); },
         "pdf_editable_masked_text_font"},
        {[&] { return pdf_editable_masked_text_pad(d, 2, "x", 0, 1, -1, 1, 1, 9, 9, 5, 0, 0, 0, 1, 1, 1, 0, &placed); },
         "pdf_editable_masked_text_pad"},
        {[&] { return pdf_editable_masked_text_valign(d, 2, "x", 0, 1, -1, 1, 1, 9, 9, 5, 0, 0, 0, 1, 1, 1, &placed); },
         "pdf_editable_masked_text_valign"},
        {[&] { return pdf_editable_place_paragraph(d, 2, "x", 0, -1, 1, 1, 50, 10, 0, 0, 0, 0, 1, &lines, &placed); },
         "pdf_editable_place_paragraph"},
        {[&] {
             return pdf_editable_place_paragraph_anchored(d, 2, "x", 0, 0, -1, 1, 1, 50, 10, 0, 0, 0, 0, 1, 0, &height,
                                                          &lines, &placed);
         },
         "pdf_editable_place_paragraph_anchored"},
        {[&] { return pdf_editable_draw_image(d, 2, png, sizeof png, 0, 0, 1, 1, 0, &placed); },
         "pdf_editable_draw_image"},
        {[&] { return pdf_editable_draw_image_anchored(d, 2, png, sizeof png, 1, 0, 0, 1, 1, 0, &placed); },
         "pdf_editable_draw_image_anchored"},
        {[&] { return pdf_editable_fill_rect(d, 2, 0, 0, 1, 1, 0, 0, 0, 1, &placed); }, "pdf_editable_fill_rect"},
    };
    // Every editing export that takes a page index fails with PDF_STATUS_UNSUPPORTED and the same
    // message shape, naming the index and the page count.
    for (const auto& [call, label] : cases) {
        placed = -1;
        EXPECT_EQ(call(), PDF_STATUS_UNSUPPORTED) << label;
        // The rotate case passes SIZE_MAX, which shows the index printed in full as an unsigned
        // size_t.
        const std::string index = label == "pdf_editable_rotate_page" ? std::to_string(SIZE_MAX) : "2";
        EXPECT_EQ(last(), label + ": page " + index + " out of range (2 pages)");
        EXPECT_NE(placed, 1) << label;
    }
    // A failed extraction leaves the out pointer null, so there is no handle to free.
    EXPECT_EQ(extracted, nullptr);

    // An order must have one index per page, each in range and none repeated; each kind of error
    // has its own reason.
    const std::pair<std::vector<size_t>, std::string> orders[] = {
        {{1}, "1 index for 2 pages"},
        {{0, 2}, "page 2 out of range (2 pages)"},
        {{1, 1}, "page 1 listed twice"},
    };
    for (const auto& [order, reason] : orders) {
        EXPECT_EQ(pdf_editable_reorder_pages(d, order.data(), order.size()), PDF_STATUS_UNSUPPORTED);
        EXPECT_EQ(last(), "pdf_editable_reorder_pages: " + reason);
    }
    // After all the failures above, the document saves byte for byte as it did before them.
    EXPECT_EQ(saved(), before);
}
