// Numbering, resources, annotations and catalog entries of serialised
// documents, read from the file's own object bodies.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pdf/document.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using pdf::form::FieldKind;
using pdf::form::FormField;

namespace {

// The body of object n, between "n 0 obj" and "endobj".
std::string object_text(const std::string& file, int n) {
    // The leading newline anchors the number at the start of a line, so a search for object 1
    // cannot match inside "11 0 obj".
    const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
    const auto begin = file.find(head);
    // A readable marker instead of an exception lets EXPECT_EQ show which object was absent.
    if (begin == std::string::npos) return "<missing>";
    const auto start = begin + head.size();
    // If no closing endobj is found, the length wraps past the end and substr takes the rest of
    // the file.
    return file.substr(start, file.find("\nendobj\n", start) - start);
}

std::string trailer(const std::string& file) { return file.substr(file.rfind("trailer\n")); }

// Uses EXPECT rather than ASSERT, so a failed build still returns an empty string. Each
// object_text call on that string then yields "<missing>", and every mismatch is reported. The
// qpdf check runs only when the bytes exist and the tool is installed.
std::string serialise(const pdf::Document& doc) {
    const auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    const std::string file = bytes ? fvtest::text(*bytes) : std::string();
    if (bytes && fvtest::have_tool("qpdf")) {
        fvtest::TempDir dir;
        fvtest::write_file(dir.file("doc.pdf"), *bytes);
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("doc.pdf").string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }
    return file;
}

// A 1 by 1 image whose data is a zlib stream; any field not set keeps its default.
images::Image gray_pixel() {
    images::Image image;
    image.data = {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};  // zlib of one 0 byte
    image.width = 1;
    image.height = 1;
    return image;
}

}  // namespace

// Image 0 is never drawn, image 1 on both pages; the font shows text on
// the second page only; the first page has two fields and a link.
TEST(SerializeStructure, NumberingResourcesAndAnnots) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    pdf::Document doc;
    doc.fonts.push_back({sans});
    doc.add_image(gray_pixel());
    doc.add_image(gray_pixel());
    // Targets page index 1, the second page. With no top given, its /Dest in object 15 is [14 0 R
    // /XYZ null null null], pointing at that page's object.
    doc.add_page_sized(200, 200).draw_image(1, 0, 0, 10, 10).link_to_page({1, 2, 3, 4}, 1, std::nullopt);
    // Only this page shows text, yet object 12 lists /F0 as well: both pages name the same font
    // and image resources.
    doc.add_page_sized(300, 150.5).draw_image(1, 5, 5, 10, 10).text(0, 12).at(10, 10).show("Hi");
    // Both fields sit on page 0. Their widgets become objects 9 and 10 and come ahead of the link
    // in that page's /Annots.
    doc.fields.push_back(FormField{FieldKind::Text{"", {10, 10, 50, 30}, false}, "a", 0, 0});
    doc.fields.push_back(FormField{FieldKind::Text{"", {10, 40, 50, 60}, false}, "b", 0, 0});
    const std::string file = serialise(doc);

    // 1 catalog, 2 page tree, 3-7 the font, 8 image 1, 9-10 widgets,
    // 11-12 and 13-14 the pages, 15 the link, 16-20 the form, 21 info.
    EXPECT_EQ(object_text(file, 1), "<< /Type /Catalog /Pages 2 0 R /AcroForm 20 0 R >>");
    EXPECT_EQ(object_text(file, 2), "<< /Type /Pages /Kids [12 0 R 14 0 R] /Count 2 >>");
    EXPECT_NE(object_text(file, 3).find("/Length1"), std::string::npos);
    EXPECT_EQ(object_text(file, 7).substr(0, 40), "<< /Type /Font /Subtype /Type0 /BaseFont");
    EXPECT_NE(object_text(file, 8).find("/Subtype /Image"), std::string::npos);
    // No image object appears after object 8. Image 0, registered but never drawn, gets no object,
    // and the drawn image keeps its id in the name /Im1.
    EXPECT_EQ(file.find("/Subtype /Image", file.find("\n9 0 obj")), std::string::npos);  // once
    EXPECT_NE(object_text(file, 9).find("/T (a)"), std::string::npos);
    EXPECT_NE(object_text(file, 10).find("/T (b)"), std::string::npos);
    EXPECT_EQ(object_text(file, 12),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F0 7 0 R >> "
              "/XObject << /Im1 8 0 R >> >> /Contents 11 0 R /Annots [9 0 R 10 0 R 15 0 R] >>");
    EXPECT_EQ(object_text(file, 14),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 150.5] /Resources << /Font << /F0 7 0 R >> "
              "/XObject << /Im1 8 0 R >> >> /Contents 13 0 R >>");
    EXPECT_EQ(object_text(file, 15),
              "<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /F 4 /Border [0 0 0] /Dest [14 0 R /XYZ null null null] >>");
    EXPECT_NE(object_text(file, 20).find("/Fields [9 0 R 10 0 R]"), std::string::npos);
    EXPECT_EQ(object_text(file, 21), "<< /Creator (folivant 0.4.8) /Producer (folivant 0.4.8) >>");
    // /Size 22 counts objects 0 through 21, where object 0 is the free head of the cross-reference
    // table.
    EXPECT_EQ(trailer(file).substr(0, 44), "trailer\n<< /Size 22 /Root 1 0 R /Info 21 0 R");
    EXPECT_EQ(trailer(file).find("/ID"), std::string::npos);
}

