// Inline image data end where the image's size puts them: samples that
// happen to hold " EI " and operators after it are drawn as samples, as
// pdftoppm and mutool draw them, and text extraction and search step over
// the same bytes. Redaction refuses such a page as it refuses every inline
// image, reading none of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "folivant.h"
#include "reference_compare.hpp"
#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string last() {
    const char* m = pdf_last_error_message();
    return m ? m : "<none>";
}

// The export's output (released), or its status and message.
std::string output(std::int32_t status, std::uint8_t* out, std::size_t len) {
    if (status != 0) return "status " + std::to_string(status) + ": " + last();
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

std::string page_text(const std::string& file) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const auto status = pdf_extract_page_text(bytes_of(file), file.size(), 0, &out, &len);
    return output(status, out, len);
}

std::string found(const std::string& file, const char* needle) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    const auto status = pdf_find_text_json(bytes_of(file), file.size(), needle, 1, &out, &len);
    return output(status, out, len);
}

// A lookup table giving each index its own grey.
std::string ramp() {
    std::string hex = "<";
    for (int i = 0; i < 256; ++i) hex += "0123456789ABCDEF"[i >> 4] + std::string(1, "0123456789ABCDEF"[i & 15]);
    return hex + ">";
}

// Run as content, these samples would paint the page red and show "Leak".
const std::string leak = " EI 1 0 0 rg 0 0 200 200 re f (Leak) Tj ";

TEST(InlineImageData, SamplesHoldingEIEndWhereTheSizeSays) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftoppm");
    const struct {
        const char* name;
        std::string dict;
        std::size_t size;  // the bytes the dictionary gives the data
        std::string resources;
        bool compare;  // drawn alike by the reference renderers
        std::string after_id = " ";
        bool poppler = true;
    } cases[] = {
        {"grey", "/W 8 /H 8 /BPC 8 /CS /G", 64, "", true},
        // pdftoppm takes the LF as the first sample, drawing every sample
        // one place on.
        {"crlf", "/W 8 /H 8 /BPC 8 /CS /G", 64, "", true, "\r\n", false},
        {"rgb", "/W 8 /H 4 /BPC 8 /CS /RGB", 96, "", true},
        {"named_space", "/W 8 /H 8 /BPC 8 /CS /Grey", 64,
         "/ColorSpace << /Grey [/Indexed /DeviceGray 255 " + ramp() + "] >>", true},
        // A stencil mask's cells differ by full black between renderers
        // that scale them apart; an ASCII85 image is not drawn inline.
        {"mask", "/W 16 /H 24 /IM true", 48, "", false},
        {"given_length", "/W 2 /H 2 /BPC 8 /CS /G /F /A85 /L 44", 44, "", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string samples = leak;
        samples.resize(c.size, '@');
        const std::string file = text(page_pdf(
            spec("q 100 0 0 100 50 50 cm BI " + c.dict + " ID" + c.after_id + samples +
                     " EI Q BT /F1 12 Tf 10 10 Td (After) Tj ET",
                 "[0 0 200 200]", "", "<< /Font << /F1 5 0 R >> " + c.resources + " >>",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})));

        const std::string extracted = page_text(file);
        EXPECT_NE(extracted.find("After"), std::string::npos) << extracted;
        EXPECT_EQ(extracted.find("Leak"), std::string::npos) << extracted;
        EXPECT_EQ(found(file, "Leak"), "[]");
        EXPECT_NE(found(file, "After").find("\"text\":\"After\""), std::string::npos);
        if (!c.compare) continue;

        std::uint8_t* out = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(pdf_render_page_to_png(bytes_of(file), file.size(), 0, 72, &out, &len), 0) << last();
        const std::string png(reinterpret_cast<const char*>(out), len);
        pdf_buffer_free(out, len);
        write_file(dir.file(std::string(c.name) + ".pdf"), file);
        write_file(dir.file(std::string(c.name) + ".png"), png);
        OurRendering page{c.name, dir.file(std::string(c.name) + ".pdf"), dir.file(std::string(c.name) + ".png")};
        page.poppler = c.poppler;
        expect_close_to_references(dir, {page});
    }
    const std::string file = text(page_pdf(spec("BI /W 8 /H 8 /BPC 8 /CS /G ID " + leak + std::string(24, '@') + " EI",
                                                "[0 0 200 200]")));
    const std::unique_ptr<PdfEditable, void (*)(PdfEditable*)> doc(pdf_editable_load(bytes_of(file), file.size()),
                                                                    pdf_editable_free);
    const double rect[] = {0, 0, 10, 10};
    EXPECT_EQ(pdf_editable_redact(doc.get(), 0, rect, 1, nullptr), PDF_STATUS_REDACT);
    EXPECT_NE(last().find("inline image"), std::string::npos) << last();
}

}  // namespace
