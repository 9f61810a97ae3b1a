// Fonts registered for stamping are embedded at every save, keyed by the
// full font's glyph ids that stamped text was written with.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "folivant.h"
#include "fonts/shape.hpp"
#include "loaded.hpp"
#include "support/test_fonts.hpp"
#include "support/tools.hpp"

using namespace folivant;
using cos::object::Dict;
using cos::object::Name;
using cos::object::Object;
using cos::object::Reference;
using fvtest::edit::file_of;
using fvtest::edit::load;

namespace {

const std::string kPage = file_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>"},
                                   {3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>"}});

// Registers the font, shows `text` with it on the first page the way a
// stamp does (two-byte full-font glyph ids), and returns the font's index.
void stamp(pdf::edit::EditableDoc& doc, const fonts::font::Font& font, const std::string& text) {
    pdf::edit::StampFont stamp_font{font, "StF" + std::to_string(doc.stamp_fonts.size()), {}, {}, doc.take_id()};
    std::string codes;
    for (const auto& glyph : fonts::shape::shape(font, text, false)) {
        stamp_font.used.insert(glyph.glyph_id);
        stamp_font.to_unicode.emplace(glyph.glyph_id, text.substr(glyph.cluster, 1));
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", glyph.glyph_id);
        codes += hex;
    }
    const std::uint32_t content = doc.take_id();
    doc.objects.emplace(content, cos::object::Stream{Dict(), cos::to_bytes("BT /" + stamp_font.name +
                                                                              " 20 Tf 20 100 Td <" + codes +
                                                                              "> Tj ET")});
    Dict& page = *doc.objects.at(3).as_dict();
    page.set("Contents", Reference{content, 0});
    page.get_mut("Resources")->as_dict()->set("Font", Dict().with(Name(stamp_font.name), Reference{stamp_font.obj_num, 0}));
    doc.stamp_fonts.push_back(std::move(stamp_font));
}

}  // namespace

TEST(EditStampFonts, EmbeddedAtTheReservedNumber) {
    FV_REQUIRE_TOOL("pdffonts");
    FV_REQUIRE_TOOL("pdftotext");
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    auto doc = load(kPage);
    stamp(doc, sans, "Stamped");
    // A second registered font that is never used adds nothing.
    doc.stamp_fonts.push_back({sans, "StF1", {}, {}, doc.take_id()});

    const auto finalized = doc.finalize();
    ASSERT_TRUE(finalized);
    const Object* type0 = finalized->get(doc.stamp_fonts[0].obj_num);
    ASSERT_TRUE(type0 != nullptr && type0->as_dict() != nullptr);
    EXPECT_TRUE(type0->as_dict()->get("Subtype")->is_name("Type0"));
    EXPECT_EQ(finalized->get(doc.stamp_fonts[1].obj_num), nullptr);
    EXPECT_TRUE(doc.finalize());  // the document is unchanged: again and again

    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes);
    fvtest::TempDir dir;
    const auto path = dir.file("stamped.pdf");
    fvtest::write_file(path, *bytes);
    const auto fonts_out = fvtest::run("pdffonts " + fvtest::quote(path.string()));
    EXPECT_NE(fonts_out.out.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos)
        << fonts_out.out;
    const auto text = fvtest::run("pdftotext " + fvtest::quote(path.string()) + " -");
    EXPECT_NE(text.out.find("Stamped"), std::string::npos) << text.out;
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

// The page as pdftoppm paints it: 8-bit grey samples at 72 dpi.
std::string grey_pixels(const std::filesystem::path& pdf) {
    const auto stem = pdf.parent_path() / (pdf.stem().string() + "-grey");
    const auto r = fvtest::run("pdftoppm -gray -r 72 -singlefile " + fvtest::quote(pdf.string()) + " " +
                               fvtest::quote(stem.string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string data = fvtest::text(fvtest::read_file(stem.string() + ".pgm"));
    std::size_t pos = 0;
    for (int lines = 0; lines < 3 && pos != std::string::npos; ++lines) pos = data.find('\n', pos) + 1;
    return pos == std::string::npos ? std::string() : data.substr(pos);
}

// CFF outlines embed as a bare CID-keyed program whose CIDs are the full
// font's glyph ids: poppler draws the stamped text exactly as it draws the
// same text that a new document embeds its own way.
TEST(EditStampFonts, CffOutlinesKeepTheFullFontsGlyphIds) {
    FV_REQUIRE_TOOL("pdffonts");
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdftoppm");
    FV_REQUIRE_TOOL("qpdf");
    FV_LOAD_FONT(cff, fvtest::fonts::kNimbusSans);
    fvtest::TempDir dir;
    const std::string words = "MINIMUM";  // no kerning, which stamps leave out

    // The same words from the builder, at the same place and size.
    PdfDocument* built = pdf_document_new();
    int32_t font_id = -1;
    ASSERT_EQ(pdf_document_add_page_sized(built, 300, 200), 0);
    ASSERT_EQ(pdf_document_add_font(built, cff_bytes->data(), cff_bytes->size(), &font_id), 0);
    ASSERT_EQ(pdf_page_show_text(built, font_id, words.c_str(), 0, 20, 20, 100), 0);
    uint8_t* out = nullptr;
    size_t len = 0;
    ASSERT_EQ(pdf_document_write(built, &out, &len), 0);
    fvtest::write_file(dir.file("built.pdf"), std::string(reinterpret_cast<char*>(out), len));
    pdf_buffer_free(out, len);
    pdf_document_free(built);
    const std::string expected = grey_pixels(dir.file("built.pdf"));
    ASSERT_EQ(expected.size(), 300u * 200);
    EXPECT_NE(expected.find_first_not_of('\xff'), std::string::npos) << "the builder's words show";

    auto doc = load(kPage);
    stamp(doc, cff, words);
    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes) << bytes.error().message();
    const auto path = dir.file("stamped.pdf");
    fvtest::write_file(path, *bytes);
    const auto fonts_out = fvtest::run("pdffonts " + fvtest::quote(path.string()));
    EXPECT_NE(fonts_out.out.find("NimbusSans-Regular            CID Type 0C       Identity-H       yes yes yes"),
              std::string::npos)
        << fonts_out.out;
    const auto text = fvtest::run("pdftotext " + fvtest::quote(path.string()) + " -");
    EXPECT_NE(text.out.find(words), std::string::npos) << text.out;
    const auto check = fvtest::run("qpdf --check " + fvtest::quote(path.string()));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const std::string painted = grey_pixels(path);
    ASSERT_EQ(painted.size(), expected.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < painted.size(); ++i) differ += painted[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "pixels that differ from the builder's";
}