// A link on a page without widgets gets a new /Annots entry at the end; a
// URI target is written as the text's bytes.
TEST(SerializeStructure, LinksWithoutWidgets) {
    pdf::Document doc;
    doc.add_page_sized(100, 100).links.push_back(
        pdf::LinkAnnot{pdf::LinkTarget::Uri{"https://example.org/\xC3\xA9"}, {0, 0, 10.25, 10}});
    // Added after the URI link, so it becomes object 6 and takes the second /Annots slot. Its top
    // of 55.5 sits between the two nulls of /Dest.
    doc.pages[0].link_to_page({0, 20, 10, 30}, 0, 55.5);
    const std::string file = serialise(doc);
    EXPECT_EQ(object_text(file, 4),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> /Contents 3 0 R "
              "/Annots [5 0 R 6 0 R] >>");
    // Each URI byte at or above 0x80 is written as a three-digit octal escape; for example, 0xC3
    // is 195, which is octal 303.
    EXPECT_EQ(object_text(file, 5),
              "<< /Type /Annot /Subtype /Link /Rect [0 0 10.25 10] /F 4 /Border [0 0 0] "
              "/A << /S /URI /URI (https://example.org/\\303\\251) >> >>");
    EXPECT_EQ(object_text(file, 6),
              "<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] /F 4 /Border [0 0 0] /Dest [4 0 R /XYZ null 55.5 null] >>");
}

// Graphics become artifacts; the text object, its tagged run and the
// figure take MCIDs 0, 1 and 2; the pages name their parent-tree keys.
TEST(SerializeStructure, TaggedContentAndCatalog) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    pdf::Document doc;
    doc.tagged = true;
    doc.version = HeaderVersion::V2_0;
    doc.fonts.push_back({sans});
    doc.add_image(gray_pixel());
    pdf::Page& page = doc.add_page_sized(100, 100);
    page.content().rect(0, 0, 5, 5).fill();
    // The first show opens the text object, which takes MCID 0 under /P.
    pdf::text::TextObject& text = page.text(0, 10);
    text.at(1, 1).show("a");
    // A show action carrying the Span tag gets its own marked-content run, MCID 1, inside the same
    // BT/ET pair.
    text.actions.emplace_back(pdf::text::Action::Show{std::nullopt, "b", 0, 10, false, pdf::tag::StructTag::Span});
    // Places image 0 at x 1, y 2 with width 3 and height 4. The content writes this as "3 0 0 4 1
    // 2 cm" before /Im0 Do, tagged with MCID 2.
    page.items.emplace_back(pdf::PageItem::Figure{"", 0, 1, 2, 3, 4});
    page.images.insert(0);
    // A second page with no content still gets its own parent-tree key, StructParents 1.
    doc.add_page_sized(100, 100);
    const std::string file = serialise(doc);

    // 3-7 the font, 8 the image, 9-10 and 11-12 the pages, 13 the tree root.
    const std::string content = object_text(file, 9);
    // The filled rectangle, drawn first, is wrapped as an /Artifact and takes no MCID.
    EXPECT_NE(content.find("stream\n/Artifact BMC\n0 0 5 5 re\nf\nEMC\n/P <</MCID 0>> BDC\nBT\n"),
              std::string::npos) << content;
    EXPECT_NE(content.find("/Span <</MCID 1>> BDC\n/F0 10 Tf\n"), std::string::npos) << content;
    EXPECT_NE(content.find("ET\nEMC\n/Figure <</MCID 2>> BDC\nq\n3 0 0 4 1 2 cm\n/Im0 Do\nQ\nEMC\n"),
              std::string::npos) << content;
    EXPECT_NE(object_text(file, 10).find("/Contents 9 0 R /StructParents 0 /Tabs /S >>"), std::string::npos);
    EXPECT_NE(object_text(file, 12).find("/Contents 11 0 R /StructParents 1 /Tabs /S >>"), std::string::npos);
    EXPECT_EQ(object_text(file, 1),
              "<< /Type /Catalog /Pages 2 0 R /Version /2.0 /MarkInfo << /Marked true >> /StructTreeRoot 13 0 R "
              "/Lang (en-US) /ViewerPreferences << /DisplayDocTitle true >> >>");
    // Figure leaf with an empty Alt; nothing of PDF/A.
    EXPECT_NE(file.find("/S /Figure /Pg 10 0 R /K 2 /P 14 0 R /Alt () >>"), std::string::npos);
    EXPECT_EQ(file.find("/Metadata"), std::string::npos);
    EXPECT_EQ(file.substr(0, 8), "%PDF-2.0");
}

