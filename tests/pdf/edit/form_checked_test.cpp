// Forms of existing documents checked by independent readers: flattening
// keeps the pages and shows the values viewers show (pdftotext), and pages
// copied out or merged in keep working fields (pikepdf, qpdf, ghostscript).

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/content_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fvtest::edit::file_of;
using fvtest::edit::load;
using pdf::edit::EditableDoc;

namespace {

// Two pages of fields. "who" has a widget on each page (the first without
// an appearance, the second with a stale one), "person.address" is a
// multi-line field two levels down on page 2, "pin" a password on page 1,
// "choice" a drop-down on page 2 whose value is an export name of /Opt. The
// form asks viewers to draw every field afresh.
std::string two_page_form() {
    const std::string stale = fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 200 20] "
                                                  "/Resources << /Font << /Helv 9 0 R >> >>",
                                                  "BT /Helv 10 Tf 2 5 Td (stale) Tj ET");
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 600 800] >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] >>"},
                    {4, "<< /Type /Page /Parent 2 0 R /Annots [12 0 R 13 0 R 8 0 R] >>"},
                    {5, "<< /Fields [6 0 R 7 0 R 8 0 R 11 0 R] /DA (/Helv 0 Tf 0 g) "
                        "/DR << /Font << /Helv 9 0 R >> >> /NeedAppearances true >>"},
                    {6, "<< /T (who) /FT /Tx /V (Ada Lovelace) /Kids [10 0 R 12 0 R] >>"},
                    {7, "<< /T (person) /Kids [15 0 R] >>"},
                    {8, "<< /Type /Annot /Subtype /Widget /T (choice) /FT /Ch /Ff 131072 /Rect [50 500 250 520] "
                        "/Opt [[(a) (Apple)] [(b) (Banana)]] /V (b) /P 4 0 R >>"},
                    {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
                    {10, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 700 250 720] /P 3 0 R >>"},
                    {11, "<< /Type /Annot /Subtype /Widget /T (pin) /FT /Tx /Ff 8192 /V (1234) "
                         "/Rect [50 600 250 620] /P 3 0 R >>"},
                    {12, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 700 250 720] /P 4 0 R "
                         "/AP << /N 20 0 R >> >>"},
                    {13, "<< /Type /Annot /Subtype /Widget /Parent 15 0 R /Rect [50 600 250 650] /P 4 0 R >>"},
                    {15, "<< /T (address) /FT /Tx /Ff 4096 /Parent 7 0 R /Kids [13 0 R] "
                         "/V (Line one\\nLine two) >>"},
                    {20, stale}});
}

struct Saved {
    fvtest::TempDir dir;
    std::string path;
};

std::unique_ptr<Saved> save(const EditableDoc& doc, const std::string& name) {
    auto saved = std::make_unique<Saved>();
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    if (bytes) fvtest::write_file(saved->dir.file(name), *bytes);
    saved->path = saved->dir.file(name).string();
    return saved;
}

// What ghostscript says while it draws the file (nothing for a clean one).
std::string ghostscript(const std::string& path) {
    return fvtest::run("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + fvtest::quote(path) + " 2>&1").out;
}

std::string qpdf_check(const std::string& path) {
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path));
    return check.exit_code == 0 ? "" : check.out;
}

// Each field's full name with its value, and for every widget of every page
// whether its /Parent chain ends at a field that /AcroForm /Fields lists.
constexpr const char* form_listing = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
form = pdf.Root.get('/AcroForm')
roots = set(f.objgen for f in form.Fields) if form is not None else set()
def walk(field, prefix):
    name = prefix + ('.' if prefix else '') + str(field.get('/T', ''))
    kids = [k for k in field.get('/Kids', []) if '/T' in k]
    if kids:
        for k in kids: walk(k, name)
    else:
        print('field', name, str(field.get('/V', '')), len(field.get('/Kids', [])))
for f in (form.Fields if form is not None else []):
    walk(f, '')
if form is not None:
    print('form', str(form.get('/DA')), bool(form.get('/NeedAppearances')), sorted(form.DR.Font.keys()))
for n, page in enumerate(pdf.pages):
    for a in page.get('/Annots', []):
        if a.get('/Subtype') != '/Widget': continue
        at, steps = a, 0
        while '/Parent' in at and steps < 10:
            at, steps = at.Parent, steps + 1
        print('widget', n, at.objgen in roots)
)py";

}  // namespace

class FormChecked : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdftotext", "pdfinfo", "qpdf", "gs"}) FV_REQUIRE_TOOL(tool);
    }
};

