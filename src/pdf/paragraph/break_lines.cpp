/*
 * Turns a paragraph's runs into lines in two passes. tokens splits each run on line feeds, adding
 * a Break between lines, and then on spaces, adding a Space between stretches and a shaped Word
 * for each non-empty stretch. fill_lines packs words greedily and holds each space back until a
 * following word decides whether it is kept. break_lines runs the two passes in turn and passes on
 * any font error unchanged.
 */
#include <cstdint>

#include "pdf/paragraph/paragraph.hpp"

namespace folivant::pdf::paragraph {

namespace {

// Calls `piece` for every part of `text` between separators, the first
// part with `first` true. A text ending in a separator has an empty last
// part.
template <typename F>
void split(std::string_view text, char separator, F&& piece) {
    // When no separator remains, find returns npos and substr(0, npos) yields the rest, so the
    // final part is still passed before returning. For example, " a" split on ' ' gives "" (first)
    // and then "a".
    bool first = true;
    for (;;) {
        const std::size_t end = text.find(separator);
        piece(text.substr(0, end), first);
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
        first = false;
    }
}

}  // namespace

double Tok::width() const {
    if (const auto* w = std::get_if<Word>(&value)) return w->width;
    if (const auto* s = std::get_if<Space>(&value)) return s->width;
    return 0;
}

double shaped_width(fonts::shape::ShapeCache& shapes, const fonts::font::Font& font,
                    std::string_view text, double size) {
    std::int64_t units = 0;
    // Advances are summed as integer font units and scaled once. For example, 1000 units at 2048
    // units per em and size 12 give 1000 / 2048 * 12 ≈ 5.86 points.
    for (const auto& glyph : shapes.shape(font, text, false)) units += glyph.x_advance;
    return static_cast<double>(units) / font.units_per_em * size;
}

std::expected<std::vector<Tok>, BuildError> tokens(std::span<const Run> runs,
                                                   std::span<const font::RegisteredFont> fonts,
                                                   fonts::shape::ShapeCache& shapes) {
    std::vector<Tok> out;
    for (const Run& run : runs) {
        const fonts::font::Font* font = font::find_font(fonts, run.font);
        // An unknown font fails the whole call, and no tokens from earlier runs are returned.
        if (!font) return std::unexpected(BuildError::unknown_font(run.font, fonts.size()));
        // Every space of a run has the same shaped width; measure it once.
        std::optional<double> space_width;
        split(run.text, '\n', [&](std::string_view line, bool first_line) {
            // Each line feed yields one Break, so "a\n\nb" gives Word, Break, Break, Word, which
            // fill_lines turns into an empty line between the two words.
            if (!first_line) out.emplace_back(Tok::Break{});
            split(line, ' ', [&](std::string_view stretch, bool first_stretch) {
                // Two adjacent spaces give an empty stretch between them, so "a  b" yields Word,
                // Space, Space, Word; fill_lines keeps only the last of these spaces.
                if (!first_stretch) {
                    if (!space_width) space_width = shaped_width(shapes, *font, " ", run.size);
                    out.emplace_back(Tok::Space{run.colour, run.font, run.size, *space_width});
                }
                if (!stretch.empty()) {
                    out.emplace_back(Tok::Word{run.colour, run.font, run.size, std::string(stretch),
                                               shaped_width(shapes, *font, stretch, run.size)});
                }
            });
        });
    }
    return out;
}

std::vector<Line> fill_lines(std::vector<Tok> tokens, double width) {
    std::vector<Line> lines;
    Line line;
    double line_width = 0;
    // A space waits here until the next word; a line break or a Break discards it, so no line ends
    // with a space.
    std::optional<Tok> pending_space;
    for (Tok& tok : tokens) {
        if (std::holds_alternative<Tok::Word>(tok.value)) {
            const double w = tok.width();
            const double s = pending_space ? pending_space->width() : 0;
            if (!line.empty() && s + line_width + w > width) {
                lines.push_back(std::move(line));
                line = {};
                line_width = 0;
                pending_space.reset();
            }
            if (pending_space) {
                line.push_back(std::move(*pending_space));
                line_width += s;
                pending_space.reset();
            }
            line.push_back(std::move(tok));
            line_width += w;
        } else if (std::holds_alternative<Tok::Space>(tok.value)) {
            // A space at the start of a line is dropped, and a later space replaces an earlier
            // pending one, so a series of spaces keeps only its last.
            if (!line.empty()) pending_space = std::move(tok);
        } else {
            // A Break closes the current line even when it is empty, which gives blank lines for
            // repeated line feeds.
            lines.push_back(std::move(line));
            line = {};
            line_width = 0;
            pending_space.reset();
        }
    }
    // An empty final line is not kept, so "a\n" gives one line, not two.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::expected<std::vector<Line>, BuildError> Paragraph::break_lines(
    std::span<const font::RegisteredFont> fonts, fonts::shape::ShapeCache& shapes) const {
    auto toks = tokens(runs, fonts, shapes);
    if (!toks) return std::unexpected(std::move(toks.error()));
    return fill_lines(std::move(*toks), width);
}

}  // namespace folivant::pdf::paragraph
