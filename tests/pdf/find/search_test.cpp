// Text search: the scan, case folding and the hits' boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/find/search.hpp"
#include "support/content_pdf.hpp"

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