// What each conformance level does to the header, the catalog, the font
// CIDSet, the information dictionary and the file identifier.
TEST(SerializeStructure, ConformanceLevels) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    // Each row gives the expected header and whether the file has a catalog /Version entry, a font
    // /CIDSet, a trailer /Info and a trailer /ID.
    struct Case {
        PdfaLevel level;
        HeaderVersion version;
        const char* header;
        bool version_entry, cidset, info, id;
    };
    // PDF/A-1b forces a 1.4 header, while PDF/A-2b and 3a keep the requested version. Each PDF/A-4
    // variant writes 2.0 with a /Version entry and drops /CIDSet and /Info, whatever version was
    // asked for. Each PDF/A row has /ID; the plain rows have none.
    const Case cases[] = {
        {PdfaLevel::None, HeaderVersion::V1_5, "%PDF-1.5", false, false, true, false},
        {PdfaLevel::None, HeaderVersion::V2_0, "%PDF-2.0", true, false, true, false},
        {PdfaLevel::A1b, HeaderVersion::V1_7, "%PDF-1.4", false, true, true, true},
        {PdfaLevel::A2b, HeaderVersion::V1_7, "%PDF-1.7", false, true, true, true},
        {PdfaLevel::A3a, HeaderVersion::V1_5, "%PDF-1.5", false, true, true, true},
        {PdfaLevel::A4, HeaderVersion::V1_7, "%PDF-2.0", true, false, false, true},
        {PdfaLevel::A4e, HeaderVersion::V1_4, "%PDF-2.0", true, false, false, true},
        {PdfaLevel::A4f, HeaderVersion::V1_7, "%PDF-2.0", true, false, false, true},
    };
    for (const Case& c : cases) {
        const auto level = static_cast<int>(c.level);
        pdf::Document doc;
        doc.pdfa = c.level;
        doc.version = c.version;
        doc.fonts.push_back({sans});
        doc.add_page_sized(100, 100).text(0, 10).at(1, 1).show("x");
        // Every case carries an attachment, since PDF/A-4f refuses to serialise without one. The
        // PDF/A rows expect it under /AF in the catalog.
        doc.attachments.push_back({"f.xml", "text/xml", cos::to_bytes("<x/>"), "", pdf::AfRelationship::Data});
        const std::string file = serialise(doc);
        const std::string catalog = object_text(file, 1);
        EXPECT_EQ(file.substr(0, 8), c.header) << level;
        EXPECT_EQ(catalog.find("/Version /2.0") != std::string::npos, c.version_entry) << level;
        EXPECT_EQ(file.find("/CIDSet") != std::string::npos, c.cidset) << level;
        EXPECT_EQ(trailer(file).find("/Info") != std::string::npos, c.info) << level;
        EXPECT_EQ(trailer(file).find("/ID") != std::string::npos, c.id) << level;
        if (c.level == PdfaLevel::None) continue;
        // The catalog ends with the output intent and the metadata.
        EXPECT_NE(catalog.find("/AF ["), std::string::npos) << level;
        EXPECT_LT(catalog.find("/AF ["), catalog.find("/OutputIntents")) << level;
        // Pins the catalog's last two entries: one output-intent reference, then the metadata
        // reference, then the closing of the dictionary.
        EXPECT_TRUE(std::regex_search(catalog, std::regex(R"( /OutputIntents \[\d+ 0 R\] /Metadata \d+ 0 R >>$)")))
            << level << catalog;
    }
}
