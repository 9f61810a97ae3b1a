// Forms of existing documents checked by independent readers: flattening
// keeps the pages and shows the values viewers show (pdftotext), and pages
// copied out or merged in keep working fields (pikepdf, qpdf, ghostscript);
// every widget is drawn as pdftoppm and mutool draw it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "loaded.hpp"
#include "support/content_pdf.hpp"
#include "support/test_fonts.hpp"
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
    ASSERT_TRUE(doc.flatten_forms());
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
    // /Kids that name the page tree, the catalog, a page, a stream, a font
    // and two dictionaries of no type (the page's font names and the
    // document's information): none of them is a field, so none is drawn
    // or deleted. A field without a name whose /Kids lead to a field is
    // part of the tree, and goes.
    auto doc = load(file_of(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font 9 0 R >> "
             "/Annots [2 0 R 6 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /Subtype /Widget /Rect [0 0 9 9] /AP << /N 7 0 R >> >>"},
         {5, "<< /Fields [6 0 R 11 0 R] >>"},
         {6, "<< /T (x) /Kids [2 0 R 1 0 R 4 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>"},
         {7, fvtest::stream_body("", "BT /F 12 Tf 20 200 Td (Kept) Tj ET")},
         {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {9, "<< /F 8 0 R >>"},
         {10, "<< /Title (Kept title) >>"},
         {11, "<< /Kids [12 0 R] >>"},
         {12, "<< /T (y) /FT /Tx >>"}},
        "<< /Root 1 0 R /Info 10 0 R >>"));
    ASSERT_TRUE(doc.flatten_forms());
    EXPECT_TRUE(doc.field_names().empty());
    for (const std::uint32_t gone : {6u, 11u, 12u}) EXPECT_FALSE(doc.objects.contains(gone)) << gone;
    for (const std::uint32_t kept : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u}) {
        EXPECT_TRUE(doc.objects.contains(kept)) << kept;
    }
    const auto saved = save(doc, "flat.pdf");
    const std::string info = fvtest::run("pdfinfo " + fvtest::quote(saved->path)).out;
    EXPECT_NE(info.find("\nPages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Kept title\n"), std::string::npos) << info;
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

namespace {

// Dark pixels inside each rectangle (points, y up, on a page 200 high) of
// each rendering of each file, by pdftoppm and mutool at 144 dpi, a line
// per file: "poppler n n ... mupdf n n ...".
constexpr const char* ink_in_rects = R"py(
import subprocess, sys, tempfile, os
from PIL import Image
rects = [tuple(float(v) for v in r.split(',')) for r in sys.argv[1].split(';')]
def ink(path, rect):
    im = Image.open(path).convert('L')
    k = 2.0
    x0, y0, x1, y1 = rect
    box = im.crop((int(x0 * k), int((200 - y1) * k), int(x1 * k), int((200 - y0) * k)))
    return sum(1 for v in box.getdata() if v < 128)
with tempfile.TemporaryDirectory() as tmp:
    for pdf in sys.argv[2:]:
        pp, mu = os.path.join(tmp, 'pp'), os.path.join(tmp, 'mu.png')
        subprocess.run(['pdftoppm', '-r', '144', '-png', '-singlefile', pdf, pp], check=True,
                       capture_output=True, timeout=CHECKER_TIMEOUT)
        subprocess.run(['mutool', 'draw', '-q', '-r', '144', '-o', mu, pdf, '1'], check=True,
                       capture_output=True, timeout=CHECKER_TIMEOUT)
        print('poppler', *[ink(pp + '.png', r) for r in rects], 'mupdf', *[ink(mu, r) for r in rects])
)py";

// The widgets left on the pages and whether the catalog keeps a form.
constexpr const char* widgets_left = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
left = sum(1 for page in pdf.pages for a in page.get('/Annots', []) if a.get('/Subtype') == '/Widget')
print(left, '/AcroForm' in pdf.Root)
)py";

