// Forms of existing documents through the C interface: a form made by our
// builder listed, filled, checked and flattened, read back by pikepdf,
// pdftotext and pdftoppm; and the field names of real forms against qpdf's.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "stamp_fixture.hpp"

namespace {

using namespace stamptest;

// Deleter that lets unique_ptr release a builder document through pdf_document_free once
// builder_form returns.
struct FreeDoc {
    void operator()(PdfDocument* d) const { pdf_document_free(d); }
};

// One 600 x 800 page with two text fields, a check box, a radio group and
// a drop-down list, all empty.
std::string builder_form() {
    // The handle is owned here and freed when the function returns, after the written bytes have
    // been copied out.
    std::unique_ptr<PdfDocument, FreeDoc> doc(pdf_document_new());
    EXPECT_EQ(pdf_document_add_page_sized(doc.get(), 600, 800), 0) << last();
    // The rectangle 72,700 to 300,724 is the same one that the flattening test later scans for the
    // filled-in text.
    EXPECT_EQ(pdf_document_text_field(doc.get(), "buyer.name", 0, nullptr, 72, 700, 300, 724, 0), 0) << last();
    EXPECT_EQ(pdf_document_text_field(doc.get(), "buyer.city", 0, nullptr, 72, 660, 300, 684, 0), 0) << last();
    EXPECT_EQ(pdf_document_checkbox(doc.get(), "agree", 0, 0, 72, 600, 96, 624), 0) << last();
    // Each button takes four numbers, so this holds two buttons: 72,540 to 96,564 and 120,540 to
    // 144,564. The export names pair with them in order, which makes "card" the left button and
    // "cash" the right one.
    const double rects[] = {72, 540, 96, 564, 120, 540, 144, 564};
    const char* exports[] = {"card", "cash"};
    EXPECT_EQ(pdf_document_radio_group(doc.get(), "pay", 0, 2, rects, exports, 0), 0) << last();
    // The drop-down's options go in as one newline-separated string.
    EXPECT_EQ(pdf_document_dropdown(doc.get(), "size", 0, "S\nM\nL", -1, 72, 480, 300, 504, 0), 0) << last();
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_document_write(doc.get(), &out, &len), 0) << last();
    // The bytes are copied into the string before the buffer is freed, so the returned string owns
    // its own copy.
    std::string file(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return file;
}

// Returns the names as one newline-separated string in field order, or an empty string when the
// document has no fields.
std::string field_names(PdfEditable* doc) {
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pdf_editable_field_names(doc, &out, &len), 0) << last();
    std::string names(reinterpret_cast<const char*>(out), len);
    pdf_buffer_free(out, len);
    return names;
}

// Dark pixels in a widget's rectangle (page coordinates, 800 high page).
int dark_pixels(const Raster& page, int x0, int y0, int x1, int y1) {
    // Converts a widget's rectangle, given with y pointing up, into raster rows with row = 800 -
    // y. For 72,700 to 300,724 that scans rows 76 to 99. Indexing pixels straight from points only
    // works if the raster has one pixel per point.
    int dark = 0;
    for (int y = 800 - y1; y < 800 - y0; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Pixel p = page.at(x, y);
            // A pixel counts as dark when its three channels sum to less than 300, which is an
            // average below 100.
            if (p.r + p.g + p.b < 300) ++dark;
        }
    }
    return dark;
}

}  // namespace

