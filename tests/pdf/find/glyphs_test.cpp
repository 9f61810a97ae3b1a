// The text-search interpreter: glyph boxes under the text state, the
// graphics state and the font widths.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cos/utf8.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/extract/page_text.hpp"
#include "pdf/find/glyphs.hpp"
#include "support/content_pdf.hpp"

using fvtest::ContentPdf;
using fvtest::stream_body;
using namespace folivant;
using pdf::find::Glyph;

namespace {

std::vector<Glyph> glyphs_of(const ContentPdf& pdf) {
    const std::string file = pdf.bytes();
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    std::vector<Glyph> glyphs;
    if (!reader) return glyphs;
    const auto pages = reader->pages();
    EXPECT_TRUE(pdf::find::GlyphReader(*reader).page_glyphs(pages.at(0), glyphs).has_value());
    return glyphs;
}

// /F1 the simple font with A and B 500 units wide; /F0 a Type0 font.
std::vector<Glyph> run(const std::string& content, const std::string& type0 = "<< /Subtype /Type0 >>") {
    ContentPdf pdf;
    pdf.content = content;
    pdf.resources = "<< /Font << /F1 10 0 R /F0 11 0 R >> >>";
    pdf.extra = {fvtest::kSimpleFont, type0, stream_body("", "beginbfchar <41> <00660069> <0001> <0058> endbfchar")};
    return glyphs_of(pdf);
}

// Characters and boxes, rounded to 1/100, as one line.
std::string describe(const std::vector<Glyph>& glyphs) {
    std::string out;
    const auto num = [](double v) {
        std::string s = std::to_string(std::round(v * 100) / 100);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    for (const Glyph& g : glyphs) {
        if (!out.empty()) out += " ";
        std::string ch;
        cos::utf8::append_utf8(ch, g.ch);
        out += ch + "(" + num(g.x0) + "," + num(g.y0) + "," + num(g.x1) + "," + num(g.y1) + ")";
    }
    return out;
}

}  // namespace

TEST(Glyphs, Boxes) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"BT /F1 12 Tf 100 700 Td (AB) Tj ET", "A(100,697.6,106,709.6) B(106,697.6,112,709.6)"},
        {"BT /F1 12 Tf 200 Tz 100 700 Td (AB) Tj ET", "A(100,697.6,112,709.6) B(112,697.6,124,709.6)"},
        {"BT /F1 12 Tf 5 Ts 100 700 Td (AB) Tj ET", "A(100,702.6,106,714.6) B(106,702.6,112,714.6)"},
        {"BT /F1 10 Tf 2 Tc [(A) -1000 (B)] TJ ET", "A(0,-2,5,8) B(17,-2,22,8)"},
        {"2 0 0 2 10 20 cm BT /F1 10 Tf (A) Tj ET", "A(10,16,20,36)"},
        {"2 0 0 2 /X 20 cm BT /F1 10 Tf (A) Tj ET", "A(0,-2,5,8)"},  // a name among the operands
        {"BT /F1 10 Tf 0 1 -1 0 100 100 Tm (A) Tj ET", "A(92,100,102,105)"},
        {"BT /F1 10 Tf 12 TL 0 100 Td (A) ' ET", "A(0,86,5,96)"},
        {"BT /F1 10 Tf (B) \" ET", "B(0,-2,5,8)"},  // Tw and Tc from missing operands: 0
        // The space lies outside the font's /Widths: it measures no width.
        {"BT /F1 10 Tf 3 Tw 3 Tc ( A) Tj ET", " (0,-2,0,8) A(6,-2,11,8)"},
        {"q BT /F1 10 Tf Q (A) Tj ET", "A(0,0,0,0)"},  // Q restored no font, and size 0
        {"BT /F1 10 Tf q /F1 20 Tf Q (A) Tj ET", "A(0,-2,5,8)"},
        // Tf takes the name it is given first and the size after it, as
        // the renderer and redaction take them; without a name first it
        // changes nothing.
        {"BT /F1 10 20 Tf (A) Tj 30 /F9 Tf (B) Tj ET", "A(0,-2,5,8) B(5,-2,10,8)"},
        {"Q Q BT /F1 10 Tf (A) Tj ET", "A(0,-2,5,8)"},
        // An unknown font reads as Windows-1252, each code half the size wide.
        {"BT /F9 10 Tf (A\\200) Tj /F1 10 Tf (B) Tj ET", "A(0,-2,5,8) \u20AC(5,-2,10,8) B(10,-2,15,8)"},
        {"BT /F1 10 Tf ] (A) Tj [(B) [(A)]] TJ ET", "A(0,-2,5,8) B(5,-2,10,8)"},
        {"BT /F1 10 Tf (A) <<>> Tj ET", ""},
        {"BT /F0 10 Tf <0001> Tj /F1 10 Tf (B) Tj ET", "B(10,-2,15,8)"},  // Type0 without a map still advances
    };
    for (const auto& c : cases) EXPECT_EQ(describe(run(c.content)), c.expected) << c.content;
}

