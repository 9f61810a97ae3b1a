// Loading an existing file as an editable document: the catalog, the page
// list and the rulings on numbers and generations.

#include <gtest/gtest.h>

#include "loaded.hpp"

using namespace folivant;
using cos::object::Object;
using cos::object::Reference;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

const std::string kPage = "<< /Type /Page /Parent 2 0 R >>";

std::size_t distinct(std::vector<std::uint32_t> pages) {
    std::sort(pages.begin(), pages.end());
    return static_cast<std::size_t>(std::unique(pages.begin(), pages.end()) - pages.begin());
}

}  // namespace

TEST(EditLoad, FindsCatalogInfoMetadataAndNumbers) {
    const auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                   {3, kPage},
                                   {9, "<< /Type /Metadata >>"},
                                   {57, "<< /Producer (x) >>"}},
                                  "<< /Root 1 0 R /Info 57 0 R >>"));
    EXPECT_EQ(doc.root, 1u);
    EXPECT_EQ(doc.pages_root, 2u);
    EXPECT_EQ(doc.pages, std::vector<std::uint32_t>({3}));
    EXPECT_EQ(doc.metadata, 9u);
    EXPECT_EQ(doc.info, 57u);
    EXPECT_EQ(doc.next_id, 58u);
    EXPECT_FALSE(doc.objects.contains(4));  // gaps stay gaps
    EXPECT_EQ(doc.version, HeaderVersion::V1_7);
    EXPECT_FALSE(doc.encrypt || doc.id || doc.compact);
}

TEST(EditLoad, DirectInfoAndStreamCatalog) {
    const auto doc = load(file_of({{1, "<< /Pages 2 0 R >>\nstream\nxx\nendstream"},
                                   {2, "<< /Type /Pages /Kids [3 0 R] >>"},
                                   {3, kPage}},
                                  "<< /Root 1 0 R /Info << /Title (t) >> >>"));
    EXPECT_EQ(doc.pages.size(), 1u);
    EXPECT_FALSE(doc.info);
}

// Generations drop to 0 with the objects the save writes as generation 0;
// numbers past the format's limit are not loaded at all, and references to
// them load as null. New numbers go above every reference, dangling ones
// included.
TEST(EditLoad, GenerationsResetAndHugeNumbersDropped) {
    const auto doc = load(file_of({{1, "<< /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 5 R] >>"},
                                   {3, "<< /Type /Page /Contents [4 7 R] /X << /Y 8 2 R /Far 8388608 0 R >> >>"},
                                   {8388608, "(far)"}}));
    ASSERT_EQ(doc.pages, std::vector<std::uint32_t>({3}));
    const cos::object::Dict& page = *doc.objects.at(3).as_dict();
    EXPECT_EQ(page.get("Contents")->as_array()->at(0), Object(Reference{4, 0}));
    EXPECT_EQ(*page.get("X")->as_dict()->get("Y"), Object(Reference{8, 0}));
    EXPECT_EQ(*page.get("X")->as_dict()->get("Far"), Object());
    EXPECT_FALSE(doc.objects.contains(8388608));
    EXPECT_EQ(doc.next_id, 9u);
}

