#pragma once
// Helpers the stamp kinds share (not part of the document's interface).

#include <cmath>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "fonts/shape.hpp"
#include "pdf/edit/editable_doc.hpp"

namespace folivant::pdf::edit {

// Sets a key of the page by a dictionary update: a page that is missing or
// of another kind becomes a dictionary holding only that key.
void set_page_key(EditableDoc& doc, std::uint32_t page, std::string_view key, cos::object::Object value);

// The page's /Contents as a list: one reference, an array's elements, or
// nothing.
cos::object::Array page_contents(const ObjectMap& objects, std::uint32_t page);

// A new uncompressed content stream with an empty dictionary.
std::uint32_t add_content_stream(EditableDoc& doc, cos::Bytes data);

// The upright prefix, or nothing in raw user space.
std::string stamp_prefix(const EditableDoc& doc, const PageGeom& geom);

double clamp_unit(double value);  // 0..1; NaN gives 0
Rgb clamp_colour(Rgb colour);
void put_colour(std::string& out, const Rgb& colour);  // three components, 3 decimals

inline cos::Bytes bytes_of(std::string_view text) { return cos::Bytes(text.begin(), text.end()); }

// A run shaped from `text` in a stamp font as hexadecimal glyph ids. Each
// glyph goes into `used`, and the text of its cluster into `to_unicode`
// (the first text a glyph shows is kept), as the font's embedding needs.
std::string record_glyph_run(std::span<const fonts::shape::ShapedGlyph> glyphs, std::string_view text,
                             std::set<std::uint16_t>& used, std::map<std::uint16_t, std::string>& to_unicode);

// Cosine and sine of an angle in degrees.
struct Turn {
    double c = 1;
    double s = 0;
    explicit Turn(double degrees) {
        const double radians = degrees * 0.017453292519943295;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    // The point (x, y) moved by dx along the turned text direction and dy
    // across it.
    std::pair<double, double> shift(double x, double y, double dx, double dy) const {
        return {x + c * dx - s * dy, y + c * dy + s * dx};
    }
};

// "q", the prefix, then "BT", the font at the size and the fill colour:
// how every text stamp's stream begins.
std::string text_stream_head(const std::string& prefix, std::string_view font, double size, const Rgb& colour);

// A paragraph's width or size: a positive finite number.
inline bool usable_extent(double value) { return std::isfinite(value) && value > 0; }

// How far a single line of width `w` moves for its alignment on x.
inline double line_align_shift(TextAlign align, double w) {
    if (align == TextAlign::Right) return -w;
    return align == TextAlign::Center ? -w / 2 : 0.0;
}

// How far a paragraph line of natural width `line` moves right in a box
// `width` wide.
double paragraph_line_shift(TextAlign align, double width, double line);

// "c s -s c x y Tm" (5 and 2 decimals), no line feed.
void put_text_matrix(std::string& out, const Turn& turn, double x, double y);

// Masked text: the automatic or given inset, and the x of its text.
double masked_inset(double size, double w, double padding, bool use_padding);
double masked_text_x(TextAlign align, double x, double w, double inset);

// The baseline offset of a single Helvetica line, per unit of size.
double helvetica_anchor_offset(TextAnchor anchor);

// Breaks the text into lines of at most `width`: pieces at line feeds,
// words at white space; `measure` gives a word's width in points.
template <typename Measure>
std::vector<WrapLine> wrap_lines(std::string_view text, double width, double space, Measure&& measure);

// Words split at Unicode white space.
std::vector<std::string_view> split_words(std::string_view piece);

template <typename Measure>
std::vector<WrapLine> wrap_lines(std::string_view text, double width, double space, Measure&& measure) {
    std::vector<WrapLine> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        WrapLine line;
        for (const std::string_view word : split_words(piece)) {
            const double w = measure(word);
            if (!line.words.empty()) {
                if (line.width + space + w > width + 1e-9) {
                    lines.push_back(std::move(line));
                    line = WrapLine{};
                } else {
                    line.width += space;
                }
            }
            line.words.emplace_back(word);
            line.width += w;
        }
        line.hard_end = true;
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// The line's words joined by single spaces.
std::string join_words(const WrapLine& line);

// Which lines of a paragraph are drawn and where: lines [skip, skip + count)
// with line k of them at the baseline offset first - k * lh.
struct ParagraphPlan {
    std::size_t skip = 0;
    std::size_t count = 0;
    double first = 0;
};

// asc and desc in points; `lines` the number of broken lines.
ParagraphPlan plan_paragraph(std::size_t lines, TextAnchor anchor, double asc, double desc, double lh,
                             double first_top, bool fit_height, double max_height);

// Ends a paragraph's text stream `out`, appends it to the page with `font`
// bound there as `name`, and reports the lines drawn and their height.
ParagraphResult finish_paragraph(EditableDoc& doc, std::uint32_t page, std::string out, std::string_view name,
                                 std::uint32_t font, const ParagraphPlan& plan, double lh, double asc, double desc);

}  // namespace folivant::pdf::edit
