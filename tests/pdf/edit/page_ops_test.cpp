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
    // Page, content and font, from 3, and the repeat as a page object of
    // its own; nothing of the other pages.
    EXPECT_EQ(extracted->objects.size(), 6u);
    EXPECT_EQ(extracted->next_id, 7u);
    EXPECT_NE(extracted->pages[0], extracted->pages[1]);
    EXPECT_EQ(seen(doc).words.size(), 3u) << "the source is unchanged";

    const auto none = doc.extract_pages(std::vector<std::size_t>{3});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->pages.empty());
    EXPECT_FALSE(none->to_bytes());

    // A tree that lists one page object twice makes qpdf warn.
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    const auto bytes = extracted->to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::write_file(dir.file("repeated.pdf"), *bytes);
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(dir.file("repeated.pdf").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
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

namespace {

// Three pages, "One" to "Three", and everything that can lead to the
// second: named destinations, outline items (one with a child that leads
// elsewhere), links and the open action. Names are in the catalog's /Dests
// dictionary, or with `tree` in a name tree of strings.
std::string linked_pages(bool tree) {
    const auto content = [](const std::string& word) {
        return fvtest::stream_body("", "BT /F 24 Tf 20 100 Td (" + word + ") Tj ET");
    };
    const auto link = [](const std::string& x, const std::string& where) {
        return "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + x + " 0 " + x + "9 10] " + where + " >>";
    };
    const std::string gone = tree ? "(gone)" : "/Gone";
    const std::string kept = tree ? "(kept)" : "/Kept";
    const std::string names = tree ? "/Names << /Dests << /Kids [9 0 R] >> >>" : "/Dests 9 0 R";
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R " + names + " /Outlines 11 0 R /OpenAction [4 0 R /Fit] >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] "
                        "/Resources << /Font << /F 16 0 R >> >> >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [20 0 R 21 0 R 22 0 R] >>"},
                    {4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
                    {5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [23 0 R] >>"},
                    {6, content("One")},
                    {7, content("Two")},
                    {8, content("Three")},
                    {9, tree ? "<< /Limits [(gone) (kept)] /Names [(gone) [4 0 R /Fit] (kept) << /D [5 0 R /Fit] >>] >>"
                             : "<< /Gone [4 0 R /Fit] /Kept << /D [5 0 R /Fit] >> >>"},
                    {11, "<< /Type /Outlines /First 12 0 R /Last 15 0 R /Count 4 >>"},
                    {12, "<< /Title (A) /Parent 11 0 R /Next 13 0 R /Dest [3 0 R /Fit] >>"},
                    {13, "<< /Title (B) /Parent 11 0 R /Prev 12 0 R /Next 15 0 R /A << /S /GoTo /D [4 0 R /Fit] >> "
                         "/First 14 0 R /Last 14 0 R /Count 1 >>"},
                    {14, "<< /Title (C) /Parent 13 0 R /Dest " + kept + " >>"},
                    {15, "<< /Title (D) /Parent 11 0 R /Prev 13 0 R /Dest " + gone + " >>"},
                    {16, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {20, link("1", "/Dest [4 0 R /Fit]")},
                    {21, link("2", "/A << /S /GoTo /D " + kept + " >>")},
                    {22, link("3", "/Dest " + gone)},
                    {23, link("4", "/Dest [3 0 R /Fit]")}});
}

