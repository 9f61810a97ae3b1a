// Redaction through the C interface: what it reports, and the arguments
// it refuses without touching the document.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pdf/redact/redact_fixture.hpp"
#include "stamp_fixture.hpp"

namespace {

using namespace stamptest;

// Saves the complete document and returns a copy of it, freeing the library's buffer; a failed
// save prints the last error.
std::string bytes_of(PdfEditable* doc) {
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_editable_to_bytes(doc, &out, &len), 0) << last();
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

TEST(RedactExport, RedactsAndReportsThePage) {
    auto doc = open(fvtest::redact::fixture());
    const double rects[] = {0, 0, 400, 300};
    int32_t placed = -1;
    // The rectangle 0 0 400 300 on page 0 covers the fixture's secret text, so one redaction is
    // placed and the saved bytes no longer hold "SECRET".
    ASSERT_EQ(pdf_editable_redact(doc.get(), 0, rects, 1, &placed), 0) << last();
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(bytes_of(doc.get()).find("SECRET"), std::string::npos);
    // A null array is accepted when the count is zero; the call succeeds and `placed` still reads
    // 1 afterwards.
    EXPECT_EQ(pdf_editable_redact(doc.get(), 0, nullptr, 0, &placed), 0) << last();
    EXPECT_EQ(placed, 1);
}

// An update appended to the loaded bytes would keep what was removed.
TEST(RedactExport, OnlyCompleteSavesAfterARedaction) {
    const std::string file = fvtest::redact::fixture();
    const auto* loaded = reinterpret_cast<const uint8_t*>(file.data());
    auto doc = open(file);
    uint8_t* out = nullptr;
    size_t len = 0;
    // Before any redaction an incremental save is allowed; its buffer is freed at once.
    ASSERT_EQ(pdf_editable_to_bytes_incremental(doc.get(), loaded, file.size(), &out, &len), 0) << last();
    pdf_buffer_free(out, len);

    const double rects[] = {0, 0, 400, 300};
    int32_t placed = 0;
    ASSERT_EQ(pdf_editable_redact(doc.get(), 0, rects, 1, &placed), 0) << last();
    // `out` is reset so the check below shows that the refused save handed back no buffer.
    out = nullptr;
    EXPECT_EQ(pdf_editable_to_bytes_incremental(doc.get(), loaded, file.size(), &out, &len), PDF_STATUS_BUILD);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(last(),
              "incremental update failed: the document was redacted; an incremental update would keep the removed "
              "content in the file, save the complete file instead");
    // The complete save is still allowed after the refusal and still leaves out the removed text.
    EXPECT_EQ(bytes_of(doc.get()).find("SECRET"), std::string::npos);
}

// Each refusal must return its status and message, report zero placed redactions and leave the
// saved bytes exactly as they were before the call.
TEST(RedactExport, RefusalsChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string file;
        double rect[4];
        // When set, a null pointer is passed in place of `rect`, with the count still 1.
        bool null_rects;
        int32_t status;
        std::string message;
    } cases[] = {
        {fvtest::redact::fixture(), {0, 0, 1, 1}, true, PDF_STATUS_NULL_POINTER, "redact: null rects"},
        {fvtest::redact::fixture(), {0, nan, 1, 1}, false, PDF_STATUS_UNSUPPORTED, "redact: rectangle is not finite"},
        {fvtest::redact::fixture(), {0, 0, inf, 1}, false, PDF_STATUS_UNSUPPORTED, "redact: rectangle is not finite"},
        {fvtest::redact::fixture("/Filter /DCTDecode"), {0, 0, 1, 1}, false, PDF_STATUS_REDACT,
         "redact failed: page content stream could not be decoded (/Filter /DCTDecode); redaction aborted (nothing "
         "was removed or drawn)"},
        {fvtest::redact::fixture("", "BI /W 1 ID x EI"), {0, 0, 1, 1}, false, PDF_STATUS_REDACT,
         "redact failed: page content has an inline image (BI/EI) that cannot be safely rewritten; redaction "
         "aborted (nothing was removed or drawn)"},
    };
    for (const auto& c : cases) {
        // Each case opens its own document, so an earlier case cannot change what a later one
        // saves.
        auto doc = open(c.file);
        const std::string before = bytes_of(doc.get());
        // The value -1 shows that a refused call still writes 0 to `placed`.
        int32_t placed = -1;
        EXPECT_EQ(pdf_editable_redact(doc.get(), 0, c.null_rects ? nullptr : c.rect, 1, &placed), c.status);
        EXPECT_EQ(last(), c.message);
        EXPECT_EQ(placed, 0);
        EXPECT_EQ(bytes_of(doc.get()), before);
    }
    // With a null document every other argument may be null too; the call reports
    // PDF_STATUS_NULL_POINTER.
    EXPECT_EQ(pdf_editable_redact(nullptr, 0, nullptr, 0, nullptr), PDF_STATUS_NULL_POINTER);
}

}  // namespace