TEST(FormExports, BuilderFormFilledCheckedAndFlattened) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdftoppm");
    fvtest::TempDir dir;
    auto doc = open(builder_form());
    EXPECT_EQ(field_names(doc.get()), "buyer.name\nbuyer.city\nagree\npay\nsize");

    int32_t placed = -1;
    // The value contains parentheses, which must survive as text. The placed count is 1 when the
    // named field took the value.
    ASSERT_EQ(pdf_editable_fill_text_field(doc.get(), "buyer.name", "Zo\xC3\xAB (Example)", &placed), 0) << last();
    EXPECT_EQ(placed, 1);
    // "XL" is not one of S, M or L, yet the call still sets it, and the value reads back as 'XL'.
    ASSERT_EQ(pdf_editable_set_choice(doc.get(), "size", "XL", &placed), 0);
    EXPECT_EQ(placed, 1);
    // A state of 7 is not 0 or 1, but the box reads back as /On.
    ASSERT_EQ(pdf_editable_set_checkbox(doc.get(), "agree", 7, &placed), 0);
    EXPECT_EQ(placed, 1);
    ASSERT_EQ(pdf_editable_set_radio(doc.get(), "pay", "cash", &placed), 0);
    EXPECT_EQ(placed, 1);
    // "buyer" only groups buyer.name and buyer.city, so the call returns status 0 but places
    // nothing.
    ASSERT_EQ(pdf_editable_fill_text_field(doc.get(), "buyer", "x", &placed), 0);  // not a terminal field
    EXPECT_EQ(placed, 0);
    const auto filled = save(doc.get(), dir, "filled.pdf");

    // The script builds dotted full names. It treats kids that carry /T as child fields and kids
    // without it as widgets. For each terminal field it prints the name, the repr of /V, and the
    // /AS of each widget, so "pay '/cash' /Off,/cash" means the left button is off and the right
    // one is on.
    const auto read_back = fvtest::run_python(R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
def walk(field, prefix):
    name = prefix + ('.' if prefix and '/T' in field else '') + (str(field.T) if '/T' in field else '')
    kids = [k for k in field.get('/Kids', []) if '/T' in k]
    if kids:
        for k in kids: walk(k, name)
    else:
        v = field.get('/V')
        states = [str(w.get('/AS')) for w in field.get('/Kids', [field])]
        print(name, repr(str(v)) if v is not None else None, ','.join(states))
for f in pdf.Root.AcroForm.Fields:
    walk(f, '')
)py",
                                              {filled.string()});
    ASSERT_EQ(read_back.exit_code, 0) << read_back.out;
    EXPECT_NE(read_back.out.find("buyer.name 'Zo\xC3\xAB (Example)'"), std::string::npos) << read_back.out;
    EXPECT_NE(read_back.out.find("size 'XL'"), std::string::npos) << read_back.out;
    EXPECT_NE(read_back.out.find("agree '/On' /On"), std::string::npos) << read_back.out;
    EXPECT_NE(read_back.out.find("pay '/cash' /Off,/cash"), std::string::npos) << read_back.out;

    // After flattening no fields are left. A later request still returns 0 but places nothing.
    ASSERT_EQ(pdf_editable_flatten_forms(doc.get()), 0) << last();
    EXPECT_EQ(field_names(doc.get()), "");
    ASSERT_EQ(pdf_editable_set_checkbox(doc.get(), "agree", 0, &placed), 0);
    EXPECT_EQ(placed, 0);
    const auto flat = save(doc.get(), dir, "flat.pdf");

    const auto text = fvtest::run("pdftotext " + fvtest::quote(flat.string()) + " -");
    EXPECT_NE(text.out.find("Zo\xC3\xAB (Example)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("XL"), std::string::npos) << text.out;
    // Prints whether /AcroForm is still in the catalog and how many annotations page 0 has.
    // Flattening must leave neither.
    const auto gone = fvtest::run_python(R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
print('/AcroForm' in pdf.Root, len(pdf.pages[0].get('/Annots', [])))
)py",
                                         {flat.string()});
    EXPECT_EQ(gone.out, "False 0\n") << gone.out;

    // Every widget looks the same before and after flattening.
    const Raster before(filled, dir);
    const Raster after(flat, dir);
    const int widgets[][4] = {{72, 700, 300, 724}, {72, 600, 96, 624}, {72, 540, 96, 564},
                              {120, 540, 144, 564}, {72, 480, 300, 504}};
    for (const auto& w : widgets) {
        const int b = dark_pixels(before, w[0], w[1], w[2], w[3]);
        const int a = dark_pixels(after, w[0], w[1], w[2], w[3]);
        // The tolerance grows with the count: with 400 dark pixels before, after may differ by up
        // to 22.
        EXPECT_NEAR(a, b, 2 + b / 20) << w[0] << "," << w[1];
    }
    EXPECT_GT(dark_pixels(after, 72, 700, 300, 724), 0);  // the text shows
    // The radio button left off draws less than the one turned on.
    EXPECT_LT(dark_pixels(after, 72, 540, 96, 564), dark_pixels(after, 120, 540, 144, 564));
}