// A page 200 points square whose annotations are `annots`; the catalog
// refers to the form 5 0 R when `form` holds its body.
std::string widget_page(const std::string& annots, const std::string& form,
                        std::vector<std::pair<std::uint32_t, std::string>> objects) {
    objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R" + std::string(form.empty() ? "" : " /AcroForm 5 0 R") + " >>"});
    objects.push_back({2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"});
    objects.push_back({3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>"});
    if (!form.empty()) objects.push_back({5, form});
    std::sort(objects.begin(), objects.end());
    return file_of(objects);
}

}  // namespace

TEST_F(FormChecked, FlatteningDrawsEveryWidgetAsViewersDo) {
    FV_REQUIRE_TOOL("mutool");
    FV_LOAD_FONT(dejavu, fvtest::fonts::kDejaVuSans);
    // Widgets without an appearance, drawn by their values; the rectangle
    // of each widget with whether viewers show something in it, and the
    // text they show. With `font` DejaVu Sans is registered first; with a
    // `refusal` flattening refuses with it and changes nothing. An `edit`
    // fills the form first: the edited file is then the one viewers draw
    // and read before flattening.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::pair<std::string, bool>> marks;  // "x0,y0,x1,y1", drawn
        const char* text;
        bool font = false;
        const char* refusal = "";
        std::function<void(EditableDoc&)> edit = {};
    };
    const auto done = [](const std::expected<bool, pdf::edit::FormError>& outcome) {
        EXPECT_TRUE(outcome && *outcome) << (outcome ? "no such field" : outcome.error().text);
    };
    // An appearance that fills its box, and one that draws nothing.
    const std::string filled = fvtest::stream_body("/BBox [0 0 20 20]", "0 0 20 20 re f");
    const std::string empty = fvtest::stream_body("/BBox [0 0 20 20]", "");
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const auto showing = [](const char* text) {
        return fvtest::stream_body("/BBox [0 0 160 20] /Resources << /Font << /F 14 0 R >> >>",
                                   std::string("BT /F 10 Tf 2 6 Td (") + text + ") Tj ET");
    };
    const std::string need = "<< /Fields [10 0 R] /NeedAppearances true >>";
    // pdfkit's text field holding a Cyrillic value, without an appearance.
    const std::string cyrillic =
        widget_page("11 0 R", need,
                    {{10, "<< /FT /Tx /T (person) /DA (/Helv 10 Tf 0 g) /Kids [11 0 R] >>"},
                     {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /T (name) /FT /Tx "
                          "/V <FEFF041F044004380432043504420020043C04380440> /Rect [20 120 180 140] >>"}});
    const std::vector<Case> cases = {
        // pdfkit's formCheckbox, checked.
        {"check box",
         widget_page("10 0 R", need,
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /F 4 "
                           "/Rect [50 50 70 70] /DA (/ZaDb 0 Tf 0 g) /MK << >> >>"}}),
         {{"50,50,70,70", true}},
         ""},
        // A radio group with its second button on.
        {"radio group",
         widget_page("11 0 R 12 0 R", need,
                     {{10, "<< /FT /Btn /Ff 49152 /T (pick) /V /b /DA (/ZaDb 0 Tf 0 g) /Kids [11 0 R 12 0 R] >>"},
                      {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Off /Rect [50 50 70 70] >>"},
                      {12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /b /Rect [100 50 120 70] >>"}}),
         {{"50,50,70,70", false}, {"100,50,120,70", true}},
         ""},
        // Pages copied by pdf-lib: widgets, their fields, no form.
        {"no form",
         widget_page("11 0 R 12 0 R", "",
                     {{10, "<< /FT /Tx /T (name) /V (Margarethe) /DA (/Helv 10 Tf 0 g) /Kids [11 0 R] >>"},
                      {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [20 120 180 140] >>"},
                      {12, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes "
                           "/Rect [50 50 70 70] >>"}}),
         {{"20,120,180,140", true}, {"50,50,70,70", true}},
         "Margarethe"},
        // The form lists one field; the page has a widget of another.
        {"unlisted widget",
         widget_page("10 0 R 11 0 R", "<< /Fields [10 0 R] >>",
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /V (Kari) /Rect [20 150 180 170] >>"},
                      {11, "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [20 120 180 140] >>"},
                      {12, "<< /FT /Tx /T (second) /V (Margarethe) /DA (/Helv 10 Tf 0 g) >>"}}),
         {{"20,150,180,170", true}, {"20,120,180,140", true}},
         "Margarethe"},
        // A value set to the right (/Q 2), and a comb field's digits one a
        // cell.
        {"right and comb",
         widget_page("10 0 R 11 0 R", "<< /Fields [10 0 R 11 0 R] /NeedAppearances true >>",
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (r) /Q 2 /V (Right) /DA (/Helv 10 Tf 0 g) "
                           "/Rect [20 150 180 170] >>"},
                      {11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Ff 16777216 /MaxLen 5 /V (12345) "
                           "/DA (/Helv 10 Tf 0 g) /Rect [20 120 180 140] >>"}}),
         {{"20,150,140,170", false}, {"140,150,180,170", true}, {"20,120,30,140", false}, {"148,120,180,140", true}},
         "Right"},
        // A value in Cyrillic with the appearance its producer drew for it
        // (in Latin letters here, to keep the fixture small): Helvetica
        // cannot show the value, so the appearance stays though the form
        // asks for values to be drawn afresh.
        {"value outside WinAnsi",
         widget_page("10 0 R", need,
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V <FEFF041F04400438> "
                           "/Rect [20 120 180 140] /AP << /N 11 0 R >> >>"},
                      {11, fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 160 20] "
                                               "/Resources << /Font << /F 12 0 R >> >>",
                                               "BT /F 10 Tf 2 6 Td (Pri) Tj ET")},
                      {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}),
         {{"20,120,180,140", true}},
         "Pri"},
        // LibreOffice's ticked box: /AS /Yes, whose appearances are named
        // Off and on. Its state has no appearance: the caption is drawn.
        {"state without appearance",
         widget_page("10 0 R", need,
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes "
                           "/MK << /CA (8) >> /Rect [50 50 70 70] /AP << /N << /Off 11 0 R /on 11 0 R >> >> >>"},
                      {11, fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "")}}),
         {{"50,50,70,70", true}},
         ""},
        // A value Helvetica cannot show, drawn in the registered font that
        // shows all of it (mutool draws it, pdftoppm does not)...
        {"value outside WinAnsi without appearance", cyrillic, {{"20,120,180,140", true}}, "Привет мир", true},
        // ... and refused, naming the field, when no font shows it.
        {"value outside WinAnsi without a font", cyrillic, {}, "", false,
         "field 'person.name' has a value Helvetica cannot show and no registered font shows all of it: register "
         "a font with its characters first"},
        // ConTeXt's form: /Fields by reference. Its fields are listed,
        // filled and checked.
        {"fields by reference",
         widget_page("10 0 R 12 0 R", "<< /Fields 9 0 R /DA (/Helv 0 Tf 0 g) >>",
                     {{9, "[10 0 R 12 0 R]"},
                      {10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ines) /DA (/Helv 10 Tf 0 g) "
                           "/Rect [20 120 180 140] /AP << /N 11 0 R >> >>"},
                      {11, showing("Ines")},
                      {12, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off "
                           "/Rect [50 50 70 70] /AP << /N << /Off 13 0 R /Yes 15 0 R >> >> >>"},
                      {13, empty},
                      {14, helvetica},
                      {15, filled}}),
         {{"20,120,180,140", true}, {"50,50,70,70", true}},
         "Kari",
         false,
         "",
         [&](EditableDoc& doc) {
             EXPECT_EQ(doc.field_names(), (std::vector<std::string>{"name", "agree"}));
             done(doc.fill_text_field("name", "Kari"));
             done(doc.set_checkbox("agree", true));
         }},
        // PDFBox's radio buttons and check box: every /AP (and here one
        // /N) by reference, the box's on state named Ja.
        {"appearances by reference",
         widget_page("11 0 R 12 0 R 13 0 R", "<< /Fields [10 0 R 13 0 R] >>",
                     {{10, "<< /FT /Btn /Ff 49152 /T (watch) /V /Off /Kids [11 0 R 12 0 R] >>"},
                      {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Off /Rect [50 50 70 70] "
                           "/AP 20 0 R >>"},
                      {12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Off /Rect [100 50 120 70] "
                           "/AP 21 0 R >>"},
                      {13, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Off /AS /Off "
                           "/Rect [50 120 70 140] /AP 22 0 R >>"},
                      {20, "<< /N << /day 30 0 R /Off 31 0 R >> >>"},
                      {21, "<< /N << /night 30 0 R /Off 31 0 R >> >>"},
                      {22, "<< /N 23 0 R >>"},
                      {23, "<< /Off 31 0 R /Ja 30 0 R >>"},
                      {30, filled},
                      {31, empty}}),
         {{"50,50,70,70", false}, {"100,50,120,70", true}, {"50,120,70,140", true}},
         "",
         false,
         "",
         [&](EditableDoc& doc) {
             done(doc.set_radio("watch", "night"));
             done(doc.set_checkbox("ok", true));
         }},
        // A /Rect by reference: filling draws the new value there.
        {"rectangle by reference",
         widget_page("10 0 R", "<< /Fields [10 0 R] >>",
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (observer) /V (Ines) "
                           "/DA (/Helv 10 Tf 0 g) /Rect 12 0 R /AP << /N 11 0 R >> >>"},
                      {11, showing("Ines")},
                      {12, "[20 120 180 140]"},
                      {14, helvetica}}),
         {{"20,120,180,140", true}},
         "Kari",
         false,
         "",
         [&](EditableDoc& doc) { done(doc.fill_text_field("observer", "Kari")); }},
        // An appearance whose /BBox and /Matrix are objects of their own,
        // turned a quarter to fill its widget, 114 by 30.
        {"box and matrix by reference",
         widget_page("10 0 R", "<< /Fields [10 0 R] >>",
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (turned) /Rect [20 100 134 130] "
                           "/AP << /N 11 0 R >> >>"},
                      {11, fvtest::stream_body("/Type /XObject /Subtype /Form /BBox 12 0 R /Matrix 13 0 R",
                                               "0 0 30 114 re f")},
                      {12, "[0 0 30 114]"},
                      {13, "[0 1 -1 0 0 0]"}}),
         {{"22,102,132,128", true}, {"140,60,195,195", false}, {"5,5,195,95", false}},
         ""},
        // An appearance a million units wide fitted to 114 points: scaled
        // by 0.000228, which four decimals would make 0.0002 (100 points).
        {"tiny scale",
         widget_page("10 0 R", "<< /Fields [10 0 R] >>",
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (tiny) /Rect [20 100 134 130] "
                           "/AP << /N 11 0 R >> >>"},
                      {11, fvtest::stream_body("/Type /XObject /Subtype /Form /BBox [0 0 500000 131579]",
                                               "0 0 500000 131579 re f")}}),
         {{"124,102,132,128", true}, {"140,100,195,130", false}},
         ""},
        // A field without a /DA of its own takes the form's, whose last Tf
        // (at +24) sets the size: the value runs past what 12 points or 8
        // would fill.
        {"the form's default appearance",
         widget_page("10 0 R",
                     "<< /Fields [10 0 R] /NeedAppearances true /DA (/Helv 8 Tf /Helv +24 Tf 0 g) "
                     "/DR << /Font << /Helv 14 0 R >> >> >>",
                     {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (big) /V (WWWW) /Rect [20 100 180 140] >>"},
                      {14, helvetica}}),
         {{"20,100,75,140", true}, {"85,100,105,140", true}, {"130,100,180,140", false}},
         "WWWW"},
        // ... named by its widget when no dictionary of it gives a name (a
        // widget that no form lists).
        {"unnamed value outside WinAnsi without a font",
         widget_page("11 0 R", "",
                     {{11, "<< /Type /Annot /Subtype /Widget /FT /Tx /V <FEFF041F04400438> "
                           "/Rect [20 120 180 140] >>"}}),
         {}, "", false,
         "the field of widget object 11, which has no name, has a value Helvetica cannot show and no registered font "
         "shows all of it: register a font with its characters first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fvtest::TempDir dir;
        const auto input = dir.file("in.pdf");
        auto doc = load(c.file);
        if (c.edit) {
            c.edit(doc);
            const auto edited = doc.to_bytes();
            ASSERT_TRUE(edited);
            fvtest::write_file(input, *edited);
            // What the fill wrote, as viewers read it.
            if (*c.text != '\0') {
                const std::string text = fvtest::run("pdftotext " + fvtest::quote(input.string()) + " -").out;
                EXPECT_NE(text.find(c.text), std::string::npos) << "filled: " << text;
                const std::string mupdf = fvtest::run("mutool draw -q -F txt -o - " + fvtest::quote(input.string())).out;
                EXPECT_NE(mupdf.find(c.text), std::string::npos) << "filled: " << mupdf;
            }
        } else {
            fvtest::write_file(input, c.file);
        }
        if (c.font) doc.register_stamp_font(dejavu);
        if (*c.refusal != '\0') {
            const auto before = doc.to_bytes();
            ASSERT_TRUE(before);
            const auto flattened = doc.flatten_forms();
            ASSERT_FALSE(flattened);
            EXPECT_EQ(flattened.error().text, c.refusal);
            const auto after = doc.to_bytes();
            ASSERT_TRUE(after);
            EXPECT_TRUE(*after == *before);
            continue;
        }
        ASSERT_TRUE(doc.flatten_forms());
        const auto saved = save(doc, "flat.pdf");
        EXPECT_EQ(fvtest::run_python(widgets_left, {saved->path}).out, "0 False\n");
        if (*c.text != '\0') {
            const std::string text = fvtest::run("pdftotext " + fvtest::quote(saved->path) + " -").out;
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
            const std::string mupdf = fvtest::run("mutool draw -q -F txt -o - " + fvtest::quote(saved->path)).out;
            EXPECT_NE(mupdf.find(c.text), std::string::npos) << mupdf;
        }
        std::string rects;
        for (const auto& [rect, drawn] : c.marks) rects += (rects.empty() ? "" : ";") + rect;
        const auto ink = fvtest::run_python(ink_in_rects, {rects, input.string(), saved->path});
        ASSERT_EQ(ink.exit_code, 0) << ink.out;
        std::istringstream lines(ink.out);
        std::string before_line, after_line;
        std::getline(lines, before_line);
        std::getline(lines, after_line);
        // mutool draws every one of these inputs; pdftoppm leaves some out.
        const auto counts = [&](const std::string& line, std::string_view tool) {
            std::istringstream words(line);
            std::string word;
            while (words >> word && word != tool) {
            }
            std::vector<int> n;
            for (std::size_t i = 0; i < c.marks.size() && words >> word; ++i) n.push_back(std::stoi(word));
            return n;
        };
        const auto before = counts(before_line, "mupdf");
        for (const std::string_view tool : {"poppler", "mupdf"}) {
            const auto after = counts(after_line, tool);
            ASSERT_EQ(after.size(), c.marks.size()) << ink.out;
            for (std::size_t i = 0; i < c.marks.size(); ++i) {
                SCOPED_TRACE(c.marks[i].first);
                EXPECT_EQ(before[i] > 0, c.marks[i].second) << "mutool on the input: " << ink.out;
                EXPECT_EQ(after[i] > 0, c.marks[i].second) << tool << " on the flattened file: " << ink.out;
            }
        }
        EXPECT_EQ(qpdf_check(saved->path), "");
    }
}