TEST_F(FormChecked, FlatteningShowsTheValuesViewersShow) {
    auto doc = load(two_page_form());
    doc.flatten_forms();
    const auto saved = save(doc, "flat.pdf");
    const std::string text = fvtest::run("pdftotext -layout " + fvtest::quote(saved->path) + " -").out;
    const auto pages = text.find('\f');
    ASSERT_NE(pages, std::string::npos) << text;
    const std::string first = text.substr(0, pages);
    const std::string second = text.substr(pages);
    EXPECT_NE(first.find("Ada Lovelace"), std::string::npos) << "a widget without appearance:\n" << text;
    EXPECT_NE(second.find("Ada Lovelace"), std::string::npos) << "a stale appearance drawn afresh:\n" << text;
    EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    EXPECT_NE(first.find("****"), std::string::npos) << "a password shows as asterisks:\n" << text;
    EXPECT_EQ(text.find("1234"), std::string::npos) << text;
    EXPECT_NE(second.find("Line one"), std::string::npos) << text;
    EXPECT_NE(second.find("Line two"), std::string::npos) << text;
    EXPECT_NE(second.find("Banana"), std::string::npos) << "the choice's display text:\n" << text;
    EXPECT_EQ(qpdf_check(saved->path), "");
    EXPECT_EQ(ghostscript(saved->path), "");
}

TEST_F(FormChecked, FlatteningTakesOnlyFieldsAndWidgets) {
    // /Kids that name the page tree, the catalog, a page, a stream and a
    // font: none of them is a field, so none is drawn or deleted.
    auto doc = load(file_of(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F 8 0 R >> >> "
             "/Annots [2 0 R 6 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /Subtype /Widget /Rect [0 0 9 9] /AP << /N 7 0 R >> >>"},
         {5, "<< /Fields [6 0 R] >>"},
         {6, "<< /T (x) /Kids [2 0 R 1 0 R 4 0 R 7 0 R 8 0 R] >>"},
         {7, fvtest::stream_body("", "BT /F 12 Tf 20 200 Td (Kept) Tj ET")},
         {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    doc.flatten_forms();
    EXPECT_TRUE(doc.field_names().empty());
    EXPECT_FALSE(doc.objects.contains(6));
    for (const std::uint32_t kept : {1u, 2u, 3u, 4u, 7u, 8u}) EXPECT_TRUE(doc.objects.contains(kept)) << kept;
    const auto saved = save(doc, "flat.pdf");
    const std::string info = fvtest::run("pdfinfo " + fvtest::quote(saved->path)).out;
    EXPECT_NE(info.find("\nPages:           2\n"), std::string::npos) << info;
    EXPECT_NE(fvtest::run("pdftotext " + fvtest::quote(saved->path) + " -").out.find("Kept"), std::string::npos);
    EXPECT_EQ(qpdf_check(saved->path), "");
}

TEST_F(FormChecked, ExtractedPagesKeepTheirFields) {
    const auto source = load(two_page_form());
    auto extracted = source.extract_pages(std::vector<std::size_t>{1});
    ASSERT_TRUE(extracted);
    const auto saved = save(*extracted, "page2.pdf");
    const auto listing = fvtest::run_python(form_listing, {saved->path});
    ASSERT_EQ(listing.exit_code, 0) << listing.out;
    // "who" keeps only the widget of the copied page; "pin" stays behind.
    EXPECT_EQ(listing.out,
              "field who Ada Lovelace 1\n"
              "field person.address Line one\nLine two 1\n"
              "field choice b 0\n"
              "form /Helv 0 Tf 0 g True ['/Helv']\n"
              "widget 0 True\nwidget 0 True\nwidget 0 True\n");
    const auto source_file = save(source, "source.pdf");
    EXPECT_EQ(ghostscript(saved->path), ghostscript(source_file->path));
    EXPECT_EQ(qpdf_check(saved->path), "");
}

TEST_F(FormChecked, MergedFieldsNeverFuse) {
    auto doc = load(two_page_form());
    const auto other = load(two_page_form());
    ASSERT_TRUE(doc.merge(other));
    ASSERT_TRUE(doc.merge(other));
    const auto saved = save(doc, "merged.pdf");
    const auto names = fvtest::run_python(R"py(
import json, subprocess, sys
out = subprocess.run(['qpdf', '--json', '--json-key=acroform', sys.argv[1]], capture_output=True).stdout
print(' '.join(f['fullname'] for f in json.loads(out)['acroform']['fields']))
)py",
                                          {saved->path});
    EXPECT_EQ(names.out,
              "who pin who person.address choice who_2 pin_2 who_2 person_2.address choice_2 "
              "who_3 pin_3 who_3 person_3.address choice_3\n");
    const auto listing = fvtest::run_python(form_listing, {saved->path});
    EXPECT_NE(listing.out.find("form /Helv 0 Tf 0 g True ['/Helv']\n"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find("False"), std::string::npos) << "every widget's field is listed:\n" << listing.out;
    const auto source_file = save(other, "source.pdf");
    EXPECT_EQ(ghostscript(saved->path), ghostscript(source_file->path));
    EXPECT_EQ(qpdf_check(saved->path), "");
}
