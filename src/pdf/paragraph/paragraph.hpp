#pragma once
// A paragraph of a new document: text runs that fill a box of a given
// width. It stays text until the document is serialised; then it is broken
// into lines of words and spaces, measured by shaping, and placed.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fonts/shape_cache.hpp"
#include "pdf/build_error.hpp"
#include "pdf/font_usage.hpp"
#include "pdf/registered_font.hpp"
#include "pdf/rgb.hpp"
#include "pdf/tag/struct_tag.hpp"
#include "pdf/text_align.hpp"

namespace folivant::pdf::paragraph {

struct Run {
    std::optional<Rgb> colour;  // none is black
    font::FontId font = 0;
    double size = 0;   // points
    std::string text;  // UTF-8; a line feed breaks the line
};

// The unit of line breaking.
struct Tok {
    // A maximal stretch of a run's text without space or line feed.
    struct Word {
        std::optional<Rgb> colour;
        font::FontId font = 0;
        double size = 0;
        std::string text;
        double width = 0;  // points, as shaped
        bool operator==(const Word&) const = default;
    };
    // One space character between two stretches.
    struct Space {
        std::optional<Rgb> colour;
        font::FontId font = 0;
        double size = 0;
        double width = 0;  // points: one space shaped in the run's font and size
        bool operator==(const Space&) const = default;
    };
    // A line feed; consumed by line filling, never part of a line.
    struct Break {
        bool operator==(const Break&) const = default;
    };

    std::variant<Word, Space, Break> value;

    Tok(Word w) : value(std::move(w)) {}
    Tok(Space s) : value(std::move(s)) {}
    Tok(Break b) : value(b) {}

    bool operator==(const Tok&) const = default;

    // The width of a word or space; 0 for a break.
    double width() const;
};

// Words and spaces; never starts or ends with a space.
using Line = std::vector<Tok>;

struct Paragraph {
    std::vector<Run> runs;  // in reading order
    double x = 0;           // left edge of the box
    double y = 0;           // baseline of the first line
    double width = 0;       // the line length limit
    double leading = 0;     // distance between baselines
    TextAlign align = TextAlign::Left;
    // Font, size, tag, group path and column of the text object the
    // paragraph becomes.
    font::FontId font = 0;
    double size = 0;
    tag::StructTag tag = tag::StructTag::P;
    std::optional<Rgb> colour;
    tag::GroupPath group_path;
    std::optional<std::size_t> column;

    // Cuts the runs into words, spaces and breaks and fills lines greedily:
    // a word goes on the current line when the pending space, the line and
    // the word together are at most `width` (a width that is not a number
    // never breaks a line), and a word is never split. Fails when a run
    // names a font that is not registered. Words are shaped through
    // `shapes`.
    std::expected<std::vector<Line>, BuildError> break_lines(
        std::span<const font::RegisteredFont> fonts, fonts::shape::ShapeCache& shapes) const;
};

// The tokens of the runs in order: pass one of break_lines.
std::expected<std::vector<Tok>, BuildError> tokens(std::span<const Run> runs,
                                                   std::span<const font::RegisteredFont> fonts,
                                                   fonts::shape::ShapeCache& shapes);

// Pass two of break_lines: greedy filling of lines no wider than `width`.
std::vector<Line> fill_lines(std::vector<Tok> tokens, double width);

// The advance of `text` shaped left to right in `font` at `size`, in points.
double shaped_width(fonts::shape::ShapeCache& shapes, const fonts::font::Font& font,
                    std::string_view text, double size);

}  // namespace folivant::pdf::paragraph
