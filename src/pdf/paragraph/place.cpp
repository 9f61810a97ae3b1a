/*
 * Turns the broken lines into one text object. Each line gets a move to its start, shifted right
 * by the alignment's share of the room left, and then its show actions. Justified lines other than
 * the last get one show per word and one adjustment per space. All other lines merge neighbouring
 * tokens of one style into as few shows as possible.
 */
#include "pdf/paragraph/place.hpp"

#include <cmath>

namespace folivant::pdf::paragraph {

namespace {

using text::Action;
using text::TextObject;

// The room left on a line; a difference that is not a number counts as 0.
double slack(double box, double line) {
    const double d = box - line;
    // A line wider than the box, such as one holding an overlong word, gives negative room, which
    // is clamped to 0. Right or centred lines then start at x.
    return std::isnan(d) || d < 0 ? 0 : d;
}

double offset(TextAlign align, double slack) {
    switch (align) {
        case TextAlign::Right: return slack;
        case TextAlign::Center: return slack * 0.5;
        // Justify starts at x like Left, because its room goes into the gaps instead.
        case TextAlign::Left:
        case TextAlign::Justify: break;
    }
    return 0;
}

Action::Show show(const std::optional<Rgb>& colour, std::string text, font::FontId font,
                  double size) {
    return Action::Show{colour, std::move(text), font, size, false, std::nullopt};
}

// Every word its own run; each space becomes one adjustment that also
// carries its share of the slack.
void place_justified(const Line& line, double extra, TextObject& out) {
    double last_word_size = 0;
    for (const Tok& tok : line) {
        if (const auto* word = std::get_if<Tok::Word>(&tok.value)) {
            out.actions.emplace_back(show(word->colour, word->text, word->font, word->size));
            last_word_size = word->size;
        } else if (const auto* space = std::get_if<Tok::Space>(&tok.value)) {
            // The gap is the space width plus its share of the room, negated and expressed in
            // thousandths of the preceding word's size. For example, space 3, extra 2 and size 10
            // give -(3 + 2) * 1000 / 10 = -500. Before any word, the divisor is 1.
            const double f = last_word_size > 0 ? last_word_size : 1;
            out.actions.emplace_back(Action::Adjust{-(space->width + extra) * 1000 / f});
        }
    }
}

// Neighbouring tokens of one style (colour, font, size, compared exactly)
// share one run.
void place_merged(const Line& line, TextObject& out) {
    std::optional<Action::Show> pending;
    const auto flush = [&] {
        if (pending && !pending->text.empty()) out.actions.emplace_back(std::move(*pending));
        pending.reset();
    };
    const auto add = [&](const std::optional<Rgb>& colour, font::FontId font, double size,
                         std::string_view text) {
        // Size is compared as an exact double, so sizes differing in the last bit start separate
        // shows.
        if (pending && pending->colour == colour && pending->font == font && pending->size == size) {
            // A word, a space and a word in one style become the single show "a b".
            pending->text += text;
            return;
        }
        flush();
        pending = show(colour, std::string(text), font, size);
    };
    for (const Tok& tok : line) {
        if (const auto* word = std::get_if<Tok::Word>(&tok.value)) {
            add(word->colour, word->font, word->size, word->text);
        } else if (const auto* space = std::get_if<Tok::Space>(&tok.value)) {
            add(space->colour, space->font, space->size, " ");
        }
    }
    // The last pending show is emitted only here, after the loop.
    flush();
}

}  // namespace

TextObject place(const Paragraph& paragraph, std::span<const Line> lines) {
    TextObject out;
    out.font = paragraph.font;
    out.size = paragraph.size;
    out.tag = paragraph.tag;
    out.group_path = paragraph.group_path;
    out.column = paragraph.column;

    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        // The line's natural width is the sum of its word and space widths, since a Break never
        // appears in a line.
        double w = 0;
        std::size_t spaces = 0;
        for (const Tok& tok : line) {
            w += tok.width();
            if (std::holds_alternative<Tok::Space>(tok.value)) ++spaces;
        }
        const double room = slack(paragraph.width, w);
        // Baselines step down by the leading: with y 700 and leading 14, the lines sit at 700, 686
        // and 672.
        out.at(paragraph.x + offset(paragraph.align, room),
               paragraph.y - static_cast<double>(n) * paragraph.leading);

        // Under Justify, the last line and any line without spaces are laid out as Left lines,
        // with merged shows starting at x.
        const bool justified =
            paragraph.align == TextAlign::Justify && n + 1 != lines.size() && spaces > 0;
        if (justified) {
            // The room is split evenly over the gaps: 12 points over 3 spaces adds 4 to each gap.
            place_justified(line, room / static_cast<double>(spaces), out);
        } else {
            place_merged(line, out);
        }
    }
    return out;
}

}  // namespace folivant::pdf::paragraph
