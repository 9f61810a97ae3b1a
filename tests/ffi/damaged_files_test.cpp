// Damaged files on which poppler and the other readers agree: our page
// count and page text are theirs, and a load and complete save (classic and
// with object streams) keeps every page and its text, as poppler, qpdf and
// MuPDF read the saved file.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folivant.h"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

using fvtest::RawPdf;

namespace {

struct Free {
    void operator()(PdfEditable* d) const { pdf_editable_free(d); }
};
using Handle = std::unique_ptr<PdfEditable, Free>;

const std::uint8_t* bytes_of(const std::string& file) { return reinterpret_cast<const std::uint8_t*>(file.data()); }

std::string last_error() {
    const char* m = pdf_last_error_message();
    return m != nullptr ? m : "<none>";
}

const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string page_at(std::uint32_t contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 4 0 R >> >> "
           "/Contents " +
           std::to_string(contents) + " 0 R >>";
}

std::string shows(const std::string& text) { return "BT /F1 18 Tf 20 100 Td (" + text + ") Tj ET"; }

std::string stream_of(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Catalog 1, tree 2, page 3 showing `text` with content 5, font 4.
void one_page(RawPdf& pdf, const std::string& text, const std::string& catalog = "<< /Type /Catalog /Pages 2 0 R >>") {
    pdf.obj(1, catalog);
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, page_at(5));
    pdf.obj(4, kFont);
    pdf.obj(5, stream_of(shows(text)));
}

// Two pages under a tree the caller writes as object 2: pages 3 and 6
// (content 5 and 7), each without /Type unless `typed`.
void two_pages(RawPdf& pdf, const std::string& tree, bool typed = true) {
    const std::string type = typed ? "/Type /Page " : "";
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, tree);
    pdf.obj(3, "<< " + type + "/Parent 2 0 R /Contents 5 0 R >>");
    pdf.obj(4, kFont);
    pdf.obj(5, stream_of(shows("First page")));
    pdf.obj(6, "<< " + type + "/Parent 2 0 R /Contents 7 0 R >>");
    pdf.obj(7, stream_of(shows("Second page")));
}

const std::string kTreeAttributes = "/MediaBox [0 0 300 200] /Resources << /Font << /F1 4 0 R >> >>";

struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> texts;  // each page's text, in order
    // pdftotext reads the original's text (it cannot when the tree only
    // loops; then pdfinfo's page count and the saved copy's text decide).
    bool poppler_reads_text = true;
    std::function<void(PdfEditable*)> edit;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    {
        // The content's /Length is a reference and its data hold the word
        // endstream: the length decides where the data end.
        RawPdf pdf;
        const std::string data = "% this comment says endstream\n" + shows("Kept whole");
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, page_at(5));
        pdf.obj(4, kFont);
        pdf.obj(5, "<< /Length 6 0 R >>\nstream\n" + data + "\nendstream");
        pdf.obj(6, std::to_string(data.size()));
        pdf.table("<< /Size 7 /Root 1 0 R >>");
        out.push_back({"indirect length", pdf.bytes, {"Kept whole"}, true, {}});
    }
    {
        // The same with the length kept in an object stream.
        RawPdf pdf;
        const std::string data = "% endstream, says the comment\n" + shows("Length from an object stream");
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, page_at(5));
        pdf.obj(4, kFont);
        pdf.obj(5, "<< /Length 6 0 R >>\nstream\n" + data + "\nendstream");
        const std::string members = "6 0 " + std::to_string(data.size());
        pdf.obj(7, "<< /Type /ObjStm /N 1 /First 4 " + stream_of(members).substr(3));
        std::string rows = RawPdf::row(0, 0, 65535);
        for (std::uint32_t n = 1; n <= 5; ++n) rows += RawPdf::row(1, pdf.offsets[n], 0);
        rows += RawPdf::row(2, 7, 0) + RawPdf::row(1, pdf.offsets[7], 0) + RawPdf::row(1, pdf.bytes.size(), 0);
        pdf.xref_stream(8, rows, "/Size 9 /W [1 4 2] /Root 1 0 R");
        out.push_back({"indirect length in an object stream", pdf.bytes, {"Length from an object stream"}, true, {}});
    }
    {
        // An update whose /Prev names its own section: what it lists stands
        // (the catalog and the new content), the rest comes from the
        // recovery scan.
        RawPdf pdf;
        one_page(pdf, "Original text");
        pdf.table("<< /Size 6 /Root 1 0 R >>");
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>");
        pdf.obj(5, stream_of(shows("Updated text")));
        const std::size_t at = pdf.bytes.size();
        pdf.bytes += "xref\n0 2\n" + RawPdf::entry(0, 'f') + RawPdf::entry(pdf.offsets[1], 'n') + "5 1\n" +
                     RawPdf::entry(pdf.offsets[5], 'n') +
                     "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(at) + " >>\nstartxref\n" +
                     std::to_string(at) + "\n%%EOF\n";
        out.push_back({"/Prev back to its own section", pdf.bytes, {"Updated text"}, true, {}});
    }
    {
        RawPdf pdf;
        two_pages(pdf, "<< /Kids [3 0 R 6 0 R] /Count 2 " + kTreeAttributes + " >>", false);
        pdf.table("<< /Size 8 /Root 1 0 R >>");
        out.push_back({"page tree without /Type", pdf.bytes, {"First page", "Second page"}, true, {}});
    }
    {
        RawPdf pdf;
        two_pages(pdf, "<< /Type /Page /Kids [3 0 R 6 0 R] /Count 2 " + kTreeAttributes + " >>");
        pdf.table("<< /Size 8 /Root 1 0 R >>");
        out.push_back({"root typed /Page with /Kids", pdf.bytes, {"First page", "Second page"}, true, {}});
    }
    {
        // The tree leads nowhere, so the pages are the objects typed /Page;
        // one of them also carries /Kids, which the save must not keep.
        RawPdf pdf;
        two_pages(pdf, "<< /Type /Pages /Kids [8 0 R] /Count 2 " + kTreeAttributes + " >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Kids [9 0 R] /Count 1 >>");
        pdf.table("<< /Size 8 /Root 1 0 R >>");
        out.push_back({"page with /Kids found by type", pdf.bytes, {"First page", "Second page"}, false, {}});
    }
    {
        // A content stream named past the highest number readers take: it
        // loads as null, which a saved /Contents array must not keep.
        RawPdf pdf;
        two_pages(pdf, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 " + kTreeAttributes + " >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Contents [9000000 0 R 5 0 R] >>");
        pdf.table("<< /Size 8 /Root 1 0 R >>");
        out.push_back({"content named past the readers' limit", pdf.bytes, {"First page", "Second page"}, false, {}});
    }
    {
        // A chain of nodes ending in one that lists itself: the pages are
        // the objects typed /Page, by number.
        RawPdf pdf;
        two_pages(pdf, "<< /Type /Pages /Kids [8 0 R] /Count 2 " + kTreeAttributes + " >>");
        pdf.obj(8, "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 2 >>");
        pdf.obj(9, "<< /Type /Pages /Parent 8 0 R /Kids [9 0 R] /Count 2 >>");
        pdf.table("<< /Size 10 /Root 1 0 R >>");
        out.push_back({"tree that only loops", pdf.bytes, {"First page", "Second page"}, false, {}});
    }
    {
        RawPdf pdf;
        one_page(pdf, "Catalog kept", "<< /Type /Catalog /Extra 9 0 R 0 R /Pages 2 0 R >>");
        pdf.table("<< /Size 6 /Root 1 0 R >>");
        out.push_back({"stray tokens in the catalog", pdf.bytes, {"Catalog kept"}, true, {}});
    }
    {
        // One object numbered far above the rest: the save writes what
        // exists, not a null for every number between. (Not the highest
        // number readers take: poppler and MuPDF spend seconds and hundreds
        // of megabytes on a table that size, ours or not.)
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, page_at(200003));
        pdf.obj(4, kFont);
        pdf.obj(200003, stream_of(shows("Far away")));
        pdf.table("<< /Size 200004 /Root 1 0 R >>");
        out.push_back({"sparse numbers", pdf.bytes, {"Far away"}, true, {}});
    }
    {
        // A page listed twice gets a copy under a new number; /Fields names
        // the number that copy would take if new numbers only cleared the
        // objects, and flattening must not take the page for a field.
        RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
        pdf.obj(3, page_at(5));
        pdf.obj(4, kFont);
        pdf.obj(5, stream_of(shows("Same page")));
        pdf.table("<< /Size 6 /Root 1 0 R >>");
        out.push_back({"dangling field reference", pdf.bytes, {"Same page", "Same page"}, true,
                       [](PdfEditable* doc) { EXPECT_EQ(pdf_editable_flatten_forms(doc), 0) << last_error(); }});
    }
    return out;
}

long pages_said(const std::string& command, const std::filesystem::path& file) {
    const std::string out = fvtest::run(command + " " + fvtest::quote(file.string()) + " 2>/dev/null").out;
    const auto at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 6));
}