// The /T string of object 6 holds escapes that decode to a newline, a backslash, a tab and a
// carriage return. The listing writes them back escaped so that each name stays on one line, while
// filling a field takes the decoded name.
TEST(FormExports, NamesAreEscapedAndArgumentsChecked) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.obj(5, "<< /Fields [6 0 R 7 0 R] >>");
    pdf.obj(6, "<< /T (a\\nb\\\\c\\td\\re) >>");
    pdf.obj(7, "<< /T (plain) >>");
    pdf.table("<< /Root 1 0 R >>");
    auto doc = open(pdf.bytes);
    EXPECT_EQ(field_names(doc.get()), "a\\nb\\\\c\\td\\re\nplain");
    int32_t placed = -1;
    ASSERT_EQ(pdf_editable_fill_text_field(doc.get(), "a\nb\\c\td\re", "v", &placed), 0);
    EXPECT_EQ(placed, 1);

    // A null handle or a null string gives status 1 and a message naming the call and the
    // argument.
    EXPECT_EQ(pdf_editable_fill_text_field(nullptr, "a", "v", &placed), 1);
    EXPECT_EQ(last(), "pdf_editable_fill_text_field: null handle");
    EXPECT_EQ(pdf_editable_field_names(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(last(), "field_names: null handle");
    EXPECT_EQ(pdf_editable_set_radio(doc.get(), "plain", nullptr, &placed), 1);
    EXPECT_EQ(last(), "set_radio:export: null string");
    // Bytes that are not valid UTF-8 give status 2.
    EXPECT_EQ(pdf_editable_set_choice(doc.get(), "\xFF", "v", &placed), 2);
    EXPECT_EQ(last(), "set_choice:name: not valid UTF-8");
    // A null placed pointer is accepted.
    EXPECT_EQ(pdf_editable_set_checkbox(doc.get(), "plain", 1, nullptr), 0);
}

// Both listings are compared as sets, so order and repeated names do not matter. Corpus files that
// are absent are skipped.
TEST(FormExports, RealFormsListTheFieldsQpdfFinds) {
    FV_REQUIRE_TOOL("qpdf");
    const auto corpus = fvtest::corpus_dir();
    if (!corpus) GTEST_SKIP() << "no corpus";
    for (const char* name : {"sample-form.pdf", "form-filled-by-acrobat.pdf", "fields-two-pages.pdf",
                             "more-choices.pdf", "examples_qtest_set-form-values_form-in.pdf"}) {
        const auto path = *corpus / "qpdf" / name;
        if (!std::filesystem::exists(path)) continue;
        const auto bytes = fvtest::read_file(path);
        auto doc = open(std::string(bytes.begin(), bytes.end()));
        std::set<std::string> ours;
        std::istringstream listing(field_names(doc.get()));
        for (std::string line; std::getline(listing, line);) ours.insert(line);
        const auto qpdf = fvtest::run_python(R"py(
import json, subprocess, sys
out = subprocess.run(['qpdf', '--json', '--json-key=acroform', sys.argv[1]], capture_output=True).stdout
for f in json.loads(out)['acroform']['fields']:
    print(f['fullname'])
)py",
                                             {path.string()});
        ASSERT_EQ(qpdf.exit_code, 0) << qpdf.out;
        std::set<std::string> theirs;
        std::istringstream lines(qpdf.out);
        for (std::string line; std::getline(lines, line);) theirs.insert(line);
        // Checks that the list is not empty, so that two empty sets cannot pass the comparison
        // below.
        EXPECT_FALSE(ours.empty()) << name;
        EXPECT_EQ(ours, theirs) << name;
    }
}