TEST(Glyphs, LigaturesAndCompositeWidths) {
    // One code mapped to "fi": two glyphs with the same box.
    EXPECT_EQ(describe(run("BT /F1 10 Tf (A) Tj ET", "<< /Subtype /Type1 /ToUnicode 12 0 R >>")),
              "A(0,-2,5,8)");
    ContentPdf pdf;
    pdf.content = "BT /F1 10 Tf (A) Tj ET";
    pdf.resources = "<< /Font << /F1 10 0 R >> >>";
    pdf.extra = {"<< /Subtype /Type1 /FirstChar 65 /Widths [500] /ToUnicode 11 0 R >>",
                 stream_body("", "beginbfchar <41> <00660069> endbfchar")};
    EXPECT_EQ(describe(glyphs_of(pdf)), "f(0,-2,5,8) i(0,-2,5,8)");

    // /W: code 1 then (500 /X 700); a range 0..100000 covers 65536 codes.
    const std::string w = "<< /Subtype /Type0 /ToUnicode 12 0 R /DescendantFonts [13 0 R] >>";
    pdf.resources = "<< /Font << /F0 10 0 R >> >>";
    pdf.extra = {w, "null", stream_body("", "beginbfrange <0000> <FFFF> <0041> endbfrange"),
                 "<< /DW 100 /W [1 [500 /X 700] 70000 70000 9] >>"};
    pdf.content = "BT /F0 10 Tf <0001 0002 0003 0004> Tj ET";
    EXPECT_EQ(describe(glyphs_of(pdf)), "B(0,-2,5,8) C(5,-2,6,8) D(6,-2,13,8) E(13,-2,14,8)");
    pdf.extra.back() = "<< /W [0 100000 250] >>";
    pdf.content = "BT /F0 10 Tf <FFFF FFFF> Tj ET";
    EXPECT_EQ(describe(glyphs_of(pdf)), "\xF0\x90\x81\x80(0,-2,2.5,8) \xF0\x90\x81\x80(2.5,-2,5,8)");

    // Entries overlapping many times over, each range the whole code
    // space: the last entry naming a code holds.
    std::string w_entries;
    for (int i = 1; i <= 70; ++i) w_entries += "0 65535 " + std::to_string(i * 10) + " ";
    pdf.extra.back() = "<< /W [" + w_entries + "1 [300] 2 [/X] 3 2 900 -1 [800 200]] >>";
    pdf.content = "BT /F0 10 Tf <0000 0001 0002 0003> Tj ET";
    EXPECT_EQ(describe(glyphs_of(pdf)), "A(0,-2,7,8) B(7,-2,10,8) C(10,-2,17,8) D(17,-2,24,8)");
}

TEST(Glyphs, StandardFontsWithoutWidths) {
    ContentPdf pdf;
    pdf.content = "BT /H 10 Tf (Ai) Tj /C 10 Tf (Ai) Tj /T 10 Tf (Ai) Tj ET";
    pdf.resources = "<< /Font << /H 10 0 R /C 11 0 R /T 12 0 R >> >>";
    pdf.extra = {"<< /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Subtype /Type1 /BaseFont /Courier-Bold >>",
                 "<< /Subtype /Type1 /BaseFont /Times-Roman >>"};
    // Helvetica A 667, i 222; Courier 600; Times A 722, i 278.
    EXPECT_EQ(describe(glyphs_of(pdf)),
              "A(0,-2,6.67,8) i(6.67,-2,8.89,8) A(8.89,-2,14.89,8) i(14.89,-2,20.89,8) A(20.89,-2,28.11,8) "
              "i(28.11,-2,30.89,8)");
}

// A Type3 font's widths are in its own glyph space.
TEST(Glyphs, Type3WidthsThroughTheFontMatrix) {
    ContentPdf pdf;
    pdf.content = "BT /T 10 Tf (AB) Tj ET";
    pdf.resources = "<< /Font << /T 10 0 R >> >>";
    pdf.extra = {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << >> "
                 "/Encoding << /Differences [65 /A /B] >> /FirstChar 65 /Widths [50 100] >>"};
    EXPECT_EQ(describe(glyphs_of(pdf)), "A(0,-2,5,8) B(5,-2,15,8)");
}

TEST(Glyphs, FormsFollowTheirMatrixToTheDepthLimit) {
    ContentPdf pdf;
    pdf.content = "BT /F1 10 Tf (A) Tj ET /Fm Do";
    pdf.resources = "<< /Font << /F1 10 0 R >> /XObject << /Fm 11 0 R >> >>";
    pdf.extra = {fvtest::kSimpleFont};
    for (int i = 0; i < 120; ++i) {
        pdf.extra.push_back(stream_body("/Subtype /Form /Matrix [1 0 0 1 0 7] /Resources << /Font << /F1 10 0 R >> "
                                        "/XObject << /Fm " + std::to_string(12 + i) + " 0 R >> >>",
                                        "BT /F1 10 Tf (B) Tj ET /Fm Do"));
    }
    const auto glyphs = glyphs_of(pdf);
    ASSERT_EQ(glyphs.size(), 101u);  // the page and a hundred nested forms
    EXPECT_DOUBLE_EQ(glyphs.back().y0, 700 - 2);

    // A form met inside itself is not run again.
    pdf.extra = {fvtest::kSimpleFont,
                 stream_body("/Subtype /Form /Matrix [1 0 0 1 0 10]", "BT /F1 10 Tf (B) Tj ET /Fm Do /Fm Do")};
    EXPECT_EQ(glyphs_of(pdf).size(), 2u);
}

