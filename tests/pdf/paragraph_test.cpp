/*
 * Covers paragraph layout in three stages. fill_lines breaks tokens into lines greedily; tokens()
 * splits text runs into words, spaces and breaks, with widths measured by shaping with DejaVu
 * Sans; place() turns lines into positioning and show actions, according to alignment and style
 * changes. Break_lines combines tokenizing and filling and reports unknown font ids as errors. The
 * describe helpers turn lines and tokens into short strings so that each case can be compared as
 * one expected text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf/paragraph/paragraph.hpp"
#include "pdf/paragraph/place.hpp"
#include "support/test_fonts.hpp"

using namespace folivant;
using folivant::pdf::Rgb;
using folivant::pdf::font::RegisteredFont;
using folivant::pdf::paragraph::Line;
using folivant::pdf::paragraph::Paragraph;
using TextRun = folivant::pdf::paragraph::Run;
using folivant::pdf::paragraph::Tok;
using folivant::pdf::text::Action;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a word token with font 0 and a given width, so line-breaking cases need no real font.
Tok word(std::string text, double width, double size = 10, std::optional<Rgb> colour = {}) {
    return Tok::Word{colour, 0, size, std::move(text), width};
}
Tok space(double width, double size = 10, std::optional<Rgb> colour = {}) {
    return Tok::Space{colour, 0, size, width};
}
Tok brk() { return Tok::Break{}; }

// std::to_string prints six decimals, so trailing zeros are stripped and then a bare dot. For
// example, 5.000000 becomes "5", and 3.178710 becomes "3.17871".
std::string number(double v) {
    std::string s = std::to_string(v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Words as their text, spaces as _ and their width, lines joined by |.
std::string describe(const std::vector<Line>& lines) {
    // Spaces print their width, so the tests can tell which of several spaces survived.
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "|";
        for (std::size_t j = 0; j < lines[i].size(); ++j) {
            if (j) out += " ";
            const Tok& t = lines[i][j];
            if (const auto* w = std::get_if<Tok::Word>(&t.value)) out += w->text;
            else if (std::holds_alternative<Tok::Space>(t.value)) out += "_" + number(t.width());
            else out += "BREAK";
        }
    }
    return out;
}

// Words appear in brackets, spaces as "_" and breaks as "/", with no separators between them.
std::string describe(const std::vector<Tok>& toks) {
    std::string out;
    for (const Tok& t : toks) {
        if (const auto* w = std::get_if<Tok::Word>(&t.value)) out += "[" + w->text + "]";
        else if (std::holds_alternative<Tok::Space>(t.value)) out += "_";
        else out += "/";
    }
    return out;
}

}  // namespace

namespace folivant::pdf::text {

// Defined in the Action's own namespace so that GoogleTest finds PrintTo through
// argument-dependent lookup and prints readable values when an action comparison fails.
// Alternatives not listed print as "other".
struct ActionPrinter {
    std::ostream& os;
    void operator()(const Action::At& a) { os << "At(" << a.x << ", " << a.y << ")"; }
    void operator()(const Action::Adjust& a) { os << "Adjust(" << a.value << ")"; }
    void operator()(const Action::Show& s) {
        os << "Show(\"" << s.text << "\" font " << s.font << " size " << s.size;
        if (s.colour) os << " rgb " << (*s.colour)[0] << " " << (*s.colour)[1] << " " << (*s.colour)[2];
        os << ")";
    }
    template <typename T>
    void operator()(const T&) { os << "other"; }
};

void PrintTo(const Action& action, std::ostream* os) { std::visit(ActionPrinter{*os}, action.value); }

}  // namespace folivant::pdf::text

// A line fits when its width is at most the box width, counting the space waiting before the next
// word. Of several spaces in a row, only the last one is kept. With a zero or negative width every
// word goes on its own line. A NaN width makes every fit comparison false, so lines break only at
// explicit breaks.
TEST(LineBreaking, GreedyFillingTable) {
    struct Case {
        const char* what;
        std::vector<Tok> toks;
        double width;
        std::size_t line_count;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 100, 0, ""},
        {"third word overflows", {word("a", 40), space(5), word("b", 40), space(5), word("c", 40)}, 100, 2, "a _5 b|c"},
        {"equality fits", {word("a", 40), space(5), word("b", 40)}, 85, 1, "a _5 b"},
        {"leading and trailing spaces dropped", {space(5), word("a", 10), space(5), space(5)}, 100, 1, "a"},
        {"spaces before a break and after it dropped", {word("a", 10), space(5), brk(), space(5), word("b", 10)}, 100, 2, "a|b"},
        {"the last of several spaces counts", {word("a", 10), space(3), space(7), word("b", 10)}, 100, 1, "a _7 b"},
        {"the pending space counts towards the fit", {word("a", 40), space(21), word("b", 40)}, 100, 2, "a|b"},
        {"one break gives one empty line", {brk()}, 100, 1, ""},
        {"a final break adds no line", {word("a", 10), brk()}, 100, 1, "a"},
        {"a first break gives an empty first line", {brk(), word("a", 10)}, 100, 2, "|a"},
        {"two breaks leave an empty line between", {word("a", 10), brk(), brk(), word("b", 10)}, 100, 3, "a||b"},
        {"a wide word stays on its own line", {word("a", 10), space(5), word("wide", 150), space(5), word("b", 10)}, 100, 3, "a|wide|b"},
        {"a zero width puts every word apart", {word("a", 10), space(5), word("b", 10)}, 0, 2, "a|b"},
        {"a negative width too", {word("a", 10), space(5), word("b", 10)}, -5, 2, "a|b"},
        {"empty words fit a zero width", {word("a", 0), space(0), word("b", 0)}, 0, 1, "a _0 b"},
        {"a width that is not a number never breaks", {word("a", 1e6), space(5), word("b", 1e6), brk(), word("c", 1)}, kNaN, 2, "a _5 b|c"},
    };
    for (const Case& c : cases) {
        const auto lines = pdf::paragraph::fill_lines(c.toks, c.width);
        EXPECT_EQ(lines.size(), c.line_count) << c.what;
        EXPECT_EQ(describe(lines), c.lines) << c.what;
    }
}

// Tabs and carriage returns stay inside words, and adjoining runs join with no token between them.
TEST(LineBreaking, TokensFromRunsMeasuredByShaping) {
    FV_LOAD_FONT(font, fvtest::fonts::kDejaVuSans);
    const std::vector<RegisteredFont> fonts = {{font}};
    struct Case {
        std::vector<std::string> runs;
        std::string toks;
    };
    const std::vector<Case> cases = {
        {{""}, ""},
        {{"\n"}, "/"},
        {{"  a  b "}, "__[a]__[b]_"},
        {{"a\n\nb\n"}, "[a]//[b]/"},
        {{"tab\there\rcr"}, "[tab\there\rcr]"},  // tabs and carriage returns are letters here
        {{"Hel", "lo world"}, "[Hel][lo]_[world]"},  // nothing between runs
        {{"a ", " b"}, "[a]__[b]"},
    };
    // One shape cache is shared by all cases and by the width checks below.
    fonts::shape::ShapeCache shapes;
    for (const Case& c : cases) {
        std::vector<TextRun> runs;
        for (const auto& text : c.runs) runs.push_back({std::nullopt, 0, 12, text});
        const auto toks = pdf::paragraph::tokens(runs, fonts, shapes);
        ASSERT_TRUE(toks.has_value());
        EXPECT_EQ(describe(*toks), c.toks) << c.runs[0];
    }

    // Widths: words include their kerning; each space is measured in its
    // own run's size (DejaVu Sans: space 651, A 1401 kerned to 1270 before
    // V, V 1401 units of 2048).
    const TextRun runs[] = {{std::nullopt, 0, 12, "AV "}, {Rgb{1, 0, 0}, 0, 24, " x"}};
    const auto toks = pdf::paragraph::tokens(runs, fonts, shapes);
    ASSERT_TRUE(toks.has_value());
    ASSERT_EQ(toks->size(), 4u);
    // "AV" at 12 points: (1270 + 1401) / 2048 × 12 ≈ 15.65. Kerning shrinks A from 1401 to 1270
    // units.
    EXPECT_DOUBLE_EQ((*toks)[0].width(), (1270.0 + 1401.0) / 2048 * 12);
    EXPECT_DOUBLE_EQ((*toks)[1].width(), 651.0 / 2048 * 12);
    EXPECT_DOUBLE_EQ((*toks)[2].width(), 651.0 / 2048 * 24);
    // The second run's leading space takes that run's colour and its 24-point size: 651 / 2048 ×
    // 24 ≈ 7.63.
    EXPECT_EQ((*toks)[2], Tok(Tok::Space{Rgb{1, 0, 0}, 0, 24, 651.0 / 2048 * 24}));
}

TEST(LineBreaking, BreaksARealParagraphAndRejectsUnknownFonts) {
    FV_LOAD_FONT(font, fvtest::fonts::kDejaVuSans);
    const std::vector<RegisteredFont> fonts = {{font}};
    Paragraph p;
    p.runs = {{std::nullopt, 0, 10, "Hello world, hello again"}};
    // "Hello world," is about 60.5 points at 10 points; "hello" does not fit
    // after it in 80 points.
    p.width = 80;
    fonts::shape::ShapeCache shapes;
    auto lines = p.break_lines(fonts, shapes);
    ASSERT_TRUE(lines.has_value());
    // 3.17871 is one DejaVu Sans space at 10 points: 651 / 2048 × 10.
    EXPECT_EQ(describe(*lines).substr(0, 14), "Hello _3.17871");
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ(std::get<Tok::Word>(lines->at(1).front().value).text, "hello");

    // Font id 3 does not exist among the single registered font, so the whole break fails with an
    // error instead of producing lines.
    p.runs.push_back({std::nullopt, 3, 10, "x"});
    const auto failed = p.break_lines(fonts, shapes);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(),
              "font id 3 names no registered font (the document has 1 font(s))");
}

TEST(ParagraphPlacement, AlignmentOffsetsAndMergedRuns) {
    Paragraph p;
    p.x = 50;
    p.y = 700;
    p.width = 200;
    p.leading = 14;
    p.font = 2;
    p.size = 10;
    p.tag = pdf::tag::StructTag::H3;
    p.column = 4;
    p.group_path = {{pdf::tag::StructTag::Table, 1}};
    // y moves down by the leading of 14 per line, including the empty one. The 120-point first
    // line leaves 80 points spare in a 200-point box: right alignment puts it at 50 + 80 = 130 and
    // centring at 50 + 40 = 90. The empty line has all 200 points spare. The 250-point line
    // overflows, so it stays at x = 50.
    const std::vector<Line> lines = {
        {word("Hello", 60), space(5), word("world", 55)},  // 120 wide
        {},
        {word("wide", 250)},
    };
    struct Case {
        TextAlign align;
        double box;
        double first_x, empty_x, third_x;
    };
    // A NaN box width and an enum value outside the known alignments both fall back to left
    // alignment.
    const Case cases[] = {
        {TextAlign::Left, 200, 50, 50, 50},
        {TextAlign::Right, 200, 130, 250, 50},
        {TextAlign::Center, 200, 90, 150, 50},
        {TextAlign::Right, kNaN, 50, 50, 50},
        {static_cast<TextAlign>(9), 200, 50, 50, 50},
    };
    for (const Case& c : cases) {
        p.align = c.align;
        p.width = c.box;
        const auto object = pdf::paragraph::place(p, lines);
        const std::vector<Action> expected = {
            Action::At{c.first_x, 700},
            Action::Show{std::nullopt, "Hello world", 0, 10, false, std::nullopt},
            Action::At{c.empty_x, 686},  // an empty line still moves
            Action::At{c.third_x, 672},
            Action::Show{std::nullopt, "wide", 0, 10, false, std::nullopt},
        };
        EXPECT_EQ(object.actions, expected) << static_cast<int>(c.align) << " " << c.box;
        EXPECT_EQ(object.font, 2u);
        EXPECT_EQ(object.size, 10);
        EXPECT_EQ(object.tag, pdf::tag::StructTag::H3);
        EXPECT_EQ(object.column, std::optional<std::size_t>(4));
        EXPECT_EQ(object.group_path, p.group_path);
        EXPECT_FALSE(object.colour.has_value());
    }
}

TEST(ParagraphPlacement, RunsSplitWhereTheStyleChanges) {
    const Rgb red{1, 0, 0};
    Paragraph p;
    p.width = 500;
    // A space takes on the style of its own token. "black" and the plain space merge into one
    // show, the red words and the red space merge into another, and the last plain space stands
    // alone. The 12-point words join with no space between them.
    const std::vector<Line> lines = {{
        word("black", 20), space(2), word("red", 20, 10, red), space(2, 10, red),
        word("red2", 20, 10, red), space(2), word("big", 30, 12), word("big2", 30, 12),
    }};
    const auto object = pdf::paragraph::place(p, lines);
    const std::vector<Action> expected = {
        Action::At{0, 0},
        Action::Show{std::nullopt, "black ", 0, 10, false, std::nullopt},
        Action::Show{red, "red red2", 0, 10, false, std::nullopt},
        Action::Show{std::nullopt, " ", 0, 10, false, std::nullopt},
        Action::Show{std::nullopt, "bigbig2", 0, 12, false, std::nullopt},
    };
    EXPECT_EQ(object.actions, expected);
}

TEST(ParagraphPlacement, JustifiedLinesStretchThroughAdjustments) {
    Paragraph p;
    p.x = 10;
    p.y = 100;
    p.leading = 12;
    p.align = TextAlign::Justify;
    // First line: 20 + 2.5 + 20 + 2.5 + 20 = 65 in a box of 71, so each of
    // the two spaces takes 3 more points; at 10 points a gap of 5.5 is 550
    // thousandths. A space is scaled by the size of the word before it.
    p.width = 71;
    // The second gap's 5.5 points sit after the 20-point "b", so they come to 275 thousandths. A
    // line with a single word has no spaces to stretch, so it gets no adjustment.
    const std::vector<Line> lines = {
        {word("a", 20), space(2.5), word("b", 20, 20), space(2.5), word("c", 20)},
        {word("nospace", 80)},
        {word("last", 10), space(2.5), word("line", 10)},
    };
    const auto object = pdf::paragraph::place(p, lines);
    const std::vector<Action> expected = {
        Action::At{10, 100},
        Action::Show{std::nullopt, "a", 0, 10, false, std::nullopt},
        Action::Adjust{-550},
        Action::Show{std::nullopt, "b", 0, 20, false, std::nullopt},
        Action::Adjust{-275},
        Action::Show{std::nullopt, "c", 0, 10, false, std::nullopt},
        Action::At{10, 88},
        Action::Show{std::nullopt, "nospace", 0, 10, false, std::nullopt},
        Action::At{10, 76},  // the last line is set like a left-aligned one
        Action::Show{std::nullopt, "last line", 0, 10, false, std::nullopt},
    };
    EXPECT_EQ(object.actions, expected);

    // Lines ended by a line feed are stretched too; a space before any word
    // (only possible in hand-made lines) is scaled by 1, and a box that is
    // not a number adds nothing.
    p.width = kNaN;
    // The word of size 0 is treated like size 1 when scaling the space after it, so its 3 points
    // become 3000 thousandths. With a NaN box only the spaces' own widths are written.
    const std::vector<Line> odd = {{space(2), word("x", 10, 0), space(3), word("y", 10)}, {}};
    const auto stretched = pdf::paragraph::place(p, odd);
    // The six actions are: the line's At, the adjustment, show x, the adjustment, show y, and the
    // At of the empty second line.
    ASSERT_EQ(stretched.actions.size(), 6u);
    EXPECT_EQ(stretched.actions[1], Action(Action::Adjust{-2000}));
    EXPECT_EQ(stretched.actions[3], Action(Action::Adjust{-3000}));
}
