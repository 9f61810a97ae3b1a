// Finalisation and the complete save, checked by reading the saved file
// back and by qpdf.

#include <gtest/gtest.h>

#include <sstream>

#include "loaded.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Dict;
using cos::object::Object;
using cos::object::Reference;
using fvtest::edit::file_of;
using fvtest::edit::load;
using fvtest::edit::try_load;

namespace {

// Three levels: root (MediaBox, Rotate) > middle (Resources) > pages 5, 6;
// page 7 directly under the root with its own Resources.
std::string three_levels() {
    return file_of({{1, "<< /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 7 0 R] /MediaBox [0 0 595 842] /Rotate 90 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Resources << /Font << /F 9 0 R >> >> >>"},
                    {4, "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R 6 0 R] >>"},
                    {5, "<< /Type /Page /Parent 4 0 R /Contents 8 0 R >>"},
                    {6, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 100 100] >>"},
                    {7, "<< /Parent 2 0 R /Resources << >> >>"},
                    {8, "<< /Length 999 >>\nstream\nBT ET\nendstream"},
                    {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

const Dict& dict_at(const pdf::edit::Finalized& f, std::uint32_t num) {
    const Object* object = f.get(num);
    EXPECT_TRUE(object != nullptr && object->as_dict() != nullptr) << num;
    static const Dict empty;
    return object != nullptr && object->as_dict() != nullptr ? *object->as_dict() : empty;
}

std::string saved_text(const pdf::edit::EditableDoc& doc) {
    auto bytes = doc.to_bytes();
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? fvtest::text(*bytes) : std::string();
}

}  // namespace

TEST(EditFinalize, FlatTreeWithAttributesCopiedDown) {
    const auto doc = load(three_levels());
    ASSERT_EQ(doc.pages, std::vector<std::uint32_t>({5, 6, 7}));
    const auto f = doc.finalize();
    ASSERT_TRUE(f);

    const Dict& tree = dict_at(*f, 2);
    EXPECT_EQ(Object(tree).to_bytes(), cos::to_bytes("<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >>"));
    const Dict& five = dict_at(*f, 5);
    EXPECT_EQ(*five.get("MediaBox"), Object(cos::object::Array{0, 0, 595, 842}));
    EXPECT_EQ(*five.get("Rotate"), Object(90));
    EXPECT_TRUE(five.get("Resources")->as_dict()->contains_key("Font"));
    EXPECT_EQ(*five.get("Parent"), Object(Reference{2, 0}));
    EXPECT_EQ(*dict_at(*f, 6).get("MediaBox"), Object(cos::object::Array{0, 0, 100, 100}));
    const Dict& seven = dict_at(*f, 7);
    EXPECT_TRUE(seven.get("Resources")->as_dict()->empty());  // its own, not merged
    EXPECT_TRUE(seven.get("Type")->is_name("Page"));
    EXPECT_EQ(Object(dict_at(*f, 1)).to_bytes(), cos::to_bytes("<< /Pages 2 0 R /Type /Catalog >>"));
    // The document itself is unchanged.
    EXPECT_TRUE(doc.objects.at(2).as_dict()->contains_key("MediaBox"));
}

TEST(EditSave, LayoutOfTheCompleteFile) {
    auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 3 0 R /Pages 2 0 R >>"},
                             {2, "<< /Type /Pages /Kids [10 0 R] >>"},
                             {10, "<< /Type /Page /Contents 14 0 R >>"},
                             {14, "<< /Length 999 >>\nstream\n0123456789\nendstream"}},
                            "<< /Root 1 0 R /Info 12 0 R /ID [<01> <02>] >>"));
    const std::string text = saved_text(doc);
    EXPECT_EQ(text.rfind("%PDF-1.7\n", 0), 0u);
    // Only the objects that exist are written: the table has a subsection
    // for each run of numbers and no free entry but 0; the stream's /Length
    // is its data's; the file keeps its identifier.
    EXPECT_EQ(text.find(" 0 obj\nnull"), std::string::npos);
    EXPECT_NE(text.find("xref\n0 3\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_NE(text.find(" 00000 n\r\n10 1\n"), std::string::npos);
    EXPECT_NE(text.find(" 00000 n\r\n14 1\n"), std::string::npos);
    EXPECT_NE(text.find("/Size 15"), std::string::npos);
    EXPECT_NE(text.find("<< /Length 10 >>\nstream\n0123456789\nendstream"), std::string::npos);
    // An /Info that names no object would point into a hole of the table.
    EXPECT_EQ(text.find("/Info"), std::string::npos);
    EXPECT_NE(text.find("/ID [<01> <02>]"), std::string::npos);

    doc.version = HeaderVersion::V2_0;
    doc.id = std::make_pair(std::string("ab"), std::string("cd"));
    const std::string again = saved_text(doc);
    EXPECT_EQ(again.rfind("%PDF-2.0\n", 0), 0u);
    EXPECT_NE(again.find("/ID [<6162> <6364>]"), std::string::npos);
}

TEST(EditSave, FailsWithoutPages) {
    const auto doc = load(file_of({{1, "<< /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] >>"}}));
    const auto bytes = doc.to_bytes();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(),
              "document has no pages; nothing to serialize (a corrupt or truncated input may have parsed into zero "
              "pages)");
}

// The saved file, classic and with object streams, reads back with the same
// pages and passes qpdf's check. An object at the highest number readers
// take costs what it holds, not a slot for every number below it.
// The tree leads nowhere, so the pages are the objects typed /Page; they
// carry /Kids (one is even a stream). Written as leaves of the flat tree,
// they come back as the same pages, not as nodes with nothing under them.
TEST(EditSave, PagesFoundByTypeAreWrittenAsLeaves) {
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    for (const bool compact : {false, true}) {
        auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                 {2, "<< /Type /Pages /Kids [9 0 R] /Count 2 /MediaBox [0 0 200 200] >>"},
                                 {3, "<< /Type /Page /Parent 2 0 R /Kids [8 0 R] /Count 1 >>"},
                                 {4, "<< /Type /Page /Parent 2 0 R /Kids [8 0 R] /Length 2 >>\nstream\nab\nendstream"}}));
        ASSERT_EQ(doc.pages.size(), 2u);
        doc.compact = compact;
        auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        const auto again = try_load(fvtest::text(*bytes));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pages.size(), 2u);
        const auto path = dir.file("saved.pdf");
        fvtest::write_file(path, *bytes);
        EXPECT_EQ(fvtest::run("qpdf --show-npages " + fvtest::quote(path.string())).out, "2\n");
    }
}

