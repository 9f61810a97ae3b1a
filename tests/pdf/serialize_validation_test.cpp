/*
 * Checks how to_bytes refuses documents it cannot write. Each case builds on a fresh two-page
 * document and expects either success or one BuildError::Invalid with fixed message text. Several
 * cases break two rules at once, so the message shows which check comes first: pages before the
 * PDF/A-4f attachment, which comes before fields. Within a field the page comes before the
 * rectangle, fields come before links, and a link's rectangle comes before its target. Two more
 * tests cover a font that shows only empty text and characters a font has no glyph for.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "support/test_fonts.hpp"

using namespace folivant;
using pdf::form::FieldKind;
using pdf::form::FormField;
using pdf::form::RadioButton;

namespace {

// Builds a text field with an empty value. Its page index is given freely, so a case can aim it at
// a page the document lacks.
FormField text_field(std::string name, std::size_t page, pdf::form::Rect rect) {
    return FormField{FieldKind::Text{"", rect, false}, std::move(name), page, 0};
}

// Pages of 200 by 200 with no fonts, images or fields registered, so any font or image id a case
// uses is unregistered.
pdf::Document pages(std::size_t n) {
    pdf::Document doc;
    for (std::size_t i = 0; i < n; ++i) doc.add_page_sized(200, 200);
    return doc;
}

struct Case {
    const char* what;
    std::function<void(pdf::Document&)> build;  // applied to a two-page document
    std::string message;                        // empty: serialises
};

}  // namespace

TEST(SerializeValidation, MessagesInCheckingOrder) {
    // NaN fails every comparison, so a rectangle holding it never satisfies x1 > x0 and y1 > y0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"no pages", [](pdf::Document& d) { d.pages.clear(); d.pdfa = PdfaLevel::A4f; },
         "document has no pages; add at least one page before serializing"},
        {"PDF/A-4f without attachments",
         [](pdf::Document& d) {
             // The case above, an empty PDF/A-4f document, reports its missing pages rather than
             // its missing attachment. This one has no attachment and a field on page 9 with an
             // empty rectangle, yet the attachment rule is reported.
             d.pdfa = PdfaLevel::A4f;
             d.fields.push_back(text_field("x", 9, {0, 0, 0, 0}));
         },
         "PDF/A-4f requires at least one embedded file; call attach_file() first"},
        {"plain PDF/A-4 needs no attachment", [](pdf::Document& d) { d.pdfa = PdfaLevel::A4; }, ""},
        {"field on a missing page, before its rectangle",
         [](pdf::Document& d) { d.fields.push_back(text_field("a.b", 3, {10, 20, 10, 30.5})); },
         "form field \"a.b\" targets page index 3 but the document has 2 page(s)"},
        {"field with equal x",
         [](pdf::Document& d) { d.fields.push_back(text_field("a.b", 1, {10, 20, 10, 30.5})); },
         "form field \"a.b\" has a degenerate rectangle [10.0, 20.0, 10.0, 30.5] (need x1 > x0 and y1 > y0)"},
        {"name escapes and a reversed check box",
         [](pdf::Document& d) {
             d.fields.push_back(FormField{FieldKind::Checkbox{{0, 5, 10, 1}, false},
                                          "q\"b\\\n\r\t\x01\xC2\x85\xC3\xA9", 0, 0});
         },
         "form field \"q\\\"b\\\\\\n\\r\\t\\u{1}\\u{85}\xC3\xA9\" has a degenerate rectangle "
         "[0.0, 5.0, 10.0, 1.0] (need x1 > x0 and y1 > y0)"},
        {"NaN, infinity and long decimals in a drop-down's rectangle",
         [&](pdf::Document& d) {
             // In the message, NaN prints as NaN, infinity as inf and -1e21 in full digits rather
             // than exponent form, while 0.1 keeps its shortest form.
             d.fields.push_back(FormField{
                 FieldKind::Dropdown{std::nullopt, {}, {nan, 0.1, std::numeric_limits<double>::infinity(), -1e21}, true},
                 "d", 0, 0});
         },
         "form field \"d\" has a degenerate rectangle [NaN, 0.1, inf, -1000000000000000000000.0] "
         "(need x1 > x0 and y1 > y0)"},
        {"second radio button degenerate",
         [](pdf::Document& d) {
             // Only the second button's rectangle is degenerate, since its y runs from 0 to 0. The
             // message quotes that rectangle under the group's name.
             d.fields.push_back(FormField{
                 FieldKind::RadioGroup{{RadioButton{{0, 0, 10, 10}, "a"}, RadioButton{{0, 0, 10, 0}, "b"}}, 0},
                 "r", 1, 0});
         },
         "form field \"r\" has a degenerate rectangle [0.0, 0.0, 10.0, 0.0] (need x1 > x0 and y1 > y0)"},
        {"radio group without buttons", [](pdf::Document& d) {
             d.fields.push_back(FormField{FieldKind::RadioGroup{{}, std::nullopt}, "r", 0, 0});
         }, ""},
        {"fields are checked before links",
         [](pdf::Document& d) {
             // The link's empty rectangle is added first, yet the field's error is reported,
             // because fields are checked before links.
             d.pages[0].link_to_page({0, 0, 0, 0}, 0, std::nullopt);
             d.fields.push_back(text_field("late", 0, {0, 0, 1, -1}));
         },
         "form field \"late\" has a degenerate rectangle [0.0, 0.0, 1.0, -1.0] (need x1 > x0 and y1 > y0)"},
        {"link rectangle before its target",
         [](pdf::Document& d) { d.pages[1].link_to_page({5, 5, 5, 9}, 7, 100.0); },
         "link on page 1 has a degenerate rectangle [5.0, 5.0, 5.0, 9.0] (need x1 > x0 and y1 > y0)"},
        {"URI link rectangle",
         [&](pdf::Document& d) {
             // A URI link's rectangle is checked like an internal link's; the NaN in y0 alone
             // makes it degenerate.
             d.pages[0].links.push_back(pdf::LinkAnnot{pdf::LinkTarget::Uri{"https://example.org"}, {0, nan, 1, 1}});
         },
         "link on page 0 has a degenerate rectangle [0.0, NaN, 1.0, 1.0] (need x1 > x0 and y1 > y0)"},
        {"internal link to a missing page",
         [](pdf::Document& d) {
             // The link to index 1 is valid in a two-page document. The second link, to index 2,
             // is reported under the page it sits on.
             d.pages[0].link_to_page({0, 0, 1, 1}, 1, std::nullopt);
             d.pages[1].link_to_page({0, 0, 1, 1}, 2, std::nullopt);
         },
         "internal link on page 1 targets page index 2 but the document has 2 page(s)"},
        {"bookmarks to missing pages are not checked",
         [](pdf::Document& d) { d.add_bookmark(pdf::outline::Bookmark("far", 9)); }, ""},
        {"text in an unregistered font",
         [](pdf::Document& d) { d.pages[1].text(2, 12).at(10, 10).show("x"); },
         "font id 2 names no registered font (the document has 0 font(s))"},
        {"paragraph run in an unregistered font",
         [](pdf::Document& d) {
             // A paragraph run names font 0 and fails the same registration check as page text.
             pdf::paragraph::Paragraph p;
             p.runs.push_back({std::nullopt, 0, 12, "words"});
             p.width = 100;
             d.pages[0].paragraph(std::move(p));
         },
         "font id 0 names no registered font (the document has 0 font(s))"},
        {"figure of an unregistered image",
         [](pdf::Document& d) {
             d.pages[0].items.emplace_back(pdf::PageItem::Figure{"alt", 4, 0, 0, 10, 10});
             d.pages[0].images.insert(4);
         },
         "image id 4 names no registered image (the document has 0 image(s))"},
        {"drawn image that is not registered",
         [](pdf::Document& d) { d.pages[1].draw_image(1, 0, 0, 5, 5); },
         "image id 1 names no registered image (the document has 0 image(s))"},
    };
    for (const Case& c : cases) {
        pdf::Document doc = pages(2);
        c.build(doc);
        const auto bytes = doc.to_bytes();
        // An empty message means the case must serialise. The error is streamed only if that
        // expectation fails.
        if (c.message.empty()) {
            EXPECT_TRUE(bytes.has_value()) << c.what << ": " << bytes.error().message();
            continue;
        }
        ASSERT_FALSE(bytes.has_value()) << c.what;
        EXPECT_TRUE(std::holds_alternative<pdf::BuildError::Invalid>(bytes.error().error)) << c.what;
        EXPECT_EQ(bytes.error().message(), c.message) << c.what;
    }
}

// A registered font whose only text is empty shows nothing: the document
// serialises without embedding it, and its empty run writes no glyphs.
TEST(SerializeValidation, FontShowingNothingIsSkipped) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    pdf::Document doc = pages(1);
    doc.fonts.push_back({sans});
    // Font 0 is registered and used by a text object, but the shown string is empty.
    doc.pages[0].text(0, 12).at(10, 10).show("");
    const auto bytes = doc.to_bytes();
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    const std::string file = fvtest::text(*bytes);
    // Neither a font program nor a font resource appears, yet the text object's BT is still
    // written.
    EXPECT_EQ(file.find("/FontFile"), std::string::npos);
    EXPECT_EQ(file.find("/Font "), std::string::npos);
    EXPECT_NE(file.find("BT\n"), std::string::npos);
}

// Text that needs a glyph its font lacks (Hebrew in Nimbus Sans): PDF/A refuses it, naming the font
// and the character; other files write .notdef as before. A field's text
// takes the first registered font with all its glyphs, and fails, naming
// the field, when none has them.
TEST(SerializeValidation, MissingGlyphs) {
    FV_LOAD_FONT(sans, fvtest::fonts::kDejaVuSans);
    // Nimbus Sans is pushed first, so it is font 0 (/F0) and DejaVu Sans is font 1 (/F1).
    FV_LOAD_FONT(nimbus, fvtest::fonts::kNimbusSans);
    struct GlyphCase {
        const char* what;
        PdfaLevel level;
        std::string page_text;   // shown in font 0 (Nimbus Sans)
        std::string field_text;  // a text field's value
        std::string message;     // empty: serialises
    };
    const std::vector<GlyphCase> cases = {
        {"Hebrew in Nimbus, PDF/A", PdfaLevel::A2b, "Ab \xD7\x90", "",
         "font 0 (NimbusSans-Regular) has no glyph for U+05D0"},
        {"CJK after a good run, PDF/A-1b", PdfaLevel::A1b, "ok \xE4\xB8\xAD", "",
         "font 0 (NimbusSans-Regular) has no glyph for U+4E2D"},
        {"Hebrew in Nimbus, no PDF/A", PdfaLevel::None, "\xD7\x90", "", ""},
        {"Hebrew field, DejaVu has it", PdfaLevel::A4, "x", "\xD7\x90", ""},
        {"Hebrew field outside PDF/A", PdfaLevel::None, "x", "\xD7\x90", ""},
        {"CJK field, no font has it", PdfaLevel::None, "x", "a\xE4\xB8\xAD",
         "form field \"f\" has text that no registered font can show; register a font with all "
         "its characters"},
    };
    for (const GlyphCase& c : cases) {
        pdf::Document doc = pages(1);
        doc.pdfa = c.level;
        doc.fonts.push_back({nimbus});
        doc.fonts.push_back({sans});
        doc.pages[0].text(0, 12).at(10, 10).show(c.page_text);
        if (!c.field_text.empty()) {
            doc.fields.push_back(FormField{FieldKind::Text{c.field_text, {10, 50, 100, 70}, false}, "f", 0, 0});
        }
        const auto bytes = doc.to_bytes();
        if (c.message.empty()) {
            ASSERT_TRUE(bytes.has_value()) << c.what << ": " << bytes.error().message();
            if (!c.field_text.empty()) {
                // DejaVu Sans (F1) draws the field, and /DR and /DA name it.
                const std::string file = fvtest::text(*bytes);
                // A size of 0 in /DA leaves the viewer to fit the text to the field; /F1 shows
                // DejaVu was chosen.
                EXPECT_NE(file.find("/DA (/F1 0 Tf 0 g)"), std::string::npos) << c.what;
                EXPECT_NE(file.find("/DR << /Font << "), std::string::npos) << c.what;
            }
            continue;
        }
        ASSERT_FALSE(bytes.has_value()) << c.what;
        EXPECT_EQ(bytes.error().message(), c.message) << c.what;
    }
}