// Where the saved file leads, as pikepdf reads it: each page's links (to a
// page number, or a name), the names, the outline with its counts, the open
// action and how many page objects the file holds; then each outline item
// and link as MuPDF resolves it, with its warnings for those that lead
// nowhere.
std::string targets(const pdf::edit::EditableDoc& doc) {
    static const char* code = R"py(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
pages = {p.objgen: i for i, p in enumerate(pdf.pages)}
def to(d):
    d = d.get('/D', d) if isinstance(d, pikepdf.Dictionary) else d
    return 'p%d' % pages.get(d[0].objgen, -1) if isinstance(d, pikepdf.Array) else str(d)
for i, p in enumerate(pdf.pages):
    links = [to(a.Dest if '/Dest' in a else a.A.D) for a in p.get('/Annots', []) if a.Subtype == '/Link']
    print('page', i, *links)
root = pdf.Root
if '/Dests' in root:
    print('dests', *(k + '=' + to(v) for k, v in root.Dests.items()))
if '/Names' in root:
    leaf = root.Names.Dests.Kids[0].Names
    print('names', *(str(leaf[i]) + '=' + to(leaf[i + 1]) for i in range(0, len(leaf), 2)))
def walk(item, depth):
    while item is not None:
        print('outline', '-' * depth + str(item.Title), item.get('/Count', ''))
        walk(item.get('/First'), depth + 1)
        item = item.get('/Next')
if '/Outlines' in root:
    print('outlines', root.Outlines.get('/Count', ''))
    walk(root.Outlines.get('/First'), 1)
if '/OpenAction' in root:
    print('open', to(root.OpenAction))
print('page objects', sum(1 for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == '/Page'))
)py";
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    if (!bytes) return {};
    fvtest::TempDir dir;
    const auto path = dir.file("targets.pdf");
    fvtest::write_file(path, *bytes);
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const auto read = fvtest::run_python(code, {path.string()});
    EXPECT_EQ(read.exit_code, 0) << read.out;
    const std::string file = fvtest::quote(path.string());
    auto mupdf = fvtest::run("mutool show " + file + " outline 2>&1; mutool run " +
                             fvtest::quote(FV_SOURCE_DIR "/tests/pdf/edit/links.js") + " " + file + " 2>&1");
    return read.out + mupdf.out;
}

}  // namespace

// Deleting a page takes away every destination, outline item, link and
// open action that led to it; an outline item that goes hands its child to
// its parent. Nothing is left for MuPDF to warn about, and the page itself,
// which nothing leads to any more, is not written.
TEST(PageTargets, DeletedPagesLeaveNothingLeadingToThem) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("mutool");
    for (const bool tree : {false, true}) {
        auto doc = load(linked_pages(tree));
        doc.delete_page(1);
        const std::string kept = tree ? "kept" : "/Kept";
        EXPECT_EQ(targets(doc), "page 0 " + kept + "\npage 1 p0\n" +
                                    (tree ? "names kept=p1\n" : "dests /Kept=p1\n") +
                                    "outlines 2\n"
                                    "outline -A \n"
                                    "outline -C \n"
                                    "page objects 2\n"
                                    "|\t\"A\"\t#page=1&view=Fit\n"
                                    "|\t\"C\"\t#page=2&view=Fit\n"
                                    "mupdf page 0 link #page=2&view=Fit\n"
                                    "mupdf page 1 link #page=1&view=Fit\n");
    }
}

// Pages that move to another document take no names along: links to named
// destinations there name their page, and links to pages left behind go,
// as do the pages themselves.
TEST(PageTargets, ExtractedAndMergedLinksLeadToPagesThatCame) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("mutool");
    for (const bool tree : {false, true}) {
        const auto source = load(linked_pages(tree));
        const auto extracted = source.extract_pages(std::vector<std::size_t>{2, 0});
        ASSERT_TRUE(extracted);
        EXPECT_EQ(targets(*extracted),
                  "page 0 p1\npage 1 p0\npage objects 2\n"
                  "mupdf page 0 link #page=2&view=Fit\n"
                  "mupdf page 1 link #page=1&view=Fit\n");

        auto doc = load(three_pages());
        ASSERT_TRUE(doc.merge(source));
        EXPECT_EQ(targets(doc),
                  "page 0\npage 1\npage 2\npage 3 p4 p5 p4\npage 4\npage 5 p3\npage objects 6\n"
                  "mupdf page 3 link #page=5&view=Fit\n"
                  "mupdf page 3 link #page=6&view=Fit\n"
                  "mupdf page 3 link #page=5&view=Fit\n"
                  "mupdf page 5 link #page=4&view=Fit\n");
    }
}