std::string pdftotext_page(const std::filesystem::path& file, std::size_t page) {
    const std::string n = std::to_string(page + 1);
    return fvtest::run("pdftotext -q -f " + n + " -l " + n + " " + fvtest::quote(file.string()) + " - 2>/dev/null").out;
}

std::size_t our_pages(const std::string& file) {
    std::size_t count = 0;
    EXPECT_EQ(pdf_page_count(bytes_of(file), file.size(), &count), 0) << last_error();
    return count;
}

std::string our_page_text(const std::string& file, std::size_t page) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    if (pdf_extract_page_text(bytes_of(file), file.size(), page, &out, &len) != 0) return "<" + last_error() + ">";
    std::string text(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return text;
}

// Our answers on `file` and poppler's, against the pages expected.
void expect_pages(const std::string& file, const std::filesystem::path& path, const std::vector<std::string>& texts,
                  bool poppler_reads_text) {
    fvtest::write_file(path, file);
    EXPECT_EQ(pages_said("pdfinfo", path), static_cast<long>(texts.size()));
    ASSERT_EQ(our_pages(file), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_NE(our_page_text(file, i).find(texts[i]), std::string::npos);
        if (poppler_reads_text) {
            EXPECT_NE(pdftotext_page(path, i).find(texts[i]), std::string::npos);
        }
    }
}

std::string saved(PdfEditable* doc) {
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    if (pdf_editable_to_bytes(doc, &out, &len) != 0) {
        ADD_FAILURE() << last_error();
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return bytes;
}

}  // namespace

TEST(DamagedFiles, ReadAsOtherReadersReadThemAndSavedWhole) {
    FV_REQUIRE_TOOL("pdfinfo");
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("mutool");
    fvtest::TempDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        expect_pages(c.file, dir.file("original.pdf"), c.texts, c.poppler_reads_text);

        const Handle doc(pdf_editable_load(bytes_of(c.file), c.file.size()));
        ASSERT_NE(doc, nullptr) << last_error();
        EXPECT_EQ(pdf_editable_page_count(doc.get()), static_cast<std::int32_t>(c.texts.size()));
        if (c.edit) c.edit(doc.get());
        for (const int compact : {0, 1}) {
            SCOPED_TRACE(compact ? "object streams" : "classic");
            ASSERT_EQ(pdf_editable_compact(doc.get(), compact), 0);
            const std::string copy = saved(doc.get());
            // Time and memory follow the objects written, not their numbers.
            EXPECT_LT(copy.size(), 8192u);
            const auto path = dir.file("saved.pdf");
            expect_pages(copy, path, c.texts, true);
            const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
            EXPECT_EQ(check.exit_code, 0) << check.out;
            EXPECT_EQ(pages_said("mutool info", path), static_cast<long>(c.texts.size()));
        }
    }
}

// A tree that declares pages and yields none, with no object typed /Page
// to fall back on: an error, never 0 pages (or no text) reported as success.
TEST(DamagedFiles, DeclaredPagesThatCannotBeFoundFail) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [8 0 R] /Count 2 >>");
    pdf.obj(8, "<< /Kids [8 0 R] >>");
    pdf.table("<< /Size 9 /Root 1 0 R >>");
    const std::string reason = "the page tree holds no page, though its /Count is 2";

    std::size_t count = 99;
    EXPECT_EQ(pdf_page_count(bytes_of(pdf.bytes), pdf.bytes.size(), &count), 6);
    EXPECT_EQ(last_error(), "page_count failed: parser error: syntax error: " + reason);
    std::uint8_t* out = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(pdf_extract_text(bytes_of(pdf.bytes), pdf.bytes.size(), &out, &len), 6);
    EXPECT_EQ(last_error(), "extract_text failed: syntax error: " + reason);
    EXPECT_EQ(pdf_find_text_json(bytes_of(pdf.bytes), pdf.bytes.size(), "page", 1, &out, &len), 6);
    EXPECT_EQ(last_error(), "find_text failed: syntax error: " + reason);
    fvtest::TempDir dir;
    EXPECT_EQ(pdf_extract_images_to_dir(bytes_of(pdf.bytes), pdf.bytes.size(), dir.file("images").string().c_str(), &count), 6);
    EXPECT_EQ(last_error(), "extract_images failed: syntax error: " + reason);
    EXPECT_EQ(pdf_editable_load(bytes_of(pdf.bytes), pdf.bytes.size()), nullptr);
    EXPECT_EQ(last_error(), "load failed: syntax error: " + reason);
}
