// Text stamps in the standard Helvetica: single lines, masked text and
// paragraphs, written as WinAnsi literal strings; on a document that claims
// PDF/A, in the embedded font that stands in for it.

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/helvetica.hpp"

namespace folivant::pdf::edit {

namespace {

using cos::object::Dict;
using cos::object::Name;

}  // namespace

// Builds the Helvetica font dictionary on the first call only and caches its object number in
// helvetica_font, so every later call returns that number and all Helvetica stamps share one font
// object.
std::uint32_t EditableDoc::helvetica() {
    if (helvetica_font) return *helvetica_font;
    const std::uint32_t num = take_id();
    objects.insert_or_assign(num, Dict()
                                      .with("Type", Name("Font"))
                                      .with("Subtype", Name("Type1"))
                                      .with("BaseFont", Name("Helvetica"))
                                      .with("Encoding", Name("WinAnsiEncoding")));
    helvetica_font = num;
    return num;
}

bool EditableDoc::place_text_anchored(std::size_t page_index, std::string_view text, Rgb colour, TextAlign align,
                                      double x, double y, double size, double rotation, TextAnchor anchor) {
    if (page_index >= pages.size()) return false;
    // The result has two levels: an empty outer value means the text is refused; an inner value is
    // the embedded font to use instead; an empty inner value selects the Helvetica path below.
    const auto stand_in = helvetica_stand_in(text);
    if (!stand_in) return false;
    if (*stand_in) {
        return place_text_with_font_anchored(page_index, text, colour, align, x, y, size, rotation, **stand_in,
                                             anchor);
    }
    const std::uint32_t page = pages[page_index];
    const std::uint32_t font = helvetica();
    const PageGeom geom = page_geometry(page);
    colour = clamp_colour(colour);
    const Turn turn(rotation);
    // Alignment moves the start along the text direction: Right by the full measured width, Center
    // by half, so a 100-point-wide line centred at x starts 50 points before it.
    const double dx = line_align_shift(align, helvetica::text_width(text, size));
    // The anchor moves the baseline across the text direction in units of size, e.g. Top at size
    // 10 gives -7.18, placing the top of the text at y.
    const double dy = helvetica_anchor_offset(anchor) * size;
    // Both offsets are turned with the text, so alignment and anchor still hold when the line is
    // rotated.
    const auto [ox, oy] = turn.shift(x, y, dx, dy);
    const std::string name = resource_name(page, "Font", "HelvD", font);

    // The stream opens with q and closes with Q, so the font, colour and matrix it sets do not
    // carry into content appended after it.
    std::string out = text_stream_head(stamp_prefix(*this, geom), name, size, colour);
    put_text_matrix(out, turn, ox, oy);
    out += "\n(" + escape_pdf_literal(text) + ") Tj\nET\nQ\n";
    append_content(page, bytes_of(out));
    // The font is bound under the same name the stream refers to.
    add_page_resource(page, "Font", name, font);
    return true;
}

// Without padding the inset is the smaller of 15% of the size and a quarter of the box width: size
// 12 in a box 20 wide gives 1.8, in a box 4 wide gives 1.
double masked_inset(double size, double w, double padding, bool use_padding) {
    return use_padding ? padding : std::min(0.15 * size, 0.25 * w);
}

// Right and Left positions are insets from the box edges; Center ignores the inset.
// place_text_anchored then applies the alignment shift from this point.
double masked_text_x(TextAlign align, double x, double w, double inset) {
    switch (align) {
        case TextAlign::Right: return x + w - inset;
        case TextAlign::Center: return x + w / 2;
        default: return x + inset;
    }
}

bool EditableDoc::masked_text_padded(std::size_t page, std::string_view text, Rgb text_colour, Rgb box_colour,
                                     double x, double y, double w, double h, double size, double padding,
                                     TextAlign align, BoxVAlign valign, bool use_padding) {
    if (page >= pages.size()) return false;
    const auto stand_in = helvetica_stand_in(text);
    if (!stand_in) return false;
    if (*stand_in) {
        return masked_text_with_font_padded(page, text, text_colour, box_colour, x, y, w, h, size, padding, align,
                                            **stand_in, valign, use_padding);
    }
    // The box is filled first, so the text appended after it is drawn on top.
    fill_rect(page, box_colour, x, y, w, h, 1.0);
    const double inset = masked_inset(size, w, padding, use_padding);
    // The default bottom baseline is raised by the descent, 0.207 of the size. Top lowers it by
    // the ascent, 0.718 of the size, from the box top. Middle, with h 20 and size 10, gives y +
    // 6.41.
    double baseline = y + 0.207 * size;
    if (valign == BoxVAlign::Top) baseline = y + h - 0.718 * size;
    if (valign == BoxVAlign::Middle) baseline = y + (h - 0.718 * size) / 2;
    // Drawn unrotated with the Baseline anchor, so the computed baseline is used exactly, and the
    // result of place_text_anchored is returned.
    return place_text_anchored(page, text, text_colour, align, masked_text_x(align, x, w, inset), baseline, size,
                               0, TextAnchor::Baseline);
}

std::optional<ParagraphResult> EditableDoc::place_paragraph_anchored(std::size_t page_index, std::string_view text,
                                                                     Rgb colour, double x, double y, double width,
                                                                     double size, double max_height,
                                                                     double spacing, double rotation,
                                                                     TextAlign align, bool fit_height,
                                                                     TextAnchor anchor) {
    // Returns no result for a page out of range or a width or size that is not a positive finite
    // number.
    if (page_index >= pages.size() || !usable_extent(width) || !usable_extent(size)) return std::nullopt;
    const auto stand_in = helvetica_stand_in(text);
    if (!stand_in) return std::nullopt;
    if (*stand_in) {
        return place_paragraph_with_font_anchored(page_index, text, colour, x, y, width, size, max_height, spacing,
                                                  rotation, align, **stand_in, fit_height, anchor);
    }
    const std::uint32_t page = pages[page_index];
    const std::uint32_t font = helvetica();
    const PageGeom geom = page_geometry(page);
    colour = clamp_colour(colour);

    // The width of one space is what wrap_lines adds between words on a line.
    const double space = helvetica::text_width(" ", size);
    const auto lines =
        wrap_lines(text, width, space, [size](std::string_view word) { return helvetica::text_width(word, size); });
    const bool line_box = anchor == TextAnchor::LineTop || anchor == TextAnchor::LineBottom;
    // Line-box anchors use a taller line, 1.46 of the size, than the others, 1.2. A spacing of
    // zero or less counts as 1, so size 10 with spacing 1.5 and a Top anchor gives 18-point lines.
    const double lh = (line_box ? 1.46 : 1.2) * size * (spacing > 0 ? spacing : 1.0);
    const double asc = (line_box ? 1.05585 : 0.718) * size;
    const double desc = (line_box ? 0.44265 : 0.207) * size;
    // With the Baseline anchor the first baseline sits at y; with any other anchor it sits one
    // ascent below y, and plan_paragraph adjusts it for the bottom anchors.
    const double first_top = anchor == TextAnchor::Baseline ? 0.0 : -asc;
    const ParagraphPlan plan = plan_paragraph(lines.size(), anchor, asc, desc, lh, first_top, fit_height, max_height);

    const Turn turn(rotation);
    const std::string name = resource_name(page, "Font", "HelvD", font);
    std::string out = text_stream_head(stamp_prefix(*this, geom), name, size, colour);
    for (std::size_t k = 0; k < plan.count; ++k) {
        const WrapLine& line = lines[plan.skip + k];
        // A blank line still uses its slot, since k advances, but writes nothing.
        if (line.words.empty()) continue;
        const double slack = std::max(width - line.width, 0.0);
        const double dx = paragraph_line_shift(align, width, line.width);
        if (align == TextAlign::Justify) {
            // Only lines that end by wrapping and have more than one word are stretched. Tw stays
            // in force within the text object, so every other line writes 0 to undo the previous
            // line's value. Width 200, a 170-wide line and 4 words give 10 per gap.
            const bool stretch = !line.hard_end && line.words.size() > 1;
            put_fixed(out, stretch ? slack / static_cast<double>(line.words.size() - 1) : 0.0, 3);
            out += " Tw\n";
        }
        // Each line sits plan.first - k * lh from the origin across the text direction, turned
        // with the rotation.
        const auto [ox, oy] = turn.shift(x, y, dx, plan.first - static_cast<double>(k) * lh);
        put_text_matrix(out, turn, ox, oy);
        out += "\n(" + escape_pdf_literal(join_words(line)) + ") Tj\n";
    }
    // Closes the text object, appends the stream, binds the font, and reports the lines drawn and
    // their height.
    return finish_paragraph(*this, page, std::move(out), name, font, plan, lh, asc, desc);
}

}  // namespace folivant::pdf::edit
