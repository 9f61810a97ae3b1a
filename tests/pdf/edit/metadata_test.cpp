// Information entries, version and XMP metadata, read back by poppler.

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

// Builds a one-page file whose trailer points /Info at object 4, which holds the given text. The
// catalog also carries /Version 1.7, a /Metadata stream (object 5, empty) and /OutputIntents, so
// VersionXmpAndStripping can check what setting a version and normalising remove.
std::string with_info(const std::string& info) {
    return file_of({{1, "<< /Type /Catalog /Pages 2 0 R /Version /1.7 /Metadata 5 0 R /OutputIntents [6 0 R] >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                    {4, info},
                    {5, "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream"},
                    {6, "<< /Type /OutputIntent >>"}},
                   "<< /Root 1 0 R /Info 4 0 R >>");
}

}  // namespace

// Each key uses a different string form, and only string values are read back. The name under
// Creator and the number under Producer come out absent, just as a key the dictionary lacks.
TEST(EditInfo, ReadsEveryTextEncoding) {
    // Title is UTF-16BE behind the FEFF byte order mark and Author is UTF-8 bytes in a literal
    // string. Keywords is UTF-8 behind the EF BB BF mark, which reading drops, leaving "A".
    const auto doc = load(with_info(
        "<< /Title <FEFF00430061006600E9> /Author (Caf\xC3\xA9) /Subject (\x93" "fi\x92) "
        "/Keywords <EFBBBF41> /Creator /Name /Producer 3 >>"));
    EXPECT_EQ(doc.get_info("Title"), "Café");
    EXPECT_EQ(doc.get_info("Author"), "Café");
    EXPECT_EQ(doc.get_info("Subject"), "\xEF\xAC\x81" "fi\xE2\x84\xA2");  // PDFDocEncoding: fi ligature, trade mark
    EXPECT_EQ(doc.get_info("Keywords"), "A");
    EXPECT_FALSE(doc.get_info("Creator"));
    EXPECT_FALSE(doc.get_info("Producer"));
    EXPECT_FALSE(doc.get_info("Missing"));
}

TEST(EditInfo, NonAsciiValuesRoundTripThroughPdfinfo) {
    auto doc = load(file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}}));
    // The file has no /Info, so the first set_info has to create the dictionary as a new object.
    EXPECT_FALSE(doc.get_info("Title"));
    const std::uint32_t next = doc.next_id;
    doc.set_info("Title", "first");
    // The new dictionary takes the number next_id held before the call, and doc.info records it.
    EXPECT_EQ(doc.info, next);
    // Setting a key again replaces its value. The non-ASCII text must be stored in a form pdfinfo
    // decodes back to the same UTF-8.
    doc.set_info("Title", "Żółw — 日本");
    doc.set_info("Author", "Ann");
    EXPECT_EQ(doc.get_info("Title"), "Żółw — 日本");

    FV_REQUIRE_TOOL("pdfinfo");
    auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("info.pdf"), *bytes);
    // -enc UTF-8 makes pdfinfo print values as UTF-8, so they can be matched against the literals;
    // the run of spaces is pdfinfo's column padding.
    const std::string out = fvtest::run("pdfinfo -enc UTF-8 " + fvtest::quote(dir.file("info.pdf").string())).out;
    EXPECT_NE(out.find("Title:           Żółw — 日本\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Author:          Ann\n"), std::string::npos) << out;
}

