// Optimisation: the pages render the same (pdftoppm) from a smaller file,
// and the numbers the document stores follow the renumbering.

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/content_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Object;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

// Forty filled rectangles, then one line of text in font /F. The stream is long enough to be worth
// compressing, and the same word always gives the same bytes.
std::string padded_content(const std::string& word) {
    std::string data;
    for (int i = 0; i < 40; ++i) data += "0.5 0.2 0.1 rg 10 " + std::to_string(10 + i * 4) + " 80 2 re f\n";
    return fvtest::stream_body("", data + "BT /F 18 Tf 20 150 Td (" + word + ") Tj ET");
}

// Two pages with identical content streams and identical font
// dictionaries under different numbers, an unused object, and an
// information dictionary that serialises like another object.
std::string wasteful() {
    // Objects 9 to 11 are referenced from nowhere. 10 and 11 match 12, the information dictionary,
    // byte for byte, and only 12 may survive.
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F 7 0 R >> >> >>"},
                    {4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F 8 0 R >> >> >>"},
                    {5, padded_content("Same")},
                    {6, padded_content("Same")},
                    {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {9, "<< /Unused true >>"},
                    {10, "<< /Title (Same) >>"},
                    {11, "<< /Title (Same) >>"},
                    {12, "<< /Title (Same) >>"}},
                   "<< /Root 1 0 R /Info 12 0 R >>");
}

// Renders at 50 dpi. For a two-page file, pdftoppm names the images prefix-1.png and prefix-2.png.
// Joining both means one comparison checks both pages byte for byte.
std::string render(const fvtest::TempDir& dir, const std::string& name, const cos::Bytes& pdf) {
    fvtest::write_file(dir.file(name + ".pdf"), pdf);
    const auto prefix = dir.file(name).string();
    const auto ran = fvtest::run("pdftoppm -r 50 -png " + fvtest::quote(dir.file(name + ".pdf").string()) + " " +
                                 fvtest::quote(prefix));
    EXPECT_EQ(ran.exit_code, 0) << ran.out;
    return fvtest::text(fvtest::read_file(prefix + "-1.png")) + fvtest::text(fvtest::read_file(prefix + "-2.png"));
}

}  // namespace

TEST(EditOptimize, SmallerFileSamePictures) {
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("qpdf");
    auto doc = load(wasteful());
    const auto before = doc.to_bytes();
    ASSERT_TRUE(before);
    doc.optimize();
    // optimize is expected to set compact as well as merge and renumber.
    EXPECT_TRUE(doc.compact);
    const auto after = doc.to_bytes();
    ASSERT_TRUE(after);
    // The expected drop in size comes from removing the duplicates and the unused objects and from
    // compressing the content.
    EXPECT_LT(after->size(), before->size());

    fvtest::TempDir dir;
    EXPECT_EQ(render(dir, "before", *before), render(dir, "after", *after));
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("after.pdf").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;

    // Catalog, tree, two pages, one content stream, one font, information.
    EXPECT_EQ(doc.objects.size(), 7u);
    // A next_id of 8 shows that the seven objects left were renumbered 1 to 7, with no gaps.
    EXPECT_EQ(doc.next_id, 8u);
    const auto& first = *doc.objects.at(doc.pages[0]).as_dict();
    const auto& second = *doc.objects.at(doc.pages[1]).as_dict();
    // After duplicates are merged, the two pages share one content stream and one font; comparing
    // the references checks this.
    EXPECT_EQ(*first.get("Contents"), *second.get("Contents"));
    EXPECT_EQ(*first.get("Resources"), *second.get("Resources"));
    const auto& content = *doc.objects.at(first.get("Contents")->as_reference()->num).as_stream();
    // The surviving content stream is expected to have been compressed with FlateDecode.
    EXPECT_EQ(*content.dict.get("Filter"), Object(cos::object::Name("FlateDecode")));
    EXPECT_EQ(doc.get_info("Title"), "Same") << "the information dictionary is never merged away";
}

TEST(EditOptimize, SmallAndSpecialStreamsStayPlain) {
    // Stream 4 holds just five bytes and stream 5 has a filter that is not real. Stream 6 is the
    // XML metadata; all three must come through optimisation uncompressed.
    auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R] >>"},
                             {4, fvtest::stream_body("", "0 0 m")},
                             {5, fvtest::stream_body("/Filter /Fake", std::string(200, 'a'))},
                             {6, fvtest::stream_body("/Type /Metadata /Subtype /XML", std::string(200, 'x'))}}));
    doc.optimize();
    ASSERT_TRUE(doc.metadata);
    // The metadata keeps its 200 raw bytes, and doc.metadata follows it through renumbering.
    EXPECT_EQ(doc.objects.at(*doc.metadata).as_stream()->data.size(), 200u);
    for (const auto& [num, object] : doc.objects) {
        // The only five-byte stream is the "0 0 m" content; compressing it would not make it
        // smaller.
        if (const auto* stream = object.as_stream(); stream != nullptr && stream->data.size() == 5) {
            EXPECT_FALSE(stream->dict.contains_key("Filter")) << "not worth compressing";
        }
    }
}

TEST(EditOptimize, RenumberedDocumentAsAnIncrementalUpdate) {
    FV_REQUIRE_TOOL("qpdf");
    const std::string base = wasteful();
    auto doc = load(base);
    doc.optimize();
    // The update is appended to the original bytes, so the objects from before the renumbering
    // stay in the file below it.
    const auto updated = doc.to_bytes_incremental(cos::as_bytes(base));
    ASSERT_TRUE(updated);
    const std::string text = fvtest::text(*updated);
    EXPECT_EQ(text.substr(0, base.size()), base);
    // The base file used numbers 0 to 12, so the update's trailer keeps /Size 13 even though the
    // renumbered document needs fewer.
    EXPECT_NE(text.find("/Size 13", base.size()), std::string::npos) << "the base file's size is kept";
    // The update's table must start with object 0 as the head of the free list, in the 20-byte
    // entry form that ends in CR LF.
    EXPECT_NE(text.find("0000000000 65535 f\r\n", base.size()), std::string::npos);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("u.pdf"), *updated);
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("u.pdf").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const auto pages = fvtest::run("qpdf --show-npages " + fvtest::quote(dir.file("u.pdf").string()));
    // qpdf must still find both pages through the new trailer.
    EXPECT_EQ(pages.out, "2\n");
}
