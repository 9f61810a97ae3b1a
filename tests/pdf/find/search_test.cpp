// Text search: the scan, case folding and the hits' boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/extract/page_text.hpp"
#include "pdf/find/search.hpp"
#include "support/content_pdf.hpp"
#include "support/squeeze.hpp"
#include "support/tools.hpp"

using fvtest::ContentPdf;
using fvtest::stream_body;
using namespace folivant;
using pdf::find::TextHit;

namespace {

// The page shows `utf16` (hexadecimal UTF-16BE code units, one per code)
// through a Type0 font whose codes map to themselves, 500 units wide.
std::vector<TextHit> search(const std::string& content, const std::string& needle, bool case_sensitive) {
    ContentPdf pdf;
    pdf.content = content;
    pdf.resources = "<< /Font << /F1 10 0 R /U 11 0 R >> >>";
    pdf.extra = {fvtest::kSimpleFont, "<< /Subtype /Type0 /ToUnicode 12 0 R /DescendantFonts [13 0 R] >>",
                 stream_body("", "beginbfrange <0000> <FFFF> <0000> endbfrange beginbfchar <0002> <00660069> endbfchar"),
                 "<< /DW 500 >>"};
    const std::string file = pdf.bytes();
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    std::vector<TextHit> hits;
    EXPECT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 4, needle, case_sensitive, hits));
    return hits;
}

std::vector<std::string> texts(const std::vector<TextHit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.text);
    return out;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(Search, Occurrences) {
    const auto starts = [](std::u32string hay, std::u32string needle) {
        return pdf::find::occurrences(hay, needle);
    };
    EXPECT_EQ(starts(U"aaaa", U"aa"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(starts(U"aaa", U"aa"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(starts(U"abababc", U"ababc"), (std::vector<std::size_t>{2}));
    EXPECT_EQ(starts(U"aabaabaab", U"aab"), (std::vector<std::size_t>{0, 3, 6}));
    EXPECT_TRUE(starts(U"ab", U"abc").empty());
    EXPECT_TRUE(starts(U"ab", U"").empty());
}

TEST(Search, HitsAndBoxes) {
    // foo at the end of one line and bar at the start of the next are one run.
    const auto hits = search("BT /F1 10 Tf 100 700 Td (ABA) Tj 0 -20 Td (BB) Tj ET", "ABB", true);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].text, "ABB");
    EXPECT_EQ(hits[0].page, 4u);
    EXPECT_DOUBLE_EQ(hits[0].x, 100);
    EXPECT_DOUBLE_EQ(hits[0].y, 678);
    EXPECT_DOUBLE_EQ(hits[0].width, 15);
    EXPECT_DOUBLE_EQ(hits[0].height, 30);
    // Positioning inserts no space.
    EXPECT_TRUE(search("BT /F1 10 Tf (A) Tj 50 0 Td (B) Tj ET", "A B", true).empty());
    EXPECT_TRUE(search("BT /F1 10 Tf (AB) Tj ET", "", true).empty());
    EXPECT_TRUE(search("BT /F1 10 Tf (AB) Tj ET", "ABA", true).empty());
    // A ligature's two characters share its box; a match of one covers it all.
    const auto fi = search("BT /U 10 Tf <0002> Tj ET", "f", true);
    ASSERT_EQ(fi.size(), 1u);
    EXPECT_DOUBLE_EQ(fi[0].width, 5);
    EXPECT_EQ(texts(search("BT /U 10 Tf <0002> Tj ET", "fi", true)), Texts{"fi"});
}

// Codes of a simple font without ToUnicode map take their characters from
// its /Differences, as extraction reads them: a ligature is its letters.
TEST(Search, SimpleFontsReadThroughTheirEncoding) {
    ContentPdf pdf;
    pdf.content = "BT /D 10 Tf 100 700 Td (Die Ober\\002\\006che, Stra\\005e) Tj ET";
    pdf.resources = "<< /Font << /D 10 0 R >> >>";
    pdf.extra = {fvtest::kDifferencesFont};
    const std::string file = pdf.bytes();
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader.has_value());
    const auto find = [&](const std::string& needle, bool case_sensitive) {
        std::vector<TextHit> hits;
        EXPECT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 0, needle, case_sensitive, hits));
        return hits;
    };
    const auto word = find("Oberfl\u00E4che", true);
    ASSERT_EQ(word.size(), 1u);
    EXPECT_EQ(word[0].text, "Oberfl\u00E4che");
    // Times-Roman's widths: after "Die " (722 278 444 250), nine codes (the
    // ligature is one, fl 556; uni00E4, a name the font lacks, half an em).
    EXPECT_NEAR(word[0].x, 100 + 16.94, 1e-9);
    EXPECT_NEAR(word[0].width, 44.43, 1e-9);
    EXPECT_EQ(texts(find("OBERFL\u00C4CHE", false)), Texts{"Oberfl\u00E4che"});
    EXPECT_EQ(texts(find("Stra\u00DFe", true)), Texts{"Stra\u00DFe"});
    // Each letter of the ligature covers the whole ligature.
    const auto f = find("rf", true);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].width, 8.89, 1e-9);  // r 333, fl 556
}

