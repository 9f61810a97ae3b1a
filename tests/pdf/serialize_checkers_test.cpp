// A document using every part of the builder, checked by independent
// readers: qpdf, poppler (pdffonts, pdftotext, pdfinfo, pdftoppm) and
// pikepdf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/shape.hpp"
#include "images/png_decode.hpp"
#include "mini_pdf.hpp"
#include "pdf/document.hpp"
#include "support/png_fixture.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using pdf::form::FieldKind;
using pdf::form::FormField;
using pdf::form::RadioButton;
using pdf::outline::Bookmark;

namespace {

// Both strings hold multi-byte UTF-8 characters, so the poppler and pikepdf checks compare text
// that has to survive font encoding and the info and XMP strings, not just ASCII.
const std::string kHeading = "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9";
const std::string kTitle = "\xC3\x9Cn\xC3\xAF" "code title";

// Returns a 2 x 2 image whose pixels are all pure blue, so the rendering test can expect (0, 0,
// 255) at any point inside the area where it is drawn.
images::Image blue_square() {
    cos::Bytes rows;
    // Four pixels at three bytes each give 12 bytes of rows.
    for (int i = 0; i < 4; ++i) rows.insert(rows.end(), {0, 0, 255});
    auto image = images::png_decode::from_png(fvtest::make_png({2, 2, 8, 2, false, rows, {}, {}}));
    // A failed decode is reported but does not stop the test; an empty Image is returned so the
    // document can still be built.
    EXPECT_TRUE(image.has_value());
    return image ? *image : images::Image{};
}

// Two pages (A4, then 300 x 400): a heading, a justified paragraph with
// ligatures, a red rectangle, an image drawn on both pages (as a figure on
// the second), four kinds of fields, two links, a nested outline, two
// attachments, PDF/A-3a with tagging. A second font is registered and never
// used.
pdf::Document full_document(const fonts::font::Font& sans, const fonts::font::Font& serif) {
    pdf::Document doc;
    // The pdffonts check expects only the first registered font to be embedded, because every text
    // object and field below passes font index 0.
    doc.fonts.push_back({sans});
    doc.fonts.push_back({serif});
    // The image is added once and referenced from both pages by this id.
    const pdf::ImageId image = doc.add_image(blue_square());
    // Tagging together with A3a is what makes pikepdf find a structure tree, a Marked flag and
    // pdfaid part 3, conformance A in the XMP.
    doc.tagged = true;
    doc.pdfa = PdfaLevel::A3a;
    // This title is what pdfinfo and the XMP dc:title are expected to report.
    doc.set_info({kTitle, "Ann Author", std::nullopt, "k1, k2", std::nullopt});

    pdf::Page& first = doc.add_page();
    pdf::text::TextObject& heading = first.text(0, 24);
    // pikepdf expects this heading as the first structure element: /H1 on page 0 with marked
    // content id 0.
    heading.tag = pdf::tag::StructTag::H1;
    heading.at(72, 780).show(kHeading);
    pdf::paragraph::Paragraph paragraph;
    // Words such as "office", "affine", "final" and "flat" contain ff, fi, ffi and fl sequences,
    // so pdftotext can only find them if the ligature glyphs map back to their text.
    paragraph.runs.push_back({std::nullopt, 0, 12,
                              "The office keeps fifty affine files in the final flat of the building, "
                              "filed by colour."});
    paragraph.x = 72;
    paragraph.y = 740;
    paragraph.width = 250;
    paragraph.leading = 15;
    paragraph.align = TextAlign::Justify;
    first.paragraph(std::move(paragraph));
    // The rectangle spans x 400 to 500 and y 600 to 650; the rendering test samples (450, 625)
    // inside it.
    first.content().set_fill_rgb(1, 0, 0).rect(400, 600, 100, 50).fill();
    // The image covers x 400 to 460 and y 500 to 560; the rendering test samples (430, 530).
    first.draw_image(image, 400, 500, 60, 60);
    first.links.push_back(pdf::LinkAnnot{pdf::LinkTarget::Uri{"https://example.org/a?b=c"}, {72, 700, 200, 720}});

    pdf::Page& second = doc.add_page_sized(300, 400);
    // pikepdf expects a /Figure element on page 1 with the Alt text given here.
    second.items.emplace_back(pdf::PageItem::Figure{"Blue square", image, 100, 100, 80, 80});
    second.images.insert(image);
    second.text(0, 14).at(20, 360).show("Second page");
    // The link targets page 0 at a top position of 800.
    second.link_to_page({20, 340, 120, 358}, 0, 800.0);

    // "person.name" and "person.colour" share the prefix "person", so the pikepdf walk reaches
    // both through a parent without /FT and joins the names with a dot.
    doc.fields.push_back(FormField{FieldKind::Text{"MMM", {72, 300, 272, 330}, false}, "person.name", 0, 20});
    // A checked box is expected to give /V /On and ink inside its rectangle; the unchecked one
    // gives /Off and a blank rectangle.
    doc.fields.push_back(FormField{FieldKind::Checkbox{{72, 250, 102, 280}, true}, "agree", 0, 0});
    doc.fields.push_back(FormField{FieldKind::Checkbox{{120, 250, 150, 280}, false}, "spam", 0, 0});
    // Selected index 1 picks button "b": pikepdf expects /V /b with both widgets on page 0
    // ("0,0"), and only b's rectangle should show ink.
    doc.fields.push_back(FormField{
        FieldKind::RadioGroup{{RadioButton{{72, 200, 92, 220}, "a"}, RadioButton{{100, 200, 120, 220}, "b"}}, 1},
        "choice", 0, 0});
    // Selected index 1 of {"Red", "Green"} gives the value Green; the page argument 1 puts the
    // widget on the second page.
    doc.fields.push_back(FormField{FieldKind::Dropdown{1, {"Red", "Green"}, {72, 150, 172, 170}, true},
                                   "person.colour", 1, 0});

    // Chapter 1 holds Section 1.1 (with one child) and Section 1.2, so its expected Count is 3 and
    // the outline root's Count is 5. Bookmarks made without a y value print None as their
    // position.
    Bookmark chapter("Chapter 1", 0, 780.0);
    Bookmark section("Section 1.1", 0);
    section.child(Bookmark("Caf\xC3\xA9", 1, 300.0));
    chapter.child(std::move(section)).child(Bookmark("Section 1.2", 1));
    doc.add_bookmark(std::move(chapter)).add_bookmark(Bookmark("Chapter 2", 1));

    // pikepdf sorts attachments by name, so data.xml prints first, while the root AF array keeps
    // this insertion order.
    doc.attachments.push_back({"notes.txt", "text/plain", cos::to_bytes("hello"), "Notes", pdf::AfRelationship::Supplement});
    doc.attachments.push_back({"data.xml", "text/xml", cos::to_bytes("<a/>"), "D\xC3\xA4ta", pdf::AfRelationship::Data});
    return doc;
}

// Each test gets a freshly built document, its serialized bytes and a copy written to a temporary
// directory.
class SerializeCheckers : public ::testing::Test {
protected:
    void SetUp() override {
        sans_bytes_ = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSans);
        serif_bytes_ = fvtest::fonts::font_file(fvtest::fonts::kDejaVuSerif);
        // Skipping in SetUp also skips the test body, so machines without the fonts pass rather
        // than fail.
        if (!sans_bytes_ || !serif_bytes_) GTEST_SKIP() << "DejaVu fonts missing";
        auto sans = fonts::font::Font::from_bytes(*sans_bytes_);
        auto serif = fonts::font::Font::from_bytes(*serif_bytes_);
        ASSERT_TRUE(sans && serif);
        // The paragraph's "fi" must really become one glyph for the ligature
        // to be tested.
        ASSERT_EQ(fonts::shape::shape(*sans, "fi", false).size(), 1u);
        doc_ = full_document(*sans, *serif);
        auto bytes = doc_.to_bytes();
        // A serialization error fails setup and shows the error's message.
        ASSERT_TRUE(bytes) << bytes.error().message();
        bytes_ = std::move(*bytes);
        path_ = dir_.file("full.pdf");
        fvtest::write_file(path_, bytes_);
    }

