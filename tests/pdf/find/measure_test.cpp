// Search and redaction measure text as pdftotext places it: the standard
// fonts without /Widths through their own encodings, composite fonts whose
// CMap is not Identity-H, and a font set by a graphics state.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/find/search.hpp"
#include "pdf/redact/redact.hpp"
#include "support/content_pdf.hpp"
#include "support/tools.hpp"

namespace {

using namespace fvtest;
using namespace folivant;

struct Box {
    double x0, y0, x1, y1;  // pdftotext's: y from the top of the page
};
// A page's words in the order pdftotext gives them.
using Words = std::vector<std::pair<std::string, Box>>;

constexpr double page_height = 792;

// The words pdftotext -bbox finds on each page, with their boxes; its
// complaints (of CMaps it cannot find) kept out of them.
std::vector<Words> words(const std::string& file) {
    TempDir dir;
    write_file(dir.file("pages.pdf"), file);
    const RunResult r = run(with_timeout("pdftotext -q -bbox " + quote(dir.file("pages.pdf").string()) + " -"));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    static const std::regex item(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<Words> pages;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), item), end; it != end; ++it) {
        const auto& m = *it;
        if (!m[1].matched) {
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().emplace_back(m[5].str(), Box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
        }
    }
    return pages;
}

// Objects of a case are written with @0 for the font's own number and @1,
// @2, ... for those of the objects after it.
struct Case {
    const char* name;
    std::string font;
    std::string shown;                // the string shown, as written in the content (after Tw if any)
    std::vector<std::string> extra;  // objects @1, @2, ...
    std::size_t words = 0;           // the words on its line, each unique
    bool by_state = false;           // the font is set by a graphics state, not by Tf
    bool heights = false;            // search's boxes span pdftotext's heights too
};

std::string numbered(std::string text, std::uint32_t base) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        const std::size_t end = text.find_first_not_of("0123456789", at + 1);
        const auto number = base + static_cast<std::uint32_t>(std::stoul(text.substr(at + 1, end - at - 1)));
        text.replace(at, end - at, std::to_string(number));
    }
    return text;
}

std::string standard(const std::string& base_font, const std::string& encoding = "") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + (encoding.empty() ? "" : " /Encoding " + encoding) +
           " >>";
}

// A composite font whose /Encoding is `cmap` (object @1 is
// `cmap_object`), with a ToUnicode map that reads each code of `bytes`
// bytes as the character of its value, widths by CID `w` and metrics
// `metrics` in its descriptor.
Case composite(const char* name, const std::string& cmap, const std::string& cmap_object, const std::string& shown,
               int bytes, const std::string& w,
               const std::string& metrics = "/FontBBox [0 -200 1000 800] /Ascent 800 /Descent -200") {
    const std::string low = bytes == 1 ? "<00>" : "<0000>";
    const std::string high = bytes == 1 ? "<FF>" : "<FFFF>";
    const std::string to_unicode = "1 begincodespacerange " + low + " " + high + " endcodespacerange 1 beginbfrange " +
                                   low + " " + high + " <0000> endbfrange";
    return {name,
            "<< /Type /Font /Subtype /Type0 /BaseFont /Measured /Encoding " + cmap +
                " /ToUnicode @2 0 R /DescendantFonts [@3 0 R] >>",
            shown,
            {cmap_object, stream_body("", to_unicode),
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Measured /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (GB1) /Supplement 2 >> /DW 1000 /W " + w + " /FontDescriptor @4 0 R >>",
             "<< /Type /FontDescriptor /FontName /Measured /Flags 4 /ItalicAngle 0 " + metrics +
                 " /CapHeight 700 /StemV 80 >>"},
            3,
            false,
            true};
}

// Courier with /Widths from FirstChar 97 (a) on, `widths` as written, and
// a descriptor with `descriptor` entries: the codes they leave out measure
// its /MissingWidth, 0 without. (A glyph of no width that ends a word
// would lie on the edge of the box that redacts the word.)
Case partial(const char* name, const std::string& range, const std::string& widths, const std::string& descriptor,
             const std::string& shown = "(name quigley here)") {
    return {name,
            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 97 " + range + " /Widths " + widths +
                " /FontDescriptor @1 0 R >>",
            shown,
            {"<< /Type /FontDescriptor /FontName /Courier /Flags 32 /FontBBox [0 -200 600 800] /ItalicAngle 0 "
             "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " + descriptor + " >>"},
            3};
}

std::string repeated(const std::string& item, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += item + " ";
    return out + "]";
}