TEST(Search, CaseFolding) {
    struct Case {
        const char* shown;  // UTF-16BE hexadecimal
        const char* needle;
        bool case_sensitive;
        Texts expected;
    };
    const Case cases[] = {
        {"0061 0062 0063 0020 0041 0062 0043", "ABC", false, {"abc", "AbC"}},
        {"0061 0062 0063 0020 0041 0062 0043", "ABC", true, {}},
        {"0130", "i", false, {"\xC4\xB0"}},  // U+0130 folds to a plain i
        {"0130", "\xC4\xB0", false, {"\xC4\xB0"}},
        {"0130", "\xC4\xB0", true, {"\xC4\xB0"}},
        {"039F 0394 039F 03A3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", false, {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"}},
        {"039F 0394 039F 03A3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", true, {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"}},
        {"039F 0394 039F 03A3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", false, {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"}},
        {"00C9 0054 00C9", "\xC3\xA9t\xC3\xA9", false, {"\xC3\x89T\xC3\x89"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts(search(std::string("BT /U 10 Tf <") + c.shown + "> Tj ET", c.needle, c.case_sensitive)),
                  c.expected)
            << c.shown << " / " << c.needle;
    }
}

// Ignoring case, the needle and the page's characters fold alike, one
// character at a time: every hit of the case-sensitive search is a hit
// too, with the same text and box, and a character folding to several
// (ß to ss, the ligature ﬁ to fi) is matched whole or not at all.
TEST(Search, IgnoringCaseFindsWhatMatchesExactly) {
    const std::u32string shown = U"İstanbul ΟΔΟΣ xİİİy ıIiİ οδος Straße STRASSE ﬁle ﬃ";
    std::string codes;
    for (const char32_t c : shown) {
        char hex[6];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
        codes += hex;
    }
    const std::string content = "BT /U 10 Tf 100 700 Td <" + codes + "> Tj ET";
    struct Case {
        const char* needle;
        Texts ignoring_case;  // the texts of the hits ignoring case
    };
    const Case cases[] = {
        {"İstanbul", {"İstanbul"}},
        {"istanbul", {"İstanbul"}},
        {"ΟΔΟΣ", {"ΟΔΟΣ", "οδος"}},
        {"οδος", {"ΟΔΟΣ", "οδος"}},
        {"ς", {"Σ", "ς"}},
        {"xİİİy", {"xİİİy"}},
        {"İ", {"İ", "İ", "İ", "İ", "I", "i", "İ"}},  // not the i inside ﬁ or ﬃ
        {"ı", {"ı"}},
        {"ß", {"ß", "SS"}},
        {"STRASSE", {"Straße", "STRASSE"}},
        {"s", {"s", "S", "S", "S", "S"}},  // never half of ß
        {"ﬁ", {"ﬁ"}},
        {"file", {"ﬁle"}},
        {"ﬃ", {"ﬃ"}},
        {"ffi", {"ﬃ"}},
        {"fi", {"ﬁ"}},  // not the end of ﬃ
    };
    const auto same_place = [](const TextHit& a, const TextHit& b) {
        return a.text == b.text && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const auto exact = search(content, c.needle, true);
        const auto folded = search(content, c.needle, false);
        EXPECT_EQ(texts(folded), c.ignoring_case);
        for (const TextHit& hit : exact) {
            EXPECT_TRUE(std::any_of(folded.begin(), folded.end(), [&](const TextHit& h) { return same_place(h, hit); }))
                << hit.text << " at " << hit.x;
        }
    }
    // A hit covers the characters shown: "Straße", six of them, 5 units each.
    const auto strasse = search(content, "STRASSE", false);
    ASSERT_EQ(strasse.size(), 2u);
    EXPECT_DOUBLE_EQ(strasse[0].x, 100 + 5 * 30);
    EXPECT_DOUBLE_EQ(strasse[0].width, 5 * 6);
    EXPECT_DOUBLE_EQ(strasse[1].width, 5 * 7);
}

// Widths, first codes and default widths may stand in objects of their
// own: hits are placed as readers place the glyphs, through them.
TEST(Search, WidthsThroughReferences) {
    ContentPdf pdf;
    pdf.content = "BT /S 10 Tf 100 700 Td (ABC) Tj ET BT /M 10 Tf 100 600 Td (ABC) Tj ET "
                  "BT /C 10 Tf 100 500 Td <004100420043> Tj ET";
    pdf.resources = "<< /Font << /S 10 0 R /M 11 0 R /C 12 0 R >> >>";
    // Every glyph 2000 units wide: through /FirstChar and /Widths entries,
    // /MissingWidth, and /W entries of both kinds and /DW.
    pdf.extra = {"<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 14 0 R /Widths [15 0 R 15 0 R 15 0 R] >>",
                 "<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [2000] /FontDescriptor 16 0 R >>",
                 "<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode 13 0 R /DescendantFonts [17 0 R] >>",
                 stream_body("", "beginbfrange <0000> <FFFF> <0000> endbfrange"),
                 "65",
                 "2000",
                 "<< /Type /FontDescriptor /MissingWidth 15 0 R >>",
                 "<< /DW 15 0 R /W [65 [15 0 R] 66 66 15 0 R] >>"};
    const std::string file = pdf.bytes();
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    ASSERT_TRUE(reader.has_value());
    std::vector<TextHit> hits;
    ASSERT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 0, "C", true, hits));
    ASSERT_EQ(hits.size(), 3u);
    for (const TextHit& hit : hits) {
        EXPECT_DOUBLE_EQ(hit.x, 140) << hit.y;
        EXPECT_DOUBLE_EQ(hit.width, 20) << hit.y;
    }
}

namespace {

struct Box {
    double x0, y0, x1, y1;  // page space, y up
};

std::vector<TextHit> hits_in(const std::string& file, const std::string& needle) {
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    std::vector<TextHit> hits;
    if (reader) {
        EXPECT_TRUE(pdf::find::find_on_page(*reader, reader->pages().at(0), 0, needle, true, hits));
    }
    return hits;
}

std::string extracted(const std::string& file) {
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    if (!reader) return {};
    const auto text = pdf::extract::page_text(*reader, reader->pages().at(0));
    EXPECT_TRUE(text.has_value());
    return text ? fvtest::squeezed(*text) : std::string();
}

// What a checker prints for the page (pdftotext's `command file -`,
// mutool's `command file 1`).
std::string checker(const std::string& file, const std::string& command) {
    fvtest::TempDir dir;
    fvtest::write_file(dir.file("page.pdf"), file);
    const std::string last = command.starts_with("mutool") ? " 1" : " -";
    const auto r = fvtest::run(fvtest::with_timeout(command + " " + fvtest::quote(dir.file("page.pdf").string()) +
                                                    last + " 2>/dev/null"));
    EXPECT_EQ(r.exit_code, 0) << command;
    // Without what mutool warns of its own build.
    static const std::regex warning("(^|\n)warning: [^\n]*");
    return std::regex_replace(r.out, warning, "$1");
}

}  // namespace

// Text that lies wholly outside the page's crop box is neither read nor
// found, as mutool reads the page; a word the edge cuts keeps the glyphs
// on the page. Rotation turns the page, not what lies on it. Without a
// crop box pdftotext reads the same.
TEST(Search, TextOffThePageIsNeitherReadNorFound) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftotext");
    const struct {
        std::string page;
        std::string text;
    } cases[] = {
        {"", "insidespreadstraddlebelow"},
        {"/CropBox [100 100 500 700]", "insidespreaddle"},
        {"/CropBox [100 100 500 700] /Rotate 90", "insidespreaddle"},
        {"/Rotate 270", "insidespreadstraddlebelow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ContentPdf pdf;
        // A line above the media box, one on the page, one that character
        // spacing carries past the crop box's right edge, one its left
        // edge cuts and one below it.
        pdf.content = "BT /F 20 Tf 150 800 Td (above) Tj 0 -400 Td (inside) Tj 250 -50 Td 10 Tc (spread) Tj 0 Tc "
                      "-354 -50 Td (straddle) Tj 104 -240 Td (below) Tj ET";
        pdf.resources = "<< /Font << /F 10 0 R >> >>";
        pdf.page_entries = c.page;
        pdf.extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
        const std::string file = pdf.bytes();
        EXPECT_EQ(extracted(file), c.text);
        EXPECT_EQ(fvtest::squeezed(checker(file, "mutool draw -F txt -o -")), c.text);
        if (c.page.empty()) {
            EXPECT_EQ(fvtest::squeezed(checker(file, "pdftotext")), c.text);
        }
        EXPECT_TRUE(hits_in(file, "above").empty());
        EXPECT_EQ(hits_in(file, "inside").size(), 1u);
        EXPECT_EQ(hits_in(file, "below").size(), c.text.ends_with("below") ? 1u : 0u);
        const auto cut = hits_in(file, "ddle");
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_DOUBLE_EQ(cut[0].x, 94);
    }
    // A media box without area is none: the text on the page readers then
    // assume is read and found.
    ContentPdf pdf;
    pdf.content = "BT /F 20 Tf 100 400 Td (inside) Tj ET";
    pdf.resources = "<< /Font << /F 10 0 R >> >>";
    pdf.media_box = "[0 0 0 0]";
    pdf.extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
    const std::string file = pdf.bytes();
    EXPECT_EQ(extracted(file), "inside");
    EXPECT_EQ(fvtest::squeezed(checker(file, "mutool draw -F txt -o -")), "inside");
    EXPECT_EQ(fvtest::squeezed(checker(file, "pdftotext")), "inside");
    EXPECT_EQ(hits_in(file, "inside").size(), 1u);
}

namespace {

// mutool's boxes of the characters of the first page, in order.
std::vector<Box> mutool_boxes(const std::string& file) {
    const std::string out = checker(file, "mutool draw -F stext -o -");
    static const std::regex quad(R"re(<char quad="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)")re");
    std::vector<Box> boxes;
    for (std::sregex_iterator it(out.begin(), out.end(), quad), end; it != end; ++it) {
        double v[8];
        for (int i = 0; i < 8; ++i) v[i] = std::stod((*it)[i + 1]);
        boxes.push_back({std::min({v[0], v[2], v[4], v[6]}), 792 - std::max({v[1], v[3], v[5], v[7]}),
                         std::max({v[0], v[2], v[4], v[6]}), 792 - std::min({v[1], v[3], v[5], v[7]})});
    }
    return boxes;
}

// pdftotext's word boxes on the first page.
std::vector<Box> pdftotext_words(const std::string& file) {
    const std::string out = checker(file, "pdftotext -bbox");
    static const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">)re");
    std::vector<Box> boxes;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
        boxes.push_back({std::stod((*it)[1]), 792 - std::stod((*it)[4]), std::stod((*it)[3]), 792 - std::stod((*it)[2])});
    }
    return boxes;
}

}  // namespace

// Four characters written downwards from (300, 700) at 20 pt in a font of
// writing mode 1 stand in one column: the hit of the last two lies in it,
// under the first two, where pdftotext and mutool put them (they differ
// across the column by half an em), one em wide and two high.
TEST(Search, ColumnsRunDown) {
    FV_REQUIRE_TOOL("mutool");
    FV_REQUIRE_TOOL("pdftotext");
    const struct {
        const char* encoding;
        const char* codes;
        const char* first;
        const char* last;
    } cases[] = {
        {"/Identity-V", "<0041004200430044>", "AB", "CD"},
        {"/UniGB-UTF16-V", "<4E2D65875B574F53>", "\xE4\xB8\xAD\xE6\x96\x87", "\xE5\xAD\x97\xE4\xBD\x93"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        ContentPdf pdf;
        pdf.content = std::string("BT /F 20 Tf 300 700 Td ") + c.codes + " Tj ET";
        pdf.resources = "<< /Font << /F 10 0 R >> >>";
        pdf.extra = {std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Column /Encoding ") + c.encoding +
                         " /ToUnicode 11 0 R /DescendantFonts [12 0 R] >>",
                     stream_body("", "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                     "1 beginbfrange <0000> <FFFF> <0000> endbfrange"),
                     "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Column /CIDSystemInfo << /Registry (Adobe) "
                     "/Ordering (GB1) /Supplement 2 >> /FontDescriptor 13 0 R >>",
                     "<< /Type /FontDescriptor /FontName /Column /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
                     "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>"};
        const std::string file = pdf.bytes();
        const auto first = hits_in(file, c.first);
        const auto last = hits_in(file, c.last);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(last.size(), 1u);
        const TextHit& hit = last[0];
        EXPECT_NEAR(hit.width, 20, 0.5);
        EXPECT_NEAR(hit.height, 40, 1);
        EXPECT_GE(first[0].y, hit.y + hit.height - 0.5);  // the first two above

        const auto words = pdftotext_words(file);
        const auto chars = mutool_boxes(file);
        ASSERT_EQ(words.size(), 1u);  // the column is one word
        ASSERT_EQ(chars.size(), 4u);
        const Box mutool{chars[3].x0, chars[3].y0, chars[2].x1, chars[2].y1};
        EXPECT_GE(hit.x, std::min(words[0].x0, mutool.x0) - 0.5);
        EXPECT_LE(hit.x + hit.width, std::max(words[0].x1, mutool.x1) + 0.5);
        EXPECT_GE(hit.y, std::min(words[0].y0, mutool.y0) - 3);
        EXPECT_LE(hit.y + hit.height, std::max(words[0].y0 + 40, mutool.y1) + 3);
    }
}
