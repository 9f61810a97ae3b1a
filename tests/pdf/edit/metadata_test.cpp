// Information entries, version and XMP metadata, read back by poppler.

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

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

TEST(EditInfo, ReadsEveryTextEncoding) {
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
    EXPECT_FALSE(doc.get_info("Title"));
    const std::uint32_t next = doc.next_id;
    doc.set_info("Title", "first");
    EXPECT_EQ(doc.info, next);
    doc.set_info("Title", "Żółw — 日本");
    doc.set_info("Author", "Ann");
    EXPECT_EQ(doc.get_info("Title"), "Żółw — 日本");

    FV_REQUIRE_TOOL("pdfinfo");
    auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("info.pdf"), *bytes);
    const std::string out = fvtest::run("pdfinfo -enc UTF-8 " + fvtest::quote(dir.file("info.pdf").string())).out;
    EXPECT_NE(out.find("Title:           Żółw — 日本\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Author:          Ann\n"), std::string::npos) << out;
}

// An information dictionary that is also another object is not edited in
// place: the document gets its own, with the texts of the shared one.
TEST(EditInfo, SharedDictionaryIsLeftAlone) {
    const auto shared = [](const std::string& info) {
        return file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Author (Ann) >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"},
                        {4, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Author (Bo) >>"}},
                       "<< /Root 1 0 R /Info " + info + " 0 R >>");
    };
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
    doc.set_version(HeaderVersion::V1_4);
    auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(fvtest::text(*bytes).substr(0, 9), "%PDF-1.4\n");
    EXPECT_EQ(fvtest::text(*bytes).find("/Version"), std::string::npos);

    ASSERT_EQ(doc.metadata, 5u);
    doc.set_xmp(cos::as_bytes("<x/>"));
    doc.set_xmp(cos::as_bytes("<y/>"));
    EXPECT_EQ(doc.metadata, 5u);
    EXPECT_EQ(doc.objects.at(5).as_stream()->data, cos::to_bytes("<y/>"));

    doc.normalize(HeaderVersion::V2_0);
    EXPECT_FALSE(doc.metadata);
    EXPECT_FALSE(doc.objects.contains(5));
    const auto& catalog = *doc.objects.at(1).as_dict();
    EXPECT_FALSE(catalog.contains_key("OutputIntents"));
    EXPECT_FALSE(catalog.contains_key("Metadata"));
    bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(fvtest::text(*bytes).substr(0, 9), "%PDF-2.0\n");

    doc.set_xmp(cos::as_bytes("<z/>"));
    EXPECT_GT(*doc.metadata, 6u);
}