TEST(EditSave, ClassicAndObjectStreamFilesReadBack) {
    FV_REQUIRE_TOOL("qpdf");
    fvtest::TempDir dir;
    constexpr std::uint32_t far = pdf::edit::max_object_number;
    for (const bool compact : {false, true}) {
        auto doc = load(three_levels());
        doc.compact = compact;
        doc.objects.emplace(far, Object(cos::object::PdfString("far")));
        doc.objects.at(6).as_dict()->set("X", Reference{far, 0});
        auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        EXPECT_LT(bytes->size(), 4096u);
        const std::string text = fvtest::text(*bytes);
        EXPECT_EQ(text.find("/Type /XRef") != std::string::npos, compact);
        const auto path = dir.file(compact ? "compact.pdf" : "classic.pdf");
        fvtest::write_file(path, *bytes);
        const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_EQ(fvtest::run("qpdf --show-npages " + fvtest::quote(path.string())).out, "3\n");

        const auto again = try_load(text);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pages, std::vector<std::uint32_t>({5, 6, 7}));
        EXPECT_EQ(again->objects.at(8).as_stream()->data, cos::to_bytes("BT ET"));
        EXPECT_EQ(again->objects.at(far), doc.objects.at(far));
    }
}

// A page whose content object cannot be read (its table entry leads past
// the end of the file), and a font and an information dictionary that are
// not there at all: the save leaves the objects out and every reference to
// them too, in both layouts, so that none points into a hole of the
// cross-reference data. Poppler, mutool, ghostscript and qpdf read the
// file without a word, and the page keeps the content it has.
TEST(EditSave, NoReferenceToALostObject) {
    for (const char* tool : {"qpdf", "pdftotext", "mutool", "gs"}) FV_REQUIRE_TOOL(tool);
    const std::string content = "BT /F1 24 Tf 72 700 Td (Potato salad) Tj ET";
    fvtest::TempDir dir;
    for (const std::string contents : {"4 0 R", "[4 0 R 5 0 R]"}) {
        fvtest::RawPdf pdf;
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
                       " /Resources << /Font << /F1 6 0 R /F2 7 0 R >> >> >>");
        pdf.offsets[4] = 99999;
        pdf.obj(5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        pdf.obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        pdf.table("<< /Size 7 /Root 1 0 R /Info 8 0 R >>");
        const bool drawn = contents.find('5') != std::string::npos;
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(contents + (compact ? " compact" : " classic"));
            auto doc = load(pdf.bytes);
            ASSERT_FALSE(doc.objects.contains(4));
            doc.compact = compact;
            const std::string text = saved_text(doc);
            for (const char* gone : {"4 0 R", "7 0 R", "8 0 R", "null"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;

            const auto path = dir.file(std::string("lost-") + (drawn ? "two" : "one") + (compact ? "-compact" : "") + ".pdf");
            fvtest::write_file(path, text);
            const std::string file = fvtest::quote(path.string());
            const auto qpdf = fvtest::run(fvtest::with_timeout("qpdf --check " + file));
            EXPECT_EQ(qpdf.exit_code, 0) << qpdf.out;
            const auto poppler = fvtest::run(fvtest::with_timeout("pdftotext " + file + " -"));
            EXPECT_EQ(poppler.out.find("rror"), std::string::npos) << poppler.out;
            EXPECT_EQ(poppler.out.find("Potato salad") != std::string::npos, drawn) << poppler.out;
            const auto mutool = fvtest::run(fvtest::with_timeout("mutool draw -F txt -o /dev/null " + file));
            std::istringstream lines(mutool.out);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_TRUE(line.find("error") == std::string::npos && line.find("xref") == std::string::npos &&
                            (line.find("warning") == std::string::npos || line.find("ICC") != std::string::npos))
                    << line;
            }
            const auto gs = fvtest::run(fvtest::with_timeout("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + file));
            EXPECT_EQ(gs.out, "") << gs.out;
        }
    }
}

// A document that names the highest number readers take leaves no room
// above it: the objects a merge copies, the stamp font embedded at saving
// and the file's own streams all take numbers from below, so that every
// reader finds them (qpdf, poppler).
TEST(EditSave, NewNumbersStayWithinTheLimit) {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftotext");
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    const auto page_with = [](const std::string& text, const std::string& catalog_entries) {
        const std::string content = "BT /F1 20 Tf 20 100 Td (" + text + ") Tj ET";
        return file_of({{1, "<< /Type /Catalog /Pages 2 0 R" + catalog_entries + " >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                            "/Resources << /Font << /F1 5 0 R >> >> >>"},
                        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    };
    const std::uint32_t limit = pdf::edit::max_object_number;
    fvtest::TempDir dir;
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "classic");
        auto doc = load(page_with("Kept", " /Last " + std::to_string(limit) + " 0 R"));
        ASSERT_TRUE(doc.merge(load(page_with("Merged", ""))));
        const std::size_t font = doc.register_stamp_font(sans);
        ASSERT_TRUE(doc.place_text_with_font_anchored(1, "Stamped", {0, 0, 0}, TextAlign::Left, 20, 150, 12, 0, font,
                                                      pdf::edit::TextAnchor::Baseline));
        doc.compact = compact;
        const auto path = dir.file(compact ? "compact.pdf" : "classic.pdf");
        fvtest::write_file(path, saved_text(doc));

        const auto xref = fvtest::run(fvtest::with_timeout("qpdf --show-xref " + fvtest::quote(path.string())));
        ASSERT_EQ(xref.exit_code, 0) << xref.out;
        std::istringstream rows(xref.out);
        std::size_t listed = 0;
        for (std::string row; std::getline(rows, row); ++listed) EXPECT_LE(std::stoul(row), limit) << row;
        EXPECT_GT(listed, 10u);
        const auto check = fvtest::run(fvtest::with_timeout("qpdf --check " + fvtest::quote(path.string())));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        const auto text = fvtest::run(fvtest::with_timeout("pdftotext " + fvtest::quote(path.string()) + " -"));
        for (const char* shown : {"Kept", "Merged", "Stamped"}) EXPECT_NE(text.out.find(shown), std::string::npos) << text.out;
    }
}