// Past the graphics states a page keeps, the oldest go: content that
// opens q without closing them, with balanced q and Q and forms within, is
// placed exactly; text or a form placed after a Q returned to a state let
// go fails the page, naming the content that does it.
TEST(Glyphs, GraphicsStatesPastThoseKept) {
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < pdf::find::max_saved_states + 10; ++i) {
        open += "q ";
        close += "Q ";
    }
    const std::string text = "BT /F1 10 Tf (A) Tj ET ";
    const std::string shifted = "1 0 0 1 300 0 cm ";
    const std::string doubled = "2 0 0 2 0 0 cm ";
    const std::string lost = " not read: " + pdf::find::state_let_go();
    struct Case {
        std::string content;
        std::string form;      // the content of /Fm
        std::string expected;  // the glyphs, or the refusal
    };
    const Case cases[] = {
        {open + shifted + "q Q " + text, "", "A(300,-2,305,8)"},
        {open + shifted + "q " + doubled + "Q " + text + "/Fm Do", "q 1 0 0 1 0 100 cm Q " + text,
         "A(300,-2,305,8) A(300,-2,305,8)"},
        {shifted + open + doubled + text + close, "", "A(300,-4,310,16)"},
        {shifted + open + close + doubled, "", ""},  // nothing placed from the lost state
        {shifted + open + doubled + close + text, "", "content stream (object 4)" + lost},
        {shifted + open + close + "/Fm Do", text, "content stream (object 4)" + lost},
        {shifted + "/Fm Do", open + doubled + close + text, "form XObject Fm (object 11)" + lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        ContentPdf pdf;
        pdf.content = c.content;
        pdf.resources = "<< /Font << /F1 10 0 R >> /XObject << /Fm 11 0 R >> >>";
        pdf.extra = {fvtest::kSimpleFont, stream_body("/Subtype /Form", c.form)};
        const std::string file = pdf.bytes();
        auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
        ASSERT_TRUE(reader.has_value());
        std::vector<Glyph> glyphs;
        const auto read = pdf::find::GlyphReader(*reader).page_glyphs(reader->pages().at(0), glyphs);
        EXPECT_EQ(read ? describe(glyphs) : read.error().message(), c.expected);
    }
}

// Search reads the characters extraction reads, whatever the font: none
// selected, a name the resources lack or hold as something else than a
// dictionary, fonts without /Encoding or ToUnicode, Type3 and composite
// fonts.
TEST(Glyphs, ReadTheTextExtractionReads) {
    ContentPdf pdf;
    pdf.resources = "<< /Font << /S 10 0 R /N 5 /M 99 0 R /T3 11 0 R /C 12 0 R /U 13 0 R /Y 15 0 R >> >>";
    pdf.extra = {fvtest::kSimpleFont,
                 "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
                 "/Encoding << /Differences [65 /B /fi /eacute] >> /FirstChar 65 /Widths [1000 1000 1000] >>",
                 "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /ToUnicode 14 0 R >>",
                 stream_body("", "beginbfchar <41> <00660069> endbfchar"),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"};
    const char* const contents[] = {
        "BT (Caf\\351 \\200) Tj ET",          // before any Tf
        "BT /Z 10 Tf (Caf\\351 \\200) Tj ET", // a name the resources lack
        "BT /N 10 Tf (Caf\\351) Tj ET",       // a number in place of a font
        "BT /M 10 Tf (Caf\\351) Tj ET",       // a reference to no object
        "BT /S 10 Tf (Caf\\351 \\200) Tj ET", // no /Encoding, no ToUnicode
        "BT /T3 10 Tf (ABCD) Tj ET",
        "BT /C 10 Tf <00410042> Tj /S 10 Tf (A) Tj ET",  // a composite font without ToUnicode: nothing
        "BT /U 10 Tf (AB) Tj ET",
        "BT /Y 10 Tf (abg) Tj ET",
    };
    for (const char* content : contents) {
        pdf.content = content;
        const std::string file = pdf.bytes();
        auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
        ASSERT_TRUE(reader.has_value());
        std::vector<Glyph> glyphs;
        ASSERT_TRUE(pdf::find::GlyphReader(*reader).page_glyphs(reader->pages().at(0), glyphs).has_value());
        std::string shown;
        for (const Glyph& g : glyphs) cos::utf8::append_utf8(shown, g.ch);
        const std::string extracted = pdf::extract::page_text(*reader, reader->pages().at(0)).value_or("<refused>");
        EXPECT_EQ(shown, extracted) << content;
        EXPECT_FALSE(extracted.empty()) << content;
    }
}