    std::optional<cos::Bytes> sans_bytes_, serif_bytes_;
    pdf::Document doc_;
    cos::Bytes bytes_;
    fvtest::TempDir dir_;
    std::filesystem::path path_;
};

}  // namespace

TEST_F(SerializeCheckers, QpdfFindsNoFault) {
    FV_REQUIRE_TOOL("qpdf");
    // Passing needs both a zero exit code and qpdf's clean-check message.
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path_.string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;
}

TEST_F(SerializeCheckers, PopplerSeesFontsTextAndDocumentProperties) {
    FV_REQUIRE_TOOL("pdffonts");
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdfinfo");
    const auto fonts = fvtest::run("pdffonts " + fvtest::quote(path_.string()));
    ASSERT_EQ(fonts.exit_code, 0) << fonts.out;
    // The subset tag is expected to be exactly "AAAAAA", so the tag has to be chosen the same way
    // on every run.
    EXPECT_NE(fonts.out.find("AAAAAA+DejaVuSans"), std::string::npos) << fonts.out;
    // Embedded, subset and with a Unicode map: the three yes columns.
    EXPECT_NE(fonts.out.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts.out;
    EXPECT_EQ(fonts.out.find("Serif"), std::string::npos) << fonts.out;  // registered, never used

    // The trailing "-" makes pdftotext write to standard output.
    const auto text = fvtest::run("pdftotext -enc UTF-8 " + fvtest::quote(path_.string()) + " -");
    ASSERT_EQ(text.exit_code, 0) << text.out;
    for (const std::string& word : {kHeading, std::string("office"), std::string("fifty"),
                                   std::string("affine"), std::string("files"), std::string("final"),
                                   std::string("Second page")}) {
        EXPECT_NE(text.out.find(word), std::string::npos) << word << " in\n" << text.out;
    }

    const auto info = fvtest::run("pdfinfo " + fvtest::quote(path_.string()));
    ASSERT_EQ(info.exit_code, 0) << info.out;
    // The padding inside each expected line must match pdfinfo's column layout exactly.
    for (const std::string& line : {"Title:           " + kTitle, std::string("Tagged:          yes"),
                                   std::string("Form:            AcroForm"), std::string("Pages:           2"),
                                   std::string("Page size:       595.276 x 841.89 pts (A4)"),
                                   std::string("PDF version:     1.7")}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
    }
}

TEST_F(SerializeCheckers, PikepdfReadsFormOutlineAttachmentsStructureAndXmp) {
    const std::string script = R"(
import sys, pikepdf, xml.dom.minidom
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root
pages = [p.objgen for p in pdf.pages]
def page_of(ref): return pages.index(ref.objgen)

def fields(f, prefix):
    name = prefix + str(f.T)
    if '/FT' not in f:
        for k in f.Kids: fields(k, name + '.')
        return
    v = f.get('/V')
    widgets = list(f.Kids) if '/Kids' in f else [f]
    print('field', name, str(f.FT), str(v) if v is not None else '-',
          ','.join(str(page_of(w.P)) for w in widgets))
for f in root.AcroForm.Fields: fields(f, '')

def items(first, depth):
    item = first
    while item is not None:
        d = item.get('/Dest')
        dest = '-' if d is None else '%d %s' % (page_of(d[0]), d[3])
        print('  ' * depth + 'bookmark', str(item.Title), int(item.get('/Count', 0)), dest)
        if '/First' in item: items(item.First, depth + 1)
        item = item.get('/Next')
print('outline', int(root.Outlines.Count), str(root.PageMode))
items(root.Outlines.First, 1)

for name, spec in sorted(pdf.attachments.items()):
    o = spec.obj
    print('file', name, str(o.EF.F.Subtype), str(o.AFRelationship), str(o.Desc), spec.get_file().read_bytes())
print('AF', [str(s.UF) for s in root.AF])

tree = root.StructTreeRoot
doc = tree.K[0]
print('struct', str(doc.S), int(tree.ParentTreeNextKey))
for kid in doc.K:
    alt = str(kid.Alt) if '/Alt' in kid else '-'
    print('  elem', str(kid.S), page_of(kid.Pg), int(kid.K), alt)

raw = root.Metadata.read_bytes().decode('utf-8')
xml.dom.minidom.parseString(raw)
with pdf.open_metadata() as meta:
    print('xmp', meta['pdfaid:part'], meta['pdfaid:conformance'], meta['dc:title'], meta['pdf:Producer'])
print('intent', str(root.OutputIntents[0].S), int(root.OutputIntents[0].DestOutputProfile.N))
print('ids equal', pdf.trailer.ID[0] == pdf.trailer.ID[1], len(bytes(pdf.trailer.ID[0])))
print('lang', str(root.Lang), bool(root.MarkInfo.Marked))
)";
    // The script's whole output is compared as one string, so any change in field, bookmark,
    // attachment or structure order fails the test. The ID line expects both trailer ID entries to
    // be equal and 16 bytes long.
    EXPECT_EQ(fvtest::python_out(script, {path_.string()}),
              "field person.name /Tx MMM 0\n"
              "field person.colour /Ch Green 1\n"
              "field agree /Btn /On 0\n"
              "field spam /Btn /Off 0\n"
              "field choice /Btn /b 0,0\n"
              "outline 5 /UseOutlines\n"
              "  bookmark Chapter 1 3 0 780\n"
              "    bookmark Section 1.1 1 0 None\n"
              "      bookmark Caf\xC3\xA9 0 1 300\n"
              "    bookmark Section 1.2 0 1 None\n"
              "  bookmark Chapter 2 0 1 None\n"
              "file data.xml /text/xml /Data D\xC3\xA4ta b'<a/>'\n"
              "file notes.txt /text/plain /Supplement Notes b'hello'\n"
              "AF ['notes.txt', 'data.xml']\n"
              "struct /Document 2\n"
              "  elem /H1 0 0 -\n"
              "  elem /P 0 1 -\n"
              "  elem /Figure 1 0 Blue square\n"
              "  elem /P 1 1 -\n"
              "xmp 3 A " + kTitle + " folivant 0.4.8\n"
              "intent /GTS_PDFA1 3\n"
              "ids equal True 16\n"
              "lang en-US True\n");
}