// Every request that names a field of the wrong kind, or a radio state that does not exist, must
// return 11 with its own message and place nothing. The serialized document must also be
// byte-for-byte the same afterwards.
TEST(FormExports, RequestsOfAnotherKindFailAndChangeNothing) {
    auto doc = open(builder_form());
    // Serializes the document in its current state so that it can be compared before and after the
    // refused requests.
    const auto bytes = [&] {
        uint8_t* out = nullptr;
        size_t len = 0;
        EXPECT_EQ(pdf_editable_to_bytes(doc.get(), &out, &len), 0) << last();
        std::string file(reinterpret_cast<const char*>(out), len);
        pdf_buffer_free(out, len);
        return file;
    };
    const std::string before = bytes();
    struct Case {
        std::function<int32_t(int32_t*)> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&](int32_t* p) { return pdf_editable_fill_text_field(doc.get(), "agree", "x", p); },
         "fill_text_field: field 'agree' is a check box, which takes no text"},
        {[&](int32_t* p) { return pdf_editable_set_choice(doc.get(), "pay", "cash", p); },
         "set_choice: field 'pay' is a radio group, which takes no text"},
        {[&](int32_t* p) { return pdf_editable_set_checkbox(doc.get(), "buyer.name", 1, p); },
         "set_checkbox: field 'buyer.name' is a text field, not a check box"},
        {[&](int32_t* p) { return pdf_editable_set_checkbox(doc.get(), "pay", 0, p); },
         "set_checkbox: field 'pay' is a radio group, not a check box"},
        {[&](int32_t* p) { return pdf_editable_set_radio(doc.get(), "size", "M", p); },
         "set_radio: field 'size' is a choice field, not a radio group"},
        {[&](int32_t* p) { return pdf_editable_set_radio(doc.get(), "pay", "cheque", p); },
         "set_radio: no button of field 'pay' has the state 'cheque'"},
    };
    for (const auto& c : cases) {
        int32_t placed = -1;
        EXPECT_EQ(c.call(&placed), 11) << c.message;
        EXPECT_EQ(last(), c.message);
        EXPECT_EQ(placed, 0) << c.message;
    }
    EXPECT_EQ(bytes(), before) << "a refused request changes nothing";
    int32_t placed = -1;
    // "Off" is accepted as a state of the radio group even though no button exports it.
    ASSERT_EQ(pdf_editable_set_radio(doc.get(), "pay", "Off", &placed), 0) << last();
    EXPECT_EQ(placed, 1);
}

// The first name is UTF-16 with a byte-order mark and decodes to "Namé". The second is
// PDFDocEncoding, where byte A0 is the euro sign. Object 8 is a field and its own widget at the
// same time.
TEST(FormExports, NamesAreTextStrings) {
    // UTF-16 with its byte-order mark, and PDFDocEncoding.
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [7 0 R 8 0 R] >>");
    pdf.obj(5, "<< /Fields [6 0 R 8 0 R] >>");
    pdf.obj(6, "<< /T <FEFF004E0061006D00E9> /FT /Tx /Kids [7 0 R] >>");
    pdf.obj(7, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 200 200 220] /P 3 0 R >>");
    pdf.obj(8, "<< /Type /Annot /Subtype /Widget /T <43A0> /FT /Tx /Rect [10 100 200 120] /P 3 0 R >>");
    pdf.table("<< /Root 1 0 R >>");
    auto doc = open(pdf.bytes);
    // The listing gives both names as UTF-8, and each of them can then be used to fill its field.
    EXPECT_EQ(field_names(doc.get()), "Nam\xC3\xA9\nC\xE2\x82\xAC");
    int32_t placed = -1;
    ASSERT_EQ(pdf_editable_fill_text_field(doc.get(), "Nam\xC3\xA9", "Z\xC3\xB6", &placed), 0) << last();
    EXPECT_EQ(placed, 1);
    ASSERT_EQ(pdf_editable_fill_text_field(doc.get(), "C\xE2\x82\xAC", "cost", &placed), 0) << last();
    EXPECT_EQ(placed, 1);
    fvtest::TempDir dir;
    const auto filled = save(doc.get(), dir, "filled.pdf");
    const auto read_back = fvtest::run_python(R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for f in pdf.Root.AcroForm.Fields:
    print(str(f.T), str(f.V))
)py",
                                              {filled.string()});
    EXPECT_EQ(read_back.out, "Nam\xC3\xA9 Z\xC3\xB6\nC\xE2\x82\xAC cost\n");
}
