// Text layout the stamps share: anchors, white space, paragraph placement.

#include <algorithm>
#include <cmath>

#include "cos/utf8.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

// The set is the Unicode White_Space property, so no-break spaces also separate words.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// With these anchors the last line sits at the anchor and the paragraph rises from it.
bool grows_upwards(TextAnchor anchor) { return anchor == TextAnchor::Bottom || anchor == TextAnchor::LineBottom; }

}  // namespace

// Baseline offsets per unit of size: Top lowers the baseline by the ascent, Bottom raises it by
// the descent, the line variants use the taller line box, and Baseline stays 0.
double helvetica_anchor_offset(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::Top: return -0.718;
        case TextAnchor::Bottom: return 0.207;
        case TextAnchor::LineTop: return -1.05585;
        case TextAnchor::LineBottom: return 0.44265;
        default: return 0;
    }
}

std::string text_stream_head(const std::string& prefix, std::string_view font, double size, const Rgb& colour) {
    std::string out = "q\n" + prefix + "BT\n/";
    out += font;
    out += ' ';
    put_fixed(out, size, 2);
    out += " Tf\n";
    put_colour(out, colour);
    out += " rg\n";
    return out;
}

// A line wider than the box gets no slack, so it starts at the left whatever the alignment; Left
// and Justify always give 0.
double paragraph_line_shift(TextAlign align, double width, double line) {
    const double slack = std::max(width - line, 0.0);
    if (align == TextAlign::Right) return slack;
    return align == TextAlign::Center ? slack / 2 : 0.0;
}

void put_text_matrix(std::string& out, const Turn& turn, double x, double y) {
    put_fixed_list(out, {turn.c, turn.s, -turn.s, turn.c}, 5);
    out += ' ';
    put_fixed_list(out, {x, y}, 2);
    out += " Tm";
}

std::vector<std::string_view> split_words(std::string_view piece) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t word_start = 0;
    bool in_word = false;
    while (pos < piece.size()) {
        const std::size_t at = pos;
        const auto c = cos::utf8::decode_one(piece, pos);
        // A byte sequence that fails to decode counts as part of a word.
        const bool white = c && is_white_space(*c);
        if (white && in_word) words.push_back(piece.substr(word_start, at - word_start));
        if (!white && !in_word) word_start = at;
        in_word = !white;
    }
    // A word running to the end is kept; runs of white space never give empty words, so "  a  b "
    // gives "a" and "b".
    if (in_word) words.push_back(piece.substr(word_start));
    return words;
}

std::string join_words(const WrapLine& line) {
    std::string joined;
    for (const std::string& word : line.words) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

ParagraphPlan plan_paragraph(std::size_t lines, TextAnchor anchor, double asc, double desc, double lh,
                             double first_top, bool fit_height, double max_height) {
    // Downward plans count lines while the bottom of each line's descent stays within max_height
    // below the origin. With first_top -7.18, lh 12, desc 2.07 and max_height 30, lines reach
    // -9.25 and -21.25, the third would reach -33.25, so 2 are drawn.
    if (!grows_upwards(anchor)) {
        std::size_t count = lines;
        if (fit_height) {
            count = 0;
            while (count < lines && first_top - static_cast<double>(count) * lh - desc >= -max_height - 1e-9) {
                ++count;
            }
        }
        return {0, count, first_top};
    }
    std::size_t n = lines;
    if (fit_height) {
        if (max_height + 1e-9 < asc + desc) {
            n = 0;
        } else {
            // Upward plans keep the last lines that fit: (30 - 9.25) / 12 floors to 1, plus 1,
            // gives 2, so with 5 lines the first 3 are skipped.
            const double fits = std::floor((max_height - (asc + desc)) / lh + 1e-9) + 1;
            if (fits < static_cast<double>(lines)) n = static_cast<std::size_t>(fits);
        }
    }
    // The first kept baseline is raised so the last line's descent ends at the anchor.
    const double first = n > 0 ? static_cast<double>(n - 1) * lh + desc : desc;
    return {lines - n, n, first};
}

ParagraphResult finish_paragraph(EditableDoc& doc, std::uint32_t page, std::string out, std::string_view name,
                                 std::uint32_t font, const ParagraphPlan& plan, double lh, double asc, double desc) {
    out += "ET\nQ\n";
    doc.append_content(page, bytes_of(out));
    doc.add_page_resource(page, "Font", name, font);
    // Height runs from the first line's ascent to the last line's descent: 3 lines with lh 12, asc
    // 7.18 and desc 2.07 give 33.25; no lines give 0.
    const double height = plan.count > 0 ? static_cast<double>(plan.count - 1) * lh + asc + desc : 0.0;
    return ParagraphResult{plan.count, height};
}

}  // namespace folivant::pdf::edit
