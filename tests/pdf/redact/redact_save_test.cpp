// What a redacted document writes when the save comes later, after other
// edits: what the redactions took away never travels, through a complete
// save, an optimisation or a merge into another document, and what another
// page still draws stays. Checked in the saved file with pikepdf.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/edit/loaded.hpp"
#include "pdf/redact/redact.hpp"
#include "redact_fixture.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;
using folivant::pdf::redact::Rect;

// Two pages under a tree whose /Resources name one image, drawn on both.
// The first page's band (y 180 to 280) holds the image, the text ONESECRET
// and a text field's widget that the second page lists too and the catalog
// names; below it stands ONEKEPT. The second page draws the image in the
// same place and TWOKEPT below it.
std::string two_pages() {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> /Extra 8 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 300] "
               "/Resources << /XObject << /Im1 6 0 R >> >> >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [8 0 R] >>");
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [8 0 R] >>");
    pdf.obj(5, redact::stream("", "q 100 0 0 50 50 200 cm /Im1 Do Q\n"
                                  "BT /F1 12 Tf 50 230 Td (ONESECRET) Tj ET\nBT /F1 12 Tf 50 100 Td (ONEKEPT) Tj ET"));
    pdf.obj(6, redact::stream("/Type /XObject /Subtype /Image /Width 3 /Height 3 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8",
                              "SHAREDIMAGEDATA0123456789AB"));
    pdf.obj(7, redact::stream("", "q 100 0 0 50 50 200 cm /Im1 Do Q\nBT /F1 12 Tf 50 100 Td (TWOKEPT) Tj ET"));
    pdf.obj(8, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (w) /Rect [50 200 150 250] /AP << /N 9 0 R >> >>");
    pdf.obj(9, redact::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]",
                              "BT /F1 12 Tf 2 20 Td (ANNOTNEEDLE) Tj ET"));
    pdf.table("<< /Root 1 0 R /Size 10 >>");
    return pdf.bytes;
}

const Rect band{0, 180, 400, 280};

enum class Step { RedactFirst, RedactSecond, DeleteSecond, Optimize, Flatten };

void apply(edit::EditableDoc& doc, Step step) {
    switch (step) {
        case Step::RedactFirst:
        case Step::RedactSecond: {
            const std::size_t page = step == Step::RedactFirst ? 0 : 1;
            ASSERT_TRUE(folivant::pdf::redact::redact(doc, page, {band}).value_or(false));
            break;
        }
        case Step::DeleteSecond: doc.delete_page(1); break;
        case Step::Optimize: doc.optimize(); break;
        case Step::Flatten: ASSERT_TRUE(doc.flatten_forms()); break;
    }
}

TEST(RedactSave, RemovedObjectsNeverTravelAndSharedOnesStay) {
    FV_REQUIRE_TOOL("qpdf");
    // The image data, the widget's appearance, the first page's old
    // content (ONESECRET in it as written, and as rewritten), the second
    // page's old content and the first page's rewritten content.
    const std::vector<std::string> needles{"SHAREDIMAGEDATA", "ANNOTNEEDLE", "ONESECRET", "4F4E45534543524554",
                                           "TWOKEPT", "4F4E454B455054"};
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool merged;  // merged into another document, which is saved
        const char* held;
    } cases[] = {
        {"the other page still draws the image", {Step::RedactFirst}, false,
         "SHAREDIMAGEDATA\nTWOKEPT\n4F4E454B455054\n"},
        {"both pages lose it", {Step::RedactFirst, Step::RedactSecond}, false, "4F4E454B455054\n"},
        {"the other page is deleted before the save", {Step::RedactFirst, Step::DeleteSecond}, false,
         "4F4E454B455054\n"},
        {"optimised after the redaction", {Step::RedactFirst, Step::Optimize}, false,
         "SHAREDIMAGEDATA\nTWOKEPT\n4F4E454B455054\n"},
        {"redacted again after an optimisation", {Step::RedactFirst, Step::Optimize, Step::RedactSecond}, false,
         "4F4E454B455054\n"},
        {"merged into another document", {Step::RedactFirst, Step::RedactSecond}, true, "4F4E454B455054\n"},
        {"forms flattened after the redaction", {Step::RedactFirst, Step::Flatten}, false,
         "SHAREDIMAGEDATA\nTWOKEPT\n4F4E454B455054\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit::EditableDoc doc = edit::load(two_pages());
        for (const Step step : c.steps) apply(doc, step);
        edit::EditableDoc target =
            edit::load(edit::file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] >>"}}));
        if (c.merged) {
            ASSERT_TRUE(target.merge(doc));
        }
        const auto bytes = (c.merged ? target : doc).to_bytes();
        ASSERT_TRUE(bytes);
        const auto file = dir.file("saved.pdf");
        write_file(file, *bytes);
        const RunResult check = run("qpdf --check " + quote(file.string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_EQ(redact::scan(file, needles), c.held);
    }
}

// Conversion reads every object of the document: what a redaction took
// away is no longer among them.
TEST(RedactSave, ConversionNoLongerMeetsWhatWasRemoved) {
    const std::string file = edit::file_of({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
            "/Resources << /XObject << /Im1 5 0 R >> >> >>"},
        {4, redact::stream("", "q 100 0 0 50 50 200 cm /Im1 Do Q")},
        {5, redact::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /SMask 6 0 R",
                           "A")},
        {6, redact::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8",
                           "B")},
    });
    using folivant::PdfaLevel;
    edit::EditableDoc transparent = edit::load(file);
    EXPECT_FALSE(transparent.convert_to_pdfa(PdfaLevel::A1b));  // the soft mask is refused
    edit::EditableDoc doc = edit::load(file);
    ASSERT_TRUE(folivant::pdf::redact::redact(doc, 0, {band}).value_or(false));
    const auto converted = doc.convert_to_pdfa(PdfaLevel::A1b);
    EXPECT_TRUE(converted) << (converted ? "" : converted.error().message());
}

}  // namespace
