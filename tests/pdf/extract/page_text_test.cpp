// Page text: the operators, fonts, forms, annotations and page-tree
// inheritance of the extraction interpreter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/extract/operand.hpp"
#include "pdf/extract/page_text.hpp"
#include "pdf/find/search.hpp"
#include "pdf/redact/redact.hpp"
#include "fonts/base_encodings.hpp"
#include "support/content_pdf.hpp"
#include "support/squeeze.hpp"
#include "support/tools.hpp"

using fvtest::ContentPdf;
using fvtest::stream_body;
using namespace folivant;

namespace {

std::string text_of(const std::string& file) {
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    if (!reader) return "<unreadable>";
    const auto pages = reader->pages();
    EXPECT_EQ(pages.size(), 1u);
    if (pages.empty()) return "<no page>";
    auto text = pdf::extract::page_text(*reader, pages[0]);
    if (!text) return "<refused: " + text.error().message() + ">";
    return *text;
}

// Readers read only what lies on the page: the content shown from a
// point on it, its lines running down from there.
const std::string kOnPage = "1 0 0 1 100 50 cm\n";

// Content with /F1 as a simple font without ToUnicode, /F2 Helvetica.
std::string simple(const std::string& content) {
    ContentPdf pdf;
    pdf.content = kOnPage + content;
    pdf.resources = "<< /Font << /F1 10 0 R /F2 11 0 R >> >>";
    pdf.extra = {fvtest::kSimpleFont, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    return text_of(pdf.bytes());
}

const std::string kToUnicode = "beginbfchar <0001> <0048> <0002> <0069> <03> <0021> endbfchar";

// /F0 a Type0 font, with or without a ToUnicode map; object 13 a CMap of
// one-byte codes its /Encoding may name.
std::string type0(const std::string& content, bool with_map, const std::string& encoding = "/Identity-H") {
    ContentPdf pdf;
    pdf.content = kOnPage + content;
    pdf.resources = "<< /Font << /F0 10 0 R /F1 12 0 R >> >>";
    pdf.extra = {"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding " + encoding + " " +
                     (with_map ? "/ToUnicode 11 0 R " : "") + ">>",
                 stream_body("", kToUnicode), fvtest::kSimpleFont,
                 stream_body("", "1 begincodespacerange <00> <FF> endcodespacerange")};
    return text_of(pdf.bytes());
}

}  // namespace

TEST(PageText, Operators) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"BT /F1 12 Tf (Hello) Tj 0 -14 Td (World) Tj ET", "Hello\nWorld"},
        // No vertical move, no break; B starts a third of the size after A ends.
        {"BT /F1 12 Tf (A) Tj 10 0 Td (B) Tj ET", "A B"},
        // Two lines down make one line feed.
        {"BT /F2 12 Tf 14 TL 0 -14 Td (A) Tj T* T* (B) Tj ET", "A\nB"},
        {"T* (A) Tj", "A"},  // nothing before to part from
        {"BT /F2 12 Tf [(Hel) -250 (lo)] TJ ET", "Hel lo"},
        {"BT /F2 12 Tf [(Hel) -100 (lo) 300 (!)] TJ ET", "Hello!"},
        {"[] TJ 0 5 Td (x) Tj", "x"},
        // Off the line by less than half the font size, then by more.
        {"BT /F2 12 Tf 1 0 0 1 0 700 Tm (A) Tj 1 0 0 1 0 705.9 Tm (B) Tj 1 0 0 1 0 712.1 Tm (C) Tj ET", "AB\nC"},
        {"(A) Tj 1 0 0 1 0 700 Tm (B) Tj", "A\nB"},
        {"BT /F2 12 Tf 14 TL (A) Tj (B) ' 1 2 (C) \" ET", "A\nB\nC"},
        {"BT /F9 12 Tf <80 81 41> Tj ET", "\xE2\x82\xAC\xC2\x81" "A"},  // unknown font: Windows-1252
        {"(kept) Tj BI /W 1 /H 1 /BPC 8 /CS /G ID \x28\x5D) EI (after) Tj", "keptafter"},
        {"(a) << /MCID 0 >> Tj (b) Tj", "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(simple(c.content), c.expected) << c.content;
}