// An information dictionary that is also another object is not edited in
// place: the document gets its own, with the texts of the shared one.
TEST(EditInfo, SharedDictionaryIsLeftAlone) {
    // Points /Info at object 1, 2, 3 or 4: the catalog, the page tree, the page or an annotation.
    // The page tree and the annotation each carry an /Author of their own.
    const auto shared = [](const std::string& info) {
        return file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Author (Ann) >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"},
                        {4, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Author (Bo) >>"}},
                       "<< /Root 1 0 R /Info " + info + " 0 R >>");
    };
    // In every case, set_info must leave the shared object without a /Title and put a fresh
    // dictionary at next_id. That dictionary has no /Type, and a second set_info writes into it
    // instead of making another.
    for (const std::string info : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(info);
        auto doc = load(shared(info));
        const std::uint32_t next = doc.next_id;
        doc.set_info("Title", "Mine");
        ASSERT_EQ(doc.info, next);
        EXPECT_EQ(doc.get_info("Title"), "Mine");
        const cos::object::Dict* own = doc.objects.at(next).as_dict();
        EXPECT_EQ(own->contains_key("Type"), false);
        EXPECT_EQ(doc.objects.at(std::stoul(info)).dict_like()->contains_key("Title"), false);
        doc.set_info("Subject", "More");
        EXPECT_EQ(doc.info, next);
    }
    // With the page tree as the shared dictionary, its /Author (Ann) is carried into the new one.
    // get_info and pdfinfo must both show it next to the new Title.
    auto doc = load(shared("2"));
    doc.set_info("Title", "Mine");
    EXPECT_EQ(doc.get_info("Author"), "Ann");

    FV_REQUIRE_TOOL("pdfinfo");
    auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("shared.pdf"), *bytes);
    const std::string out = fvtest::run("pdfinfo " + fvtest::quote(dir.file("shared.pdf").string())).out;
    EXPECT_NE(out.find("Title:           Mine\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Author:          Ann\n"), std::string::npos) << out;
}

TEST(EditInfo, VersionXmpAndStripping) {
    auto doc = load(with_info("<< >>"));
    // Setting 1.4 must also drop the catalog's /Version 1.7, which would otherwise name a later
    // version than the header.
    doc.set_version(HeaderVersion::V1_4);
    auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(fvtest::text(*bytes).substr(0, 9), "%PDF-1.4\n");
    EXPECT_EQ(fvtest::text(*bytes).find("/Version"), std::string::npos);

    // with_info's catalog names object 5 as /Metadata, so metadata starts at 5. set_xmp rewrites
    // that stream's data in place instead of adding an object, and the last call wins.
    ASSERT_EQ(doc.metadata, 5u);
    doc.set_xmp(cos::as_bytes("<x/>"));
    doc.set_xmp(cos::as_bytes("<y/>"));
    EXPECT_EQ(doc.metadata, 5u);
    EXPECT_EQ(doc.objects.at(5).as_stream()->data, cos::to_bytes("<y/>"));

    // Normalising to 2.0 is expected to delete the metadata stream and the catalog's /Metadata and
    // /OutputIntents, leaving metadata empty.
    doc.normalize(HeaderVersion::V2_0);
    EXPECT_FALSE(doc.metadata);
    EXPECT_FALSE(doc.objects.contains(5));
    const auto& catalog = *doc.objects.at(1).as_dict();
    EXPECT_FALSE(catalog.contains_key("OutputIntents"));
    EXPECT_FALSE(catalog.contains_key("Metadata"));
    bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(fvtest::text(*bytes).substr(0, 9), "%PDF-2.0\n");

    // With no metadata left, set_xmp makes a new stream. The file already used numbers up to 6, so
    // the new one lies above 6.
    doc.set_xmp(cos::as_bytes("<z/>"));
    EXPECT_GT(*doc.metadata, 6u);
}