const std::string latin = "(Quick zephyrs blow, vexing daft Jim)";

std::vector<Case> cases() {
    std::vector<Case> list;
    for (const char* font : {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
                             "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
                             "Times-Bold", "Times-Italic", "Times-BoldItalic"}) {
        list.push_back({font, standard(font), latin, {}, 6});
    }
    list.push_back({"Symbol", standard("Symbol"), "(abgd ezhq iklm)", {}, 3});
    list.push_back({"ZapfDingbats", standard("ZapfDingbats"), "(!#%' *+-/ 13579)", {}, 3});
    // Codes through a base encoding (WinAnsi's unused 0x81 is a bullet), and
    // glyphs /Differences names.
    list.push_back({"WinAnsiEncoding", standard("Times-Roman", "/WinAnsiEncoding"),
                    "(Caf\\351 na\\357ve \\223Wow\\224 \\200100\\201)", {}, 4});
    list.push_back({"Differences", standard("Helvetica", "<< /Differences [97 /W /M /i /AE] >>"), "(aab bcd cab dad)",
                    {}, 4});
    // Names readers take for standard fonts.
    list.push_back({"Arial,Bold", standard("Arial,Bold"), latin, {}, 6});
    list.push_back({"TimesNewRomanPS-ItalicMT", standard("TimesNewRomanPS-ItalicMT"), latin, {}, 6});
    list.push_back({"CourierNew", standard("CourierNew"), latin, {}, 6});
    // Composite fonts: one-byte codes of an embedded CMap, two-byte codes
    // of a predefined one, each measured by the CID its CMap gives it
    // (measured by code, every glyph would be 1000 units wide).
    list.push_back(composite("embedded one-byte CMap", "@1 0 R",
                             stream_body("", "1 begincodespacerange <00> <FF> endcodespacerange "
                                             "1 begincidrange <20> <7E> 1 endcidrange"),
                             "(Wide iiii dWi)", 1, "[1 [250] 41 48 300 56 [900] 74 [150]]"));
    list.push_back(composite("UniGB-UCS2-H", "/UniGB-UCS2-H", "null",
                             "<0057 0069 0064 0065 0020 0069 0069 0020 0064 0057>", 2,
                             "[1 [250] 56 [900] 74 [150] 70 [500]]"));
    // An embedded CMap whose use cannot be followed keeps its own ranges
    // and mappings, as pdftotext keeps them: null, a reference to null (to a
    // missing object poppler rebuilds the file's table and misreads other
    // pages), an unknown name in the dictionary or the program, a chain
    // past what is followed.
    const std::string own = "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <20> <7E> 1 endcidrange";
    for (const auto& [name, uses, program] :
         {std::tuple<const char*, std::string, std::string>{"/UseCMap null", "/UseCMap null", own},
          {"/UseCMap to null", "/UseCMap @5 0 R", own},
          {"/UseCMap unknown", "/UseCMap /Nope-H", own},
          {"usecmap unknown", "", "/Nope-H usecmap " + own},
          {"a chain of 20 CMaps", "/UseCMap @5 0 R", own}}) {
        Case c = composite(name, "@1 0 R", stream_body(uses, program), "(Wide iiii dWi)", 1,
                           "[1 [250] 41 48 300 56 [900] 74 [150]]");
        if (std::string(name) == "/UseCMap to null") c.extra.push_back("null");
        if (std::string(name) == "a chain of 20 CMaps") {
            for (int i = 5; i < 24; ++i) {
                c.extra.push_back(stream_body(i < 23 ? "/UseCMap @" + std::to_string(i + 1) + " 0 R" : "",
                                              "1 begincodespacerange <00> <FF> endcodespacerange"));
            }
        }
        list.push_back(std::move(c));
    }
    // A font only a graphics state sets.
    list.push_back({"gs", standard("Times-Bold"), latin, {}, 6, true});
    // Word spacing moves past the one-byte code 32 whatever glyph it shows,
    // and past no two-byte code, even one that reads as a space.
    list.push_back({"word spacing, code 32 a letter", standard("Helvetica", "<< /Differences [32 /a] >>"),
                    "12 Tw (bb cc dd)", {}, 3});
    list.push_back(composite("word spacing, two-byte space", "/Identity-H", "null",
                             "12 Tw <0057 0069 0064 0065 0020 0069 0069 0020 0064 0057>", 2,
                             "[32 [300] 87 [900] 100 [500]]"));
    // Codes outside /Widths: the space below FirstChar, letters past
    // LastChar, past the end of a short array, an entry that is no number.
    list.push_back(partial("Widths for a-z only", "/LastChar 122", repeated("600", 26), ""));
    list.push_back(partial("short Widths", "/LastChar 122", repeated("600", 25), "", "(name quigley hazel)"));
    list.push_back(partial("LastChar before the end of Widths", "/LastChar 110", repeated("600", 26),
                           "/MissingWidth 300"));
    list.push_back(partial("an entry no number", "/LastChar 122",
                           repeated("600", 20).substr(0, 80) + " /x " + repeated("600", 5).substr(1), ""));
    // A Type3 font with the same range, its widths in a glyph space of
    // hundredths.
    std::string procs;
    std::string names;
    for (char c = 'a'; c <= 'z'; ++c) {
        procs += std::string(" /") + c + " @1 0 R";
        names += std::string(" /") + c;
    }
    list.push_back({"Type3 with a range",
                    "<< /Type /Font /Subtype /Type3 /FontBBox [0 -20 60 80] /FontMatrix [0.01 0 0 0.01 0 0] "
                    "/CharProcs <<" + procs + " >> /Encoding << /Type /Encoding /Differences [97" + names +
                        "] >> /FirstChar 97 /LastChar 122 /Widths " + repeated("60", 26) + " >>",
                    "(name quigley here)",
                    {stream_body("", "60 0 0 0 50 70 d1 0 0 50 70 re f")},
                    3});
    // The glyphless font of OCR text layers (tesseract's, as ocrmypdf
    // writes it): its hits span the descriptor's descent to ascent.
    list.push_back(composite("glyphless OCR font", "/Identity-H", "null",
                             "<0071 0075 0069 0067 006C 0065 0079 0020 0068 0065 0072 0065>", 2, "[]",
                             "/FontBBox [0 0 500 1000] /Ascent 1000 /Descent -1"));
    list.back().words = 2;
    return list;
}