// A new object never takes a number the file knows: not one a dangling
// reference names (a field reference would come to name a lifted page),
// nor one that only the cross-reference data list (object and
// cross-reference streams, which loading drops, members that are never
// referred to, free rows, numbers only a hybrid file's stream lists).
TEST(EditLoad, NewNumbersAboveEveryNumberTheFileKnows) {
    struct Case {
        const char* name;
        std::string file;
        std::uint32_t next_id;
    };
    std::vector<Case> cases;
    {
        // /Fields names 4, the number a lifted direct page would take.
        cases.push_back({"dangling reference",
                         file_of({{1, "<< /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>"},
                                  {2, "<< /Type /Pages /Kids [<< /Type /Page >> 3 0 R] >>"},
                                  {3, kPage}}),
                         6});
    }
    {
        // A classic table whose last rows are free.
        fvtest::RawPdf pdf;
        fvtest::add_simple_document(pdf);
        const std::size_t at = pdf.bytes.size();
        pdf.bytes += "xref\n0 4\n" + fvtest::RawPdf::entry(0, 'f') + fvtest::RawPdf::entry(pdf.offsets[1], 'n') +
                     fvtest::RawPdf::entry(pdf.offsets[2], 'n') + fvtest::RawPdf::entry(pdf.offsets[3], 'n') +
                     "40 2\n" + fvtest::RawPdf::entry(0, 'f') + fvtest::RawPdf::entry(0, 'f') +
                     "trailer\n<< /Size 42 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        cases.push_back({"free rows", pdf.bytes, 42});
    }
    {
        // Object stream 30 holds 3 and 31 (never referred to); the
        // cross-reference stream is 40.
        fvtest::RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        const std::string members = "3 0 31 32 << /Type /Page /Parent 2 0 R >> (unused)";
        pdf.obj(30, "<< /Type /ObjStm /N 2 /First 10 /Length " + std::to_string(members.size()) + " >>\nstream\n" +
                        members + "\nendstream");
        std::string rows = fvtest::RawPdf::row(0, 0, 65535) + fvtest::RawPdf::row(1, pdf.offsets[1], 0) +
                           fvtest::RawPdf::row(1, pdf.offsets[2], 0) + fvtest::RawPdf::row(2, 30, 0);
        rows += fvtest::RawPdf::row(1, pdf.offsets[30], 0) + fvtest::RawPdf::row(2, 30, 1);
        rows += fvtest::RawPdf::row(1, pdf.bytes.size(), 0);
        pdf.xref_stream(40, rows, "/Size 41 /W [1 4 2] /Index [0 4 30 2 40 1] /Root 1 0 R");
        cases.push_back({"object and cross-reference streams", pdf.bytes, 41});
    }
    {
        // A hybrid file: the table lists 1 to 3, its /XRefStm stream also
        // lists 20 (whose object is never referred to) and itself, 21.
        fvtest::RawPdf pdf;
        fvtest::add_simple_document(pdf);
        pdf.obj(20, "(only the stream lists me)");
        const std::string rows =
            fvtest::RawPdf::row(1, pdf.offsets[20], 0) + fvtest::RawPdf::row(1, pdf.bytes.size(), 0);
        const std::size_t stream_at = pdf.xref_stream(21, rows, "/Size 22 /W [1 4 2] /Index [20 2]", false);
        const std::size_t at = pdf.bytes.size();
        pdf.bytes += "xref\n0 4\n" + fvtest::RawPdf::entry(0, 'f') + fvtest::RawPdf::entry(pdf.offsets[1], 'n') +
                     fvtest::RawPdf::entry(pdf.offsets[2], 'n') + fvtest::RawPdf::entry(pdf.offsets[3], 'n') +
                     "trailer\n<< /Size 4 /Root 1 0 R /XRefStm " + std::to_string(stream_at) +
                     " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        cases.push_back({"hybrid stream", pdf.bytes, 22});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = load(c.file);
        EXPECT_EQ(doc.next_id, c.next_id);
        EXPECT_FALSE(doc.objects.contains(c.next_id));
        EXPECT_EQ(doc.pages.size(), c.file.find("<< /Type /Page >>") != std::string::npos ? 2u : 1u);
    }
}

// A file that names the highest number readers take leaves no room above
// it: new objects take the lowest numbers that no object holds or names
// and the file's cross-reference data never listed.
TEST(EditLoad, NewNumbersPastTheLimitComeFromBelow) {
    fvtest::RawPdf pdf;
    pdf.obj(1, "<< /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Page /Contents 8388607 0 R /X 4 0 R >>");  // a page at the tree's number: copied
    const std::size_t at = pdf.bytes.size();
    pdf.bytes += "xref\n0 4\n" + fvtest::RawPdf::entry(0, 'f') + fvtest::RawPdf::entry(pdf.offsets[1], 'n') +
                 fvtest::RawPdf::entry(pdf.offsets[2], 'n') + fvtest::RawPdf::entry(0, 'f') +
                 "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    auto doc = load(pdf.bytes);
    EXPECT_EQ(doc.pages, std::vector<std::uint32_t>({5}));
    EXPECT_EQ(doc.take_id(), 6u);
    EXPECT_EQ(doc.next_id, pdf::edit::max_object_number + 1);
}

// The loader walks the tree as the reader does: a dictionary with /Kids is
// a node whatever its /Type, any other dictionary is a page whatever its
// /Type (a direct one is lifted into an object of its own); a cycle lists
// each page once; numbers and strings in /Kids count for nothing.
TEST(EditLoad, PageTreeShapes) {
    const std::string file = file_of({{1, "<< /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
                                      {3, kPage},
                                      {4, "<< /Kids [2 0 R 5 0 R 7 (x) 6 0 R << /Type /Pages >>] >>"},
                                      {5, "<< /Type /Pagee >>"},
                                      {6, "<< /Type /Page /Kids [8 0 R] >>"},
                                      {8, "<< /Type /Pages /Count 0 >>"}});
    auto doc = load(file);
    EXPECT_EQ(doc.pages, std::vector<std::uint32_t>({3, 5, 8, 9}));
    const auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->page_dicts().size(), doc.pages.size());

    // /Pages names nothing: no pages, and the document still loads.
    doc = load(file_of({{1, "<< /Pages 9 0 R >>"}}));
    EXPECT_TRUE(doc.pages.empty());

    // A tree that yields no page while its /Count says 2: the objects typed
    // /Page, by number; without any, loading fails.
    doc = load(file_of({{1, "<< /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [2 0 R] /Count 2 >>"},
                        {5, kPage},
                        {4, kPage}}));
    EXPECT_EQ(doc.pages, std::vector<std::uint32_t>({4, 5}));
    const auto lost = fvtest::edit::try_load(file_of({{1, "<< /Pages 2 0 R >>"}, {2, "<< /Kids [2 0 R] /Count 2 >>"}}));
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().message(), "syntax error: the page tree holds no page, though its /Count is 2");
}

