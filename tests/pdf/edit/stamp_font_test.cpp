// Fonts registered for stamping are embedded at every save, keyed by the
// full font's glyph ids that stamped text was written with.

#include <gtest/gtest.h>

#include <cstdio>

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

// A font that cannot be embedded fails the save instead of leaving its
// text without a font.
TEST(EditStampFonts, FontThatCannotBeEmbeddedFailsTheSave) {
    FV_LOAD_FONT(cff, fvtest::fonts::kNimbusSans);
    auto doc = load(kPage);
    stamp(doc, cff, "Text");
    const auto bytes = doc.to_bytes();
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().message().find("font subset error"), std::string::npos) << bytes.error().message();
}