TEST(PageText, Type0Fonts) {
    EXPECT_EQ(type0("BT /F0 12 Tf <00010002> Tj /F1 12 Tf (B) Tj ET", false), "B");
    EXPECT_EQ(type0("BT /F0 12 Tf <0001000203> Tj ET", true), "Hi!");  // odd last byte: a one-byte code
    EXPECT_EQ(type0("BT /F0 12 Tf <00010009> Tj ET", true), "H");      // unmapped Type0 codes give nothing
    EXPECT_EQ(type0("BT /F0 12 Tf <010203> Tj ET", true, "13 0 R"), "Hi!");  // codes as the CMap splits them
}

TEST(PageText, Windows1252) {
    EXPECT_EQ(fonts::win1252_char(0x80), U'\u20AC');
    EXPECT_EQ(fonts::win1252_char(0x9F), U'\u0178');
    EXPECT_EQ(fonts::win1252_char(0x8D), U'\u008D');
    EXPECT_EQ(fonts::win1252_char(0xE9), U'\u00E9');
}

// Simple fonts without a ToUnicode map: their codes are read through the
// font's encoding, as pdftotext reads them.
TEST(PageText, SimpleFontsReadThroughTheirEncoding) {
    FV_REQUIRE_TOOL("pdftotext");
    ContentPdf pdf;
    pdf.content =
        "BT /D 12 Tf 72 700 Td (Ober\002\006che Stra\005e \001nden o\004ce \003 \007) Tj\n"
        "0 -20 Td /M 12 Tf (\212\247 \325) Tj 0 -20 Td /S 12 Tf (abgD) Tj\n"
        "0 -20 Td /Z 12 Tf (48n) Tj 0 -20 Td /T 12 Tf (it\047s) Tj 0 -20 Td /U 12 Tf (\001\002) Tj ET";
    pdf.resources = "<< /Font << /D 10 0 R /M 11 0 R /S 12 0 R /Z 13 0 R /T 14 0 R /U 15 0 R >> >>";
    const std::string base = "<< /Type /Font /Subtype /Type1 /BaseFont ";
    pdf.extra = {fvtest::kDifferencesFont,
                 base + "/Times-Roman /Encoding /MacRomanEncoding >>",
                 base + "/Symbol >>",
                 base + "/ZapfDingbats >>",
                 base + "/Times-Roman /Encoding /StandardEncoding >>",
                 // A ToUnicode entry holds over the encoding; codes it lacks still use it.
                 base + "/Times-Roman /ToUnicode 16 0 R /Encoding << /Differences [1 /fi /fl] >> >>",
                 stream_body("", "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <0058> endbfchar")};
    const std::string file = pdf.bytes();
    const std::string text = text_of(file);
    EXPECT_EQ(text,
              "Oberfl\u00E4che Stra\u00DFe finden office ff \U0001F600\n\u00E4\u00DF \u2019\n"
              "\u03B1\u03B2\u03B3\u2206\n\u2714\u2718\u25A0\nit\u2019s\nXfl");

    const fvtest::TempDir dir;
    fvtest::write_file(dir.file("encodings.pdf"), file);
    const auto reference = fvtest::run("pdftotext -q -raw " + fvtest::quote(dir.file("encodings.pdf").string()) + " -");
    ASSERT_EQ(reference.exit_code, 0) << reference.out;
    EXPECT_EQ(fvtest::squeezed(text), fvtest::squeezed(reference.out));
}

TEST(PageText, ResourcesInheritedFromThePageTree) {
    ContentPdf pdf;
    pdf.content = "BT /F0 12 Tf <00010002> Tj ET";
    pdf.resources = "";
    pdf.pages_entries = "/Resources << /Font << /F0 10 0 R >> >>";
    pdf.extra = {"<< /Type /Font /Subtype /Type0 /ToUnicode 11 0 R >>", stream_body("", kToUnicode)};
    EXPECT_EQ(text_of(pdf.bytes()), "Hi");
}

