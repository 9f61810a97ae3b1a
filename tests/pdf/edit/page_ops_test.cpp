// Page edits checked by what poppler reads from the saved file: page count,
// the text of each page, and the rotation pdfinfo reports.

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/content_pdf.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Object;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

// Three pages under a nested tree whose root holds the MediaBox and the
// font; the middle node rotates its one page by 90 degrees.
std::string three_pages() {
    const auto content = [](const std::string& word) {
        return fvtest::stream_body("", "BT /F 24 Tf 72 700 Td (" + word + ") Tj ET");
    };
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] "
                        "/Resources << /Font << /F 9 0 R >> >> >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
                    {4, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R] /Count 1 /Rotate 90 >>"},
                    {5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"},
                    {6, content("Alpha")},
                    {7, content("Bravo")},
                    {8, content("Charlie")},
                    {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {10, "<< /Type /Page /Parent 4 0 R /Contents 7 0 R >>"}});
}

struct Seen {
    std::vector<std::string> words;  // each page's text, trimmed
    std::vector<int> rotations;
};

// What poppler reads from the saved document, page by page.
Seen seen(const pdf::edit::EditableDoc& doc) {
    Seen result;
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    if (!bytes) return result;
    fvtest::TempDir dir;
    const auto path = fvtest::quote(dir.file("pages.pdf").string());
    fvtest::write_file(dir.file("pages.pdf"), *bytes);
    const std::string text = fvtest::run("pdftotext -layout " + path + " -").out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
        std::string page = text.substr(start, end - start);
        const auto first = page.find_first_not_of(" \n");
        page = first == std::string::npos ? "" : page.substr(first, page.find_last_not_of(" \n") - first + 1);
        result.words.push_back(page);
    }
    const std::string info = fvtest::run("pdfinfo -f 1 -l 99 " + path).out;
    for (std::size_t at = 0; (at = info.find(" rot: ", at)) != std::string::npos; at += 6) {
        result.rotations.push_back(std::stoi(info.substr(at + 6)));
    }
    return result;
}

using Words = std::vector<std::string>;

}  // namespace

class PageOps : public ::testing::Test {
protected:
    void SetUp() override {
        FV_REQUIRE_TOOL("pdftotext");
        FV_REQUIRE_TOOL("pdfinfo");
    }
};

TEST_F(PageOps, DeleteReorderAndRotate) {
    auto doc = load(three_pages());
    const Seen before = seen(doc);
    EXPECT_EQ(before.words, Words({"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(before.rotations, std::vector<int>({0, 90, 0}));

    doc.reorder_pages(std::vector<std::size_t>{0, 0, 1});  // not a permutation: ignored
    doc.reorder_pages(std::vector<std::size_t>{2, 0});     // too short: ignored
    doc.reorder_pages(std::vector<std::size_t>{2, 0, 1});
    doc.rotate_page(2, 180);   // Bravo inherits 90: 270
    doc.rotate_page(1, -450);  // Alpha: 270
    doc.rotate_page(3, 90);    // out of range
    const Seen turned = seen(doc);
    EXPECT_EQ(turned.words, Words({"Charlie", "Alpha", "Bravo"}));
    EXPECT_EQ(turned.rotations, std::vector<int>({0, 270, 270}));

    doc.rotate_page(2, 360 * 5 + 90);  // wraps to 0
    doc.delete_page(0);
    doc.delete_page(5);
    const Seen after = seen(doc);
    EXPECT_EQ(after.words, Words({"Alpha", "Bravo"}));
    EXPECT_EQ(after.rotations, std::vector<int>({270, 0}));
    EXPECT_TRUE(doc.objects.contains(8)) << "a deleted page's content stays until optimisation";
}

TEST_F(PageOps, ExtractKeepsInheritedAttributes) {
    const auto doc = load(three_pages());
    const auto extracted = doc.extract_pages(std::vector<std::size_t>{1, 7, 1});
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->pages.size(), 2u);
    const Seen result = seen(*extracted);
    EXPECT_EQ(result.words, Words({"Bravo", "Bravo"}));
    EXPECT_EQ(result.rotations, std::vector<int>({90, 90}));
    // Page, content and font, from 3; nothing of the other pages.
    EXPECT_EQ(extracted->objects.size(), 5u);
    EXPECT_EQ(extracted->next_id, 6u);
    EXPECT_EQ(seen(doc).words.size(), 3u) << "the source is unchanged";

    const auto none = doc.extract_pages(std::vector<std::size_t>{3});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->pages.empty());
    EXPECT_FALSE(none->to_bytes());
}

TEST_F(PageOps, MergeAppendsPagesAndSelfMergeDoubles) {
    auto doc = load(three_pages());
    doc.delete_page(2);
    const auto other = load(three_pages());
    ASSERT_TRUE(doc.merge(other));
    Seen result = seen(doc);
    EXPECT_EQ(result.words, Words({"Alpha", "Bravo", "Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(result.rotations, std::vector<int>({0, 90, 0, 90, 0}));

    ASSERT_TRUE(doc.merge(doc));
    result = seen(doc);
    EXPECT_EQ(result.words.size(), 10u);
    EXPECT_EQ(result.words[9], "Charlie");

    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::write_file(dir.file("merged.pdf"), *bytes);
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("merged.pdf").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST(PageOpsRefs, ReferencesOutsideTheCopyBecomeNull) {
    const auto source = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Cat 1 0 R "
                                          "/Gone 99 0 R /Kept 4 0 R >>"},
                                      {4, "<< /Own 3 0 R >>"}}));
    const auto extracted = source.extract_pages(std::vector<std::size_t>{0});
    ASSERT_TRUE(extracted);
    const auto& page = *extracted->objects.at(extracted->pages[0]).as_dict();
    EXPECT_EQ(*page.get("Gone"), Object());

    auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}}));
    ASSERT_TRUE(doc.merge(source));
    ASSERT_EQ(doc.pages.size(), 2u);
    const auto& merged = *doc.objects.at(doc.pages[1]).as_dict();
    EXPECT_EQ(*merged.get("Cat"), Object()) << "the other catalog is not copied";
    EXPECT_EQ(*merged.get("Gone"), Object());
    const auto kept = merged.get("Kept")->as_reference();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*doc.objects.at(kept->num).as_dict()->get("Own"), Object(cos::object::Reference{doc.pages[1], 0}));
}
