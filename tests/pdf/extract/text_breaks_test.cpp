// Lines and word gaps of extracted text from where the glyphs land on the
// page, whatever placed them, set beside pdftotext and mutool.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "parser/reader/reader.hpp"
#include "pdf/extract/page_text.hpp"
#include "support/content_pdf.hpp"
#include "support/corpus_manifest.hpp"
#include "support/tools.hpp"

using fvtest::ContentPdf;
using fvtest::stream_body;
using namespace folivant;

namespace {

// The text's lines, without trailing white space, empty ones left out
// (the checkers end pages with line and form feeds).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Its words, in no order: readers that rebuild columns order them apart.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
}

std::string page_text(const std::string& file, std::size_t index) {
    auto reader = parser::reader::PdfReader::parse_with_password(cos::as_bytes(file), {});
    EXPECT_TRUE(reader.has_value());
    if (!reader || index >= reader->pages().size()) return "<unreadable>";
    auto text = pdf::extract::page_text(*reader, reader->pages()[index]);
    return text ? *text : "<refused: " + text.error().message() + ">";
}

// The checkers, each reading one page: pdftotext in content order (-raw)
// and in its reading order, and mutool.
enum Checker : unsigned { raw = 1, plain = 2, mutool = 4 };

std::string checker_text(Checker checker, const std::string& path, std::size_t index) {
    const std::string page = std::to_string(index + 1);
    const std::string pages = " -f " + page + " -l " + page + " ";
    const std::string out = path + ".txt";
    const std::string command = checker == raw ? "pdftotext -q -raw" + pages + fvtest::quote(path) + " " + fvtest::quote(out)
                                : checker == plain
                                    ? "pdftotext -q" + pages + fvtest::quote(path) + " " + fvtest::quote(out)
                                    : "mutool draw -q -F txt -o " + fvtest::quote(out) + " " + fvtest::quote(path) + " " +
                                          page;
    const auto result = fvtest::run(fvtest::with_timeout(command));
    EXPECT_EQ(result.exit_code, 0) << command;
    return fvtest::text(fvtest::read_file(out));
}

const char* name_of(Checker checker) {
    return checker == raw ? "pdftotext -raw" : checker == plain ? "pdftotext" : "mutool";
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
// Resources naming it /F1.
const char* const kF1 = "<< /Font << /F1 10 0 R >> >>";

// A composite font whose codes are their Unicode values, written down the
// column (Identity-V), 1 em wide and tall.
const std::vector<std::string> kColumnFont = {
    "<< /Type /Font /Subtype /Type0 /BaseFont /Column /Encoding /Identity-V /ToUnicode 12 0 R "
    "/DescendantFonts [13 0 R] >>",
    stream_body("", "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0000> <FFFF> <0000> "
                    "endbfrange"),
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Column /CIDSystemInfo << /Registry (Adobe) /Ordering "
    "(Identity) /Supplement 0 >> /FontDescriptor 14 0 R >>",
    "<< /Type /FontDescriptor /FontName /Column /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 "
    "/Descent -120 /CapHeight 700 /StemV 80 >>"};

// Widths in Helvetica at 12 pt: "ab" 13.344, "cd" 12.672.
const std::string kRows[][4] = {{"Mooring fee, berth 1", "1", "95.00", "95.00"},
                                {"Crane hire, mobile", "3", "132.00", "396.00"}};

std::string cells_by_cm() {
    std::string content;
    const int xs[] = {72, 300, 350, 450};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            content += "q 1 0 0 1 " + std::to_string(xs[c]) + " " + std::to_string(700 - 14 * r) +
                       " cm BT /F1 10 Tf (" + kRows[r][c] + ") Tj ET Q\n";
        }
    }
    return content;
}

std::string cells_by_td() {
    std::string content = "BT /F1 10 Tf 72 700 Td ";
    for (int r = 0; r < 2; ++r) {
        if (r > 0) content += "-378 -14 Td ";
        content += "(" + kRows[r][0] + ") Tj 228 0 Td (" + kRows[r][1] + ") Tj 50 0 Td (" + kRows[r][2] +
                   ") Tj 100 0 Td (" + kRows[r][3] + ") Tj ";
    }
    return content + "ET";
}

// Lines each placed by its own q ... cm BT ... ET Q, downwards from y.
std::string lines_by_cm(const std::string& before, int y, int step, const std::string& flip) {
    std::string content = before;
    const char* lines[] = {"Hafenamt Nord", "Kaistrasse 4", "24103 Kiel"};
    for (int i = 0; i < 3; ++i) {
        content += "q 1 0 0 1 72 " + std::to_string(y + step * i) + " cm BT /F1 12 Tf " + flip + "(" + lines[i] +
                   ") Tj ET Q\n";
    }
    return content;
}

}  // namespace