TEST_F(SerializeCheckers, DrawingAndFieldAppearancesRender) {
    FV_REQUIRE_TOOL("pdftoppm");
    // At 72 dpi one pixel is one point, and y is flipped with H - y because PDF places its origin
    // at the bottom left. With -singlefile only the first page is rendered. ink() looks at each
    // rectangle's interior one pixel in from the edges and counts pixels whose channel sum is
    // below 384.
    const std::string script = R"(
import sys, subprocess
from PIL import Image
path, out = sys.argv[1], sys.argv[2]
subprocess.run(['pdftoppm', '-r', '72', '-png', '-singlefile', path, out], check=True)
img = Image.open(out + '.png').convert('RGB')
H = img.size[1]
def at(x, y): return img.getpixel((x, H - y))
print('red', at(450, 625))
print('image', at(430, 530))
print('paper', at(550, 100))
def ink(x0, y0, x1, y1):
    dark = sum(1 for y in range(H - y1 + 1, H - y0 - 1) for x in range(x0 + 1, x1 - 1)
               if sum(img.getpixel((x, y))) < 384)
    return 'ink' if dark else 'blank'
print('text field', ink(72, 300, 272, 330))
print('checked', ink(72, 250, 102, 280))
print('unchecked', ink(120, 250, 150, 280))
print('radio a', ink(72, 200, 92, 220))
print('radio b', ink(100, 200, 120, 220))
)";
    EXPECT_EQ(fvtest::python_out(script, {path_.string(), dir_.file("page").string()}),
              "red (255, 0, 0)\n"
              "image (0, 0, 255)\n"
              "paper (255, 255, 255)\n"
              "text field ink\n"
              "checked ink\n"
              "unchecked blank\n"
              "radio a blank\n"
              "radio b ink\n");
}

TEST_F(SerializeCheckers, SerialisingAgainGivesTheSameBytes) {
    // Serializing again, and serializing a copy, must both reproduce the bytes from SetUp, so
    // to_bytes must not depend on state left behind by an earlier call.
    const auto again = doc_.to_bytes();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, bytes_);
    const pdf::Document copy = doc_;
    const auto from_copy = copy.to_bytes();
    ASSERT_TRUE(from_copy.has_value());
    EXPECT_EQ(*from_copy, bytes_);
}