TEST(PageText, ContentArrays) {
    ContentPdf pdf;
    pdf.page_entries = "/Contents [10 0 R 11 0 R 12 0 R]";
    pdf.extra = {stream_body("", "(one) Tj"), stream_body("/Filter /FlateDecode", "not deflate"),
                 stream_body("", "(two) Tj")};
    // The later /Contents of the page replaces the first; the part that
    // does not decode is left out, and the line feed after each part
    // separates tokens.
    EXPECT_EQ(text_of(pdf.bytes()), "onetwo");
    pdf.extra = {stream_body("", "(a) Tj (b"), stream_body("", "x"), stream_body("", ") Tj")};
    EXPECT_EQ(text_of(pdf.bytes()), "ab\nx\n");
}

TEST(PageText, FormsAndAnnotations) {
    ContentPdf pdf;
    pdf.content = "BT /F1 12 Tf (page) Tj ET /Fm Do /Img Do";
    pdf.resources = "<< /Font << /F1 17 0 R >> /XObject << /Fm 10 0 R /Img 11 0 R >> >>";
    pdf.page_entries = "/Annots [12 0 R 13 0 R]";
    pdf.extra = {
        stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "BT /F1 12 Tf 40 0 Td (form) Tj ET"),
        stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1", "x"),
        "<< /Type /Annot /Subtype /Widget /AP << /N 14 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /AS /On /AP << /N << /Off 15 0 R /On 16 0 R >> >> >>",
        stream_body("/Subtype /Form", "(field) Tj"),
        stream_body("/Subtype /Form", "(off) Tj"),
        stream_body("/Subtype /Form", "(on) Tj"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // The form's text is parted from the page's by the gap it is drawn
    // at; each appearance by a space.
    EXPECT_EQ(text_of(pdf.bytes()), "page form field on");

    // A form that shows no text (a plot's marker, drawn at every point)
    // adds nothing between the text around it.
    pdf.content = "BT /F1 12 Tf /Mk Do (a) Tj /Mk Do /Mk Do /Mk Do (b) Tj /Mk Do /Mk Do ET";
    pdf.resources = "<< /Font << /F1 11 0 R >> /XObject << /Mk 10 0 R >> >>";
    pdf.page_entries = "";
    pdf.extra = {stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f"),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    EXPECT_EQ(text_of(pdf.bytes()), "ab");
}

// Forms nested 120 deep, each showing its level on a line of its own:
// the page and a hundred nested forms are read, as pdftotext reads them.
TEST(PageText, NestedFormsStopAtTheDepthLimitAndCyclesAtOnce) {
    FV_REQUIRE_TOOL("pdftotext");
    ContentPdf pdf;
    pdf.content = "BT /F1 5 Tf 20 780 Td (L0) Tj ET /Fm Do";
    pdf.resources = "<< /Font << /F1 10 0 R >> /XObject << /Fm 11 0 R >> >>";
    pdf.extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string expected = "L0";
    for (int i = 1; i <= 120; ++i) {
        const std::string level = std::to_string(i);
        pdf.extra.push_back(stream_body("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> "
                                        "/XObject << /Fm " + std::to_string(11 + i) + " 0 R >> >>",
                                        "BT /F1 5 Tf 20 " + std::to_string(780 - 6 * i) + " Td (L" + level +
                                            ") Tj ET /Fm Do"));
        if (i <= 100) expected += "\nL" + level;
    }
    const std::string file = pdf.bytes();
    EXPECT_EQ(text_of(file), expected);  // the form too deep adds nothing
    const fvtest::TempDir dir;
    fvtest::write_file(dir.file("nested.pdf"), file);
    const auto reference =
        fvtest::run(fvtest::with_timeout("pdftotext -q " + fvtest::quote(dir.file("nested.pdf").string()) + " -"));
    ASSERT_EQ(reference.exit_code, 0) << reference.out;
    EXPECT_EQ(fvtest::squeezed(text_of(file)), fvtest::squeezed(reference.out));

    // A form met inside itself is not run again, as viewers skip it: drawing
    // itself eight times over would otherwise take 8^100 runs.
    pdf.content = "/Fm Do";
    pdf.resources = "<< /XObject << /Fm 10 0 R >> >>";
    pdf.extra = {stream_body("/Subtype /Form", "(x) Tj /Fm Do /Fm Do /Fm Do /Fm Do /Fm Do /Fm Do /Fm Do /Fm Do")};
    EXPECT_EQ(text_of(pdf.bytes()), "x");
}

// An operator takes its operands as far as the content holds them: a TJ of
// 70,000 strings is read whole by extraction and search, as mutool reads
// it. Operands past what one page may hold at once fail the page, naming
// the stream, in both.
TEST(PageText, OperandsAsFarAsTheContentHoldsThem) {
    FV_REQUIRE_TOOL("mutool");
    std::string strings;
    for (int i = 0; i < 70'000; ++i) strings += "(aaaa) ";
    ContentPdf pdf;
    pdf.content = "BT /F1 0.002 Tf 20 700 Td (Before) Tj [" + strings + "] TJ (After) Tj ET";
    pdf.resources = "<< /Font << /F1 10 0 R >> >>";
    pdf.extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const std::string file = pdf.bytes();
    std::string expected = "Before";
    for (int i = 0; i < 70'000; ++i) expected += "aaaa";
    expected += "After";
    EXPECT_EQ(text_of(file), expected);

    fvtest::TempDir dir;
    fvtest::write_file(dir.file("long.pdf"), file);
    const auto mupdf = fvtest::run(fvtest::with_timeout("mutool draw -q -F txt -o " +
                                                        fvtest::quote(dir.file("long.txt").string()) + " " +
                                                        fvtest::quote(dir.file("long.pdf").string())));
    ASSERT_EQ(mupdf.exit_code, 0) << mupdf.out;
    EXPECT_EQ(fvtest::squeezed(std::string(cos::as_text(fvtest::read_file(dir.file("long.txt"))))), expected);

    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader.has_value());
    const auto found = [&](const char* needle) {
        std::vector<pdf::find::TextHit> hits;
        EXPECT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 0, needle, true, hits));
        return hits.size();
    };
    EXPECT_EQ(found("Beforeaaaa"), 1u);
    EXPECT_EQ(found("aaaaAfter"), 1u);
    EXPECT_EQ(found("aaaa"), 70'000u);

    std::string zeros;
    for (std::size_t i = 0; i < pdf::extract::OperandStack::max_held; ++i) zeros += "0 ";
    pdf.content = "BT /F1 12 Tf (Before) Tj [" + zeros + "] TJ (After) Tj ET";
    const std::string many = pdf.bytes();
    const std::string refused = "content stream (object 4) not read: its operands pass the " +
                                std::to_string(pdf::extract::OperandStack::max_held) + " one page may hold at once";
    EXPECT_EQ(text_of(many), "<refused: " + refused + ">");
    reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(many), {});
    ASSERT_TRUE(reader.has_value());
    std::vector<pdf::find::TextHit> hits;
    const auto searched = pdf::find::find_on_page(*reader, reader->pages().at(0), 0, "After", true, hits);
    ASSERT_FALSE(searched.has_value());
    EXPECT_EQ(searched.error().message(), refused);
}

// A composite font whose CMap uses one that cannot be followed (null, a
// reference to nothing, an unknown name, in the dictionary or the program,
// a loop, a chain past what is followed) keeps its own CMap: each line
// reads "Hello World" as mutool reads it (pdftotext crashes on the loops),
// search finds it, and redaction removes "Hello" and leaves "World".
TEST(PageText, CMapUsesThatCannotBeFollowedAreSkipped) {
    FV_REQUIRE_TOOL("mutool");
    const std::string own = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Own def "
                            "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <20> <7E> 1 "
                            "endcidrange endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string ranges = "1 begincodespacerange <00> <FF> endcodespacerange";
    ContentPdf pdf;
    // 10: the ToUnicode map, 11 and 12: the descendant and its descriptor;
    // each case's font and CMaps follow.
    pdf.extra = {stream_body("", "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <00> <FF> "
                                 "<0000> endbfrange"),
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /M /CIDSystemInfo << /Registry (Adobe) /Ordering "
                 "(Identity) /Supplement 0 >> /DW 600 /FontDescriptor 12 0 R >>",
                 "<< /Type /FontDescriptor /FontName /M /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                 "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"};
    // A font whose /Encoding is the first of `cmaps`, each written with @N
    // for the number of the Nth of them.
    const auto add = [&](std::vector<std::string> cmaps) {
        const auto font = static_cast<std::uint32_t>(10 + pdf.extra.size());
        for (std::string& cmap : cmaps) {
            for (std::size_t at = cmap.find('@'); at != std::string::npos; at = cmap.find('@', at)) {
                const std::size_t end = cmap.find_first_not_of("0123456789", at + 1);
                cmap.replace(at, end - at, std::to_string(font + 1 + std::stoul(cmap.substr(at + 1, end - at - 1))));
            }
        }
        pdf.extra.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /M /Encoding " + std::to_string(font + 1) +
                            " 0 R /ToUnicode 10 0 R /DescendantFonts [11 0 R] >>");
        for (const std::string& cmap : cmaps) pdf.extra.push_back(cmap);
        return font;
    };
    const auto chain = [&](int uses) {
        std::vector<std::string> cmaps{stream_body("/UseCMap @1 0 R", own)};
        for (int i = 1; i <= uses; ++i) {
            cmaps.push_back(stream_body(i < uses ? "/UseCMap @" + std::to_string(i + 1) + " 0 R" : "", ranges));
        }
        return cmaps;
    };
    const std::vector<std::vector<std::string>> cases{
        {stream_body("/UseCMap null", own)},
        {stream_body("/UseCMap 999 0 R", own)},
        {stream_body("/UseCMap /Nope-H", own)},
        {stream_body("/UseCMap 5", own)},
        {stream_body("", "/Nope-H usecmap " + own)},
        {stream_body("/UseCMap @0 0 R", own)},
        {stream_body("/UseCMap @1 0 R", own), stream_body("/UseCMap @0 0 R", ranges)},
        chain(9),
        chain(20),
    };
    std::string resources;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::uint32_t font = add(cases[i]);
        resources += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
        pdf.content += "BT /F" + std::to_string(i) + " 20 Tf 40 " + std::to_string(750 - 40 * i) +
                       " Td (Hello World) Tj ET\n";
    }
    pdf.resources = "<< /Font << " + resources + ">> >>";
    const std::string file = pdf.bytes();

    const fvtest::TempDir dir;
    const auto mutool_text = [&](const std::string& pdf_file) {
        fvtest::write_file(dir.file("page.pdf"), pdf_file);
        const auto r = fvtest::run(fvtest::with_timeout("mutool draw -q -F txt -o " +
                                                        fvtest::quote(dir.file("page.txt").string()) + " " +
                                                        fvtest::quote(dir.file("page.pdf").string())));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return fvtest::squeezed(std::string(cos::as_text(fvtest::read_file(dir.file("page.txt")))));
    };
    std::string lines;
    for (std::size_t i = 0; i < cases.size(); ++i) lines += "HelloWorld";
    EXPECT_EQ(mutool_text(file), lines);
    EXPECT_EQ(fvtest::squeezed(text_of(file)), lines);

    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader.has_value());
    std::vector<pdf::find::TextHit> hits;
    ASSERT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 0, "Hello", true, hits));
    ASSERT_EQ(hits.size(), cases.size());
    std::vector<pdf::redact::Rect> boxes;
    for (const auto& hit : hits) boxes.push_back({hit.x + 0.5, hit.y + 1, hit.x + hit.width - 0.5, hit.y + hit.height - 1});
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    ASSERT_TRUE(doc);
    const auto done = pdf::redact::redact(*doc, 0, boxes);
    ASSERT_TRUE(done && *done) << (done ? "" : pdf::redact::message(done.error()));
    const auto saved = doc->to_bytes();
    ASSERT_TRUE(saved);
    std::string worlds;
    for (std::size_t i = 0; i < cases.size(); ++i) worlds += "World";
    EXPECT_EQ(mutool_text(fvtest::text(*saved)), worlds);
}