struct Page {
    const Case* c;
    std::size_t word;  // the word redacted on it
};

// One page for each word of each case, the case's line at 20 pt.
std::string document(const std::vector<Case>& all, std::vector<Page>& pages) {
    RawPdf pdf;
    std::uint32_t next = 3;
    std::string kids;
    for (const Case& c : all) {
        const std::uint32_t font = next;
        pdf.obj(font, numbered(c.font, font));
        for (std::size_t i = 0; i < c.extra.size(); ++i) {
            pdf.obj(font + 1 + static_cast<std::uint32_t>(i), numbered(c.extra[i], font));
        }
        next = font + 1 + static_cast<std::uint32_t>(c.extra.size());
        const std::string content =
            std::string("BT ") + (c.by_state ? "/G gs" : "/F 20 Tf") + " 40 700 Td " + c.shown + " Tj ET";
        for (std::size_t word = 0; word < c.words; ++word) {
            pdf.obj(next, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(next + 1) +
                              " 0 R /Resources << /Font << /F " + std::to_string(font) +
                              " 0 R >> /ExtGState << /G << /Font [" + std::to_string(font) + " 0 R 20] >> >> >> >>");
            pdf.obj(next + 1, stream_body("", content));
            kids += std::to_string(next) + " 0 R ";
            pages.push_back({&c, word});
            next += 2;
        }
    }
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.table("<< /Size " + std::to_string(next) + " /Root 1 0 R >>");
    return pdf.bytes;
}

// The hit of a word, in pdftotext's coordinates.
std::optional<Box> hit(const parser::reader::PdfReader& reader, std::size_t page, const std::string& word) {
    std::vector<pdf::find::TextHit> hits;
    EXPECT_TRUE(pdf::find::find_on_page(reader, reader.pages().at(page), page, word, true, hits));
    if (hits.size() != 1) return std::nullopt;
    const auto& h = hits[0];
    return Box{h.x, page_height - h.y - h.height, h.x + h.width, page_height - h.y};
}