// Each page read as the checkers whose lines are named read it line for
// line, and with the words of those whose words are named: no lines
// glued together, no figures of table cells run into one another.
TEST(TextBreaks, LinesAndWordsWhereTheGlyphsLand) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("mutool");
    const struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> extra;  // objects 11, ...
        const char* resources;
        const char* expected;
        unsigned lines;  // checkers read these lines
        unsigned words;  // checkers read these words (pdftotext -raw reads
                         // each glyph of a column as a line of its own)
    } cases[] = {
        {"lines placed by cm", lines_by_cm("", 700, -14, ""), {}, kF1, "Hafenamt Nord\nKaistrasse 4\n24103 Kiel",
         raw | plain | mutool, raw | plain | mutool},
        {"lines placed by cm on a flipped page", lines_by_cm("1 0 0 -1 0 792 cm\n", 92, 14, "1 0 0 -1 0 0 Tm "), {}, kF1,
         "Hafenamt Nord\nKaistrasse 4\n24103 Kiel", raw | plain | mutool, raw | plain | mutool},
        // pdftotext reads the cells column by column, mutool each on a line.
        {"table cells set apart by cm", cells_by_cm(), {}, kF1,
         "Mooring fee, berth 1 1 95.00 95.00\nCrane hire, mobile 3 132.00 396.00", raw, raw | plain | mutool},
        {"table cells set apart by Td", cells_by_td(), {}, kF1,
         "Mooring fee, berth 1 1 95.00 95.00\nCrane hire, mobile 3 132.00 396.00", raw, raw | plain | mutool},
        {"a form drawn mid-word",
         "BT /F1 12 Tf 100 700 Td (ab) Tj ET /Fm Do BT /F1 12 Tf 126.016 700 Td (ef) Tj ET",
         {stream_body("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >>",
                      "BT /F1 12 Tf 113.344 700 Td (cd) Tj ET")},
         "<< /Font << /F1 10 0 R >> /XObject << /Fm 11 0 R >> >>",
         "abcdef", raw | plain | mutool, raw | plain | mutool},
        // pdftotext -raw puts each word of turned text on a line.
        {"rotated text",
         "BT /F1 12 Tf 0 1 -1 0 100 500 Tm (Rotated line one) Tj 0 1 -1 0 114 500 Tm (Rotated line two) Tj ET",
         {}, kF1, "Rotated line one\nRotated line two", plain | mutool, raw | plain | mutool},
        // Two columns written downwards, the second with a gap of an em.
        {"vertical text",
         "BT /F2 20 Tf 300 700 Td <004100420043> Tj ET BT /F2 20 Tf 270 700 Td <00440045> Tj 0 -60 Td <0046> Tj ET",
         kColumnFont, "<< /Font << /F2 11 0 R >> >>", "ABC\nDE F", plain, plain | mutool},
        // A large adjustment parts words (mutool puts what follows a gap
        // that wide on a line of its own), a kern does not.
        {"a TJ with a large adjustment",
         "BT /F1 12 Tf 72 700 Td [(Column) -3000 (Next)] TJ 0 -14 Td [(Ke) 80 (rning) -250 (gap)] TJ ET", {}, kF1,
         "Column Next\nKerning gap", raw, raw | plain | mutool},
        // Glyph space ten times text space: its em, guessed from its
        // widths, is ten times the size set, a gap of 0.5 a twentieth of it
        // (mutool reads it otherwise).
        {"a Type3 font", "BT /T3 1 Tf 100 700 Td (ab) Tj 10.5 0 Td (ab) Tj 12 0 Td (ab) Tj ET",
         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 50 70] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 12 0 R "
          "/b 12 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths "
          "[50 50] /Resources << >> >>",
          stream_body("", "50 0 0 0 40 70 d1 0 0 40 70 re f")},
         "<< /Font << /T3 11 0 R >> >>", "abab ab", raw | plain, raw | plain},
    };
    const fvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentPdf pdf;
        pdf.content = c.content;
        pdf.resources = c.resources;
        pdf.extra = {kHelvetica};
        pdf.extra.insert(pdf.extra.end(), c.extra.begin(), c.extra.end());
        const std::string file = pdf.bytes();
        const std::string text = page_text(file, 0);
        EXPECT_EQ(text, c.expected);
        const std::string path = dir.file("page.pdf").string();
        fvtest::write_file(path, file);
        for (const Checker checker : {raw, plain, mutool}) {
            const std::string reference = checker_text(checker, path, 0);
            if (c.lines & checker) {
                EXPECT_EQ(lines_of(text), lines_of(reference)) << name_of(checker);
            }
            if (c.words & checker) {
                EXPECT_EQ(words_of(text), words_of(reference)) << name_of(checker);
            }
        }
    }
}

// A page of a LibreOffice document, each line placed by Td in a text
// object of its own and kerned within by TJ, which the operators alone
// already read right: it reads as both checkers read it, line for line.
TEST(TextBreaks, RealPageReadAsBefore) {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("mutool");
    const auto corpus = fvtest::corpus_dir();
    const auto path = corpus ? *corpus / "qpdf" / "form-filled-by-acrobat.pdf" : std::filesystem::path();
    if (!corpus || !std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    const std::string file = fvtest::text(fvtest::read_file(path));
    const auto lines = lines_of(page_text(file, 1));
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[1], "There are no fields on this page.");
    EXPECT_EQ(lines, lines_of(checker_text(raw, path.string(), 1)));
    EXPECT_EQ(lines, lines_of(checker_text(mutool, path.string(), 1)));
}
