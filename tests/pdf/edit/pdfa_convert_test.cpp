// PDF/A conversion: the font check and its message, and what a successful
// conversion changes. (Validation by veraPDF runs in the host tests.)

#include <gtest/gtest.h>

#include "loaded.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Object;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

std::string with_fonts(const std::vector<std::string>& fonts) {
    std::vector<std::pair<std::uint32_t, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Version /1.7 >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
        {4, "<< /FontFile2 5 0 R >>"},
        {5, "<< /Length 0 >>\nstream\n\nendstream"}};
    for (std::size_t i = 0; i < fonts.size(); ++i) objects.emplace_back(10 + i, fonts[i]);
    return file_of(objects, "<< /Root 1 0 R /Info 9 0 R >>");
}

}  // namespace

TEST(EditPdfa, UnembeddedFontsAreListedAndNothingChanges) {
    auto doc = load(with_fonts({
        "<< /Type /Font /Subtype /Type1 /BaseFont /B >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /A /FontDescriptor << /Flags 4 >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /A >>",
        "<< /Type /Font /Subtype /Type1 >>",
        "<< /Type /Font /Subtype /Type3 /BaseFont /Drawn >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /DescendantFonts [<< /FontDescriptor 4 0 R >> 99 0 R] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Empty /DescendantFonts [] >>",
    }));
    doc.encrypt_with(pdf::encrypt::EncryptAlgorithm::Aes128, "", "o", pdf::encrypt::Permissions::all());
    const auto before = doc.objects.size();
    const auto result = doc.convert_to_pdfa(PdfaLevel::A2b);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "cannot convert: fonts not embedded: <unnamed>, A, B, Empty");
    EXPECT_EQ(doc.objects.size(), before);
    EXPECT_TRUE(doc.encrypt);

    for (const PdfaLevel level : {PdfaLevel::A2a, PdfaLevel::A3a, PdfaLevel::None}) {
        const auto refused = doc.convert_to_pdfa(level);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "PDF/A conversion supports only basic (level-B) profiles");
    }
}

TEST(EditPdfa, ConversionMarksTheDocument) {
    auto doc = load(with_fonts({"<< /Type /Font /Subtype /TrueType /BaseFont /T /FontDescriptor 4 0 R >>"}));
    doc.encrypt_with(pdf::encrypt::EncryptAlgorithm::Aes128, "", "o", pdf::encrypt::Permissions::all());
    doc.compact = true;
    ASSERT_TRUE(doc.convert_to_pdfa(PdfaLevel::A1b));
    EXPECT_FALSE(doc.encrypt);
    EXPECT_FALSE(doc.compact);
    EXPECT_EQ(doc.version, HeaderVersion::V1_4);
    EXPECT_EQ(doc.get_info("Producer"), "folivant 0.4.8");
    ASSERT_TRUE(doc.id);
    EXPECT_EQ(doc.id->first.size(), 16u);
    const auto& catalog = *doc.objects.at(1).as_dict();
    EXPECT_EQ(*catalog.get("Version"), Object(cos::object::Name("1.7")));
    ASSERT_TRUE(doc.metadata);
    EXPECT_EQ(*catalog.get("Metadata"), Object(cos::object::Reference{*doc.metadata, 0}));

    const auto first_metadata = *doc.metadata;
    ASSERT_TRUE(doc.convert_to_pdfa(PdfaLevel::A4));
    EXPECT_EQ(*doc.metadata, first_metadata);
    EXPECT_EQ(doc.version, HeaderVersion::V2_0);
    EXPECT_EQ(*doc.objects.at(1).as_dict()->get("Version"), Object(cos::object::Name("2.0")));
    const std::string xmp = fvtest::text(doc.objects.at(*doc.metadata).as_stream()->data);
    EXPECT_NE(xmp.find("2020"), std::string::npos);
    EXPECT_EQ(xmp.find("pdfaid:conformance"), std::string::npos);
}