// Each page has one word redacted by its box as pdftotext gives it: the
// word is gone and the others are where they were. Search finds each word
// where pdftotext puts it.
TEST(FontMeasure, SearchAndRedactionPlaceWordsAsPdftotext) {
    FV_REQUIRE_TOOL("pdftotext");
    const std::vector<Case> all = cases();
    std::vector<Page> pages;
    const std::string file = document(all, pages);
    const std::vector<Words> before = words(file);
    ASSERT_EQ(before.size(), pages.size());

    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader);
    auto doc = pdf::edit::EditableDoc::load(*parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {}));
    ASSERT_TRUE(doc);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(pages[p].c->name);
        ASSERT_EQ(before[p].size(), pages[p].c->words);
        const auto& [word, box] = before[p][pages[p].word];
        SCOPED_TRACE(word);
        const auto found = hit(*reader, p, word);
        EXPECT_TRUE(found);
        if (found) {
            EXPECT_NEAR(found->x0, box.x0, 1);
            EXPECT_NEAR(found->x1, box.x1, 1);
            if (pages[p].c->heights) {
                EXPECT_NEAR(found->y0, box.y0, 0.1);
                EXPECT_NEAR(found->y1, box.y1, 0.1);
            }
        }
        const pdf::redact::Rect rect{box.x0 + 0.5, page_height - box.y1, box.x1 - 0.5, page_height - box.y0};
        const auto done = pdf::redact::redact(*doc, p, {rect});
        ASSERT_TRUE(done && *done) << (done ? "" : pdf::redact::message(done.error()));
    }

    const auto saved = doc->to_bytes();
    ASSERT_TRUE(saved);
    const std::vector<Words> after = words(text(*saved));
    ASSERT_EQ(after.size(), pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        Words expected = before[p];
        const std::string gone = expected[pages[p].word].first;
        SCOPED_TRACE(std::string(pages[p].c->name) + ": " + gone);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(pages[p].word));
        EXPECT_EQ(after[p].size(), expected.size());
        for (std::size_t i = 0; i < std::min(expected.size(), after[p].size()); ++i) {
            EXPECT_EQ(after[p][i].first, expected[i].first);
            EXPECT_NEAR(after[p][i].second.x0, expected[i].second.x0, 0.01) << expected[i].first;
            EXPECT_NEAR(after[p][i].second.x1, expected[i].second.x1, 0.01) << expected[i].first;
        }
    }
}

// The left and right x of each character mutool reads from the first
// page, in order.
std::vector<std::pair<double, double>> mutool_chars(const std::string& file) {
    TempDir dir;
    write_file(dir.file("page.pdf"), file);
    const RunResult r =
        run(with_timeout("mutool draw -F stext -o - " + quote(dir.file("page.pdf").string()) + " 1 2>/dev/null"));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    static const std::regex quad(R"re(<char quad="([-0-9.]+) [-0-9.]+ ([-0-9.]+) )re");
    std::vector<std::pair<double, double>> chars;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), quad), end; it != end; ++it) {
        chars.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    return chars;
}

// Symbol and ZapfDingbats under a Latin encoding, as pdfkit writes them:
// pdftotext gives their glyphs no width, mutool draws each code by the
// font's own encoding. Search and redaction place them where mutool draws
// them.
TEST(FontMeasure, SymbolicFontsUnderALatinEncodingAsMutoolDrawsThem) {
    FV_REQUIRE_TOOL("mutool");
    ContentPdf pdf;
    pdf.content = "BT /S 20 Tf 40 700 Td (ab pq) Tj ET BT /Z 20 Tf 40 600 Td (ab pq) Tj ET";
    pdf.resources = "<< /Font << /S 10 0 R /Z 11 0 R >> >>";
    pdf.extra = {standard("Symbol", "/WinAnsiEncoding"), standard("ZapfDingbats", "/WinAnsiEncoding")};
    const std::string file = pdf.bytes();
    const auto chars = mutool_chars(file);
    ASSERT_EQ(chars.size(), 10u);

    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader);
    std::vector<pdf::find::TextHit> hits;
    ASSERT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 0, "pq", true, hits));
    ASSERT_EQ(hits.size(), 2u);
    for (std::size_t line = 0; line < 2; ++line) {
        EXPECT_NEAR(hits[line].x, chars[line * 5 + 3].first, 0.01) << line;
        EXPECT_NEAR(hits[line].x + hits[line].width, chars[line * 5 + 4].second, 0.01) << line;
    }

    // "ab" of both lines under boxes as mutool gives them: "pq" stays put.
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    ASSERT_TRUE(doc);
    const std::vector<pdf::redact::Rect> boxes{{chars[0].first + 0.5, 695, chars[1].second - 0.5, 710},
                                               {chars[5].first + 0.5, 595, chars[6].second - 0.5, 610}};
    ASSERT_TRUE(pdf::redact::redact(*doc, 0, boxes).value_or(false));
    const auto saved = doc->to_bytes();
    ASSERT_TRUE(saved);
    const auto after = mutool_chars(text(*saved));
    ASSERT_EQ(after.size(), 6u);  // a space and p, q on each line
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(after[i].first, chars[i < 3 ? i + 2 : i + 4].first, 0.01) << i;
}

}  // namespace