// After a PDF/A conversion, information set is written into the metadata
// too (texts as it can hold them, dates as XMP dates), so that veraPDF
// still finds the two in step; PDF/A-4 keeps them in the metadata alone.
// Entries the metadata has no property for go to the information
// dictionary alone.
// Metadata a host sets afterwards is its own: set_info leaves it.
TEST(EditInfo, SetAfterConversionKeepsTheMetadataInStep) {
    const auto checker = fvtest::verapdf();
    if (!checker) GTEST_SKIP() << "veraPDF missing";
    const std::string input = file_of(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>"},
         {4, "<< /Length 24 >>\nstream\n0 0 1 rg 9 9 90 90 re f\nendstream"},
         {5, "<< /Title (Old) /Author (Old) /CreationDate (D:20200101000000Z) >>"}},
        "<< /Size 6 /Root 1 0 R /Info 5 0 R >>");
    // The title mixes non-ASCII UTF-8, the XML specials & and <, and a trailing control byte \x01,
    // which get_info below expects to be gone. CreationDate has a full zone, while ModDate holds a
    // year alone.
    const std::pair<std::string, std::string> entries[] = {
        {"Title", "Neuer Titel \xE2\x80\x93 \xC3\xBC & <x>\x01"},
        {"Author", "Ann"},
        {"Subject", "Sub"},
        {"Keywords", "a, b"},
        {"Creator", "Host"},
        {"Producer", "Press"},
        {"CreationDate", "D:20240102120000+01'00'"},
        {"ModDate", "D:2024"},
    };
    fvtest::TempDir dir;
    std::vector<std::string> paths;
    // Every level starts from a fresh load and is converted before the entries are set. For
    // PDF/A-4, get_info finds no Title, since the value went into the metadata alone.
    for (const PdfaLevel level : {PdfaLevel::A1b, PdfaLevel::A2b, PdfaLevel::A3b, PdfaLevel::A4}) {
        auto doc = load(input);
        ASSERT_TRUE(doc.convert_to_pdfa(level));
        for (const auto& [key, value] : entries) doc.set_info(key, value);
        const bool in_info = level != PdfaLevel::A4;
        // Which PDF/A-4 has no place for.
        if (in_info) doc.set_info("Custom", "not in the metadata");
        EXPECT_EQ(doc.get_info("Title"),
                  in_info ? std::optional<std::string>("Neuer Titel \xE2\x80\x93 \xC3\xBC & <x>") : std::nullopt);
        // Names each file by the integer value of its level.
        paths.push_back(dir.file("level" + std::to_string(static_cast<int>(level)) + ".pdf").string());
        const auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        fvtest::write_file(paths.back(), *bytes);
    }
    // A carriage return, set before and after the conversion, reads back as
    // itself; dates whose zone PDF/A-1 validators do not read (after minutes
    // only, or without the apostrophe) stay in the information dictionary.
    {
        // Title is set before the conversion, so the conversion carries it and the old Author into
        // the metadata. Subject is set after, so set_info must write it there itself.
        auto doc = load(input);
        doc.set_info("Title", "two\rlines");
        ASSERT_TRUE(doc.convert_to_pdfa(PdfaLevel::A1b));
        doc.set_info("Subject", "two\rlines");
        doc.set_info("Producer", "Press");
        doc.set_info("CreationDate", "D:20240102120000+0100");
        doc.set_info("ModDate", "D:202401021200+01'00'");
        paths.push_back(dir.file("odd.pdf").string());
        const auto bytes = doc.to_bytes();
        ASSERT_TRUE(bytes);
        fvtest::write_file(paths.back(), *bytes);
    }
    // For each file, prints the eight XMP properties in the order of entries, then the Title of
    // the information dictionary.
    const auto read = fvtest::run_python(R"(
import pikepdf, sys
for path in sys.argv[1:]:
    with pikepdf.open(path) as pdf:
        meta = pdf.open_metadata()
        print([meta.get(k) for k in ("dc:title", "dc:creator", "dc:description", "pdf:Keywords",
                                     "xmp:CreatorTool", "pdf:Producer", "xmp:CreateDate", "xmp:ModifyDate")],
              str(pdf.docinfo.get("/Title")))
)",
                                         paths);
    const std::string title = "Neuer Titel \xE2\x80\x93 \xC3\xBC & <x>";
    // The shared expectation: dc:creator is a list, the +01'00' zone becomes +01:00, and the
    // year-only D:2024 becomes 2024-01-01.
    const std::string xmp = "['" + title + "', ['Ann'], 'Sub', 'a, b', 'Host', 'Press', "
                            "'2024-01-02T12:00:00+01:00', '2024-01-01'] ";
    // Four lines in path order: A-1b, A-2b and A-3b also print the title from the information
    // dictionary, and A-4 prints None. The odd-date file last shows both dates and the untouched
    // keys as None.
    EXPECT_EQ(read.out, xmp + title + "\n" + xmp + title + "\n" + xmp + title + "\n" + xmp + "None\n" +
                            "['two\\rlines', ['Old'], 'two\\rlines', None, None, 'Press', None, None] two\rlines\n");
    const auto result = fvtest::run_verapdf(*checker, paths);
    EXPECT_EQ(result.exit_code, 0) << result.out;

    // After a host installs its own XMP, set_info must leave that stream byte for byte as it was.
    auto doc = load(input);
    ASSERT_TRUE(doc.convert_to_pdfa(PdfaLevel::A2b));
    doc.set_xmp(cos::as_bytes("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    doc.set_info("Title", "New");
    EXPECT_EQ(fvtest::text(doc.objects.at(*doc.metadata).as_stream()->data), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
}