// A page listed twice is loaded as two pages; the second is a copy with a
// number of its own, so editing one never changes the other.
TEST(EditLoad, PageListedTwiceGetsItsOwnCopy) {
    const auto doc = load(file_of({{1, "<< /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >>"},
                                   {3, "<< /Type /Page /Rotate 90 >>"},
                                   {4, "<< /Type /Pages /Kids [3 0 R] >>"}}));
    ASSERT_EQ(doc.pages.size(), 3u);
    EXPECT_EQ(doc.pages[0], 3u);
    EXPECT_EQ(distinct(doc.pages), 3u);
    EXPECT_EQ(doc.objects.at(doc.pages[1]), doc.objects.at(3));
    EXPECT_EQ(doc.objects.at(doc.pages[2]), doc.objects.at(3));
    EXPECT_EQ(doc.next_id, 7u);
}

// The tree's root and the catalog are rewritten at every save: a page at
// either number moves to a new one.
TEST(EditLoad, PageAtTreeRootOrCatalogNumberMoves) {
    auto doc = load(file_of({{1, "<< /Pages 2 0 R >>"}, {2, "<< /Type /Page /MediaBox [0 0 10 10] >>"}}));
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NE(doc.pages[0], 2u);
    EXPECT_EQ(doc.pages_root, 2u);

    doc = load(file_of({{1, "<< /Pages 1 0 R >>"}}));
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NE(doc.pages[0], 1u);
    EXPECT_NE(doc.pages_root, 1u);
}

// Pages written directly into /Kids become objects of their own.
TEST(EditLoad, DirectPagesAreLifted) {
    const auto doc = load(file_of({{1, "<< /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /MediaBox [0 0 5 5] /Kids [<< /Type /Page >> 3 0 R] >>"},
                                   {3, kPage}}));
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(doc.pages[1], 3u);
    const auto box = pdf::edit::EditableDoc::inherited(doc.objects, doc.pages[0], "MediaBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(pdf::edit::array_numbers(*box->as_array()), std::vector<double>({0, 0, 5, 5}));
}

// Thousands of listings of one large page cannot multiply the memory a
// load takes: past a budget the listings share the page.
TEST(EditLoad, PageCopiesAreBounded) {
    std::string kids;
    for (int i = 0; i < 2000; ++i) kids += "3 0 R ";
    std::string big = "<< /Type /Page /Big [";
    for (int i = 0; i < 2000; ++i) big += "1 ";
    big += "] >>";
    const auto doc = load(file_of({{1, "<< /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [" + kids + "] >>"}, {3, big}}));
    EXPECT_EQ(doc.pages.size(), 2000u);
    EXPECT_LT(doc.objects.size(), 10u);
}

TEST(EditLoad, InheritedStopsAfterThirtyTwoDictionaries) {
    std::vector<std::pair<std::uint32_t, std::string>> objects = {{1, "<< /Pages 2 0 R >>"}};
    // Page 100, then parents 101, 102, ...; only the top one has /Rotate.
    for (std::uint32_t n = 100; n < 140; ++n) {
        objects.push_back({n, "<< /Parent " + std::to_string(n + 1) + " 0 R >>"});
    }
    objects.push_back({140, "<< /Rotate 90 >>"});
    objects.push_back({131, "<< /Parent 132 0 R /CropBox [1 2 3 4] >>"});
    objects.push_back({132, "<< /Parent 133 0 R /MediaBox [1 2 3 4] >>"});
    const auto doc = load(file_of(objects));
    EXPECT_FALSE(pdf::edit::EditableDoc::inherited(doc.objects, 100, "Rotate"));
    EXPECT_TRUE(pdf::edit::EditableDoc::inherited(doc.objects, 100, "CropBox"));  // the 32nd
    EXPECT_FALSE(pdf::edit::EditableDoc::inherited(doc.objects, 100, "MediaBox"));
}
