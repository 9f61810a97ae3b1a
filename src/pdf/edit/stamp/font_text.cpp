// Text stamps in fonts the host registered: shaped, written as two-byte
// glyph ids, every glyph recorded with its text for embedding at save.

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "fonts/shape.hpp"
#include "pdf/edit/stamp/fixed.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"

namespace folivant::pdf::edit {

namespace {

// Upper-case digits for the four-digit hex glyph ids written into content streams.
constexpr char hex_digits[] = "0123456789ABCDEF";

// A font that reports 0 units per em is divided by 1, never by 0.
double units_per_em(const fonts::font::Font& font) { return std::max<double>(font.units_per_em, 1); }

// Points of a text shaped in the font, recording nothing.
double measure(const fonts::font::Font& font, std::string_view text, double size) {
    double sum = 0;
    for (const auto& glyph : fonts::shape::shape(font, text, false)) sum += glyph.x_advance;
    // For example, advances summing 1112 units in a 2048-unit font at size 12 give 12 * 1112 /
    // 2048 = 6.515625 points.
    return size * sum / units_per_em(font);
}

bool on_boundary(std::string_view text, std::size_t at) {
    // A byte of the form 10xxxxxx continues a UTF-8 sequence; the end of the text also counts as a
    // boundary.
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The Windows ascent and descent decide the line box unless they are missing,
// out of sign, or the same as the typographic pair.
bool windows_metrics_rule(const fonts::font::Font& font) {
    // The Windows descent is taken as negative here, so a positive or zero value rules the pair
    // out.
    return font.win_ascent && *font.win_ascent > 0 && font.win_descent && *font.win_descent < 0 &&
           !(font.typo_ascender && font.typo_descender && *font.win_ascent == *font.typo_ascender &&
             *font.win_descent == *font.typo_descender);
}

// The font's content height per unit of size.
double content_height(const fonts::font::Font& font) {
    const double upem = units_per_em(font);
    // For example, Windows ascent 1854 and descent -434 in a 2048-unit font give 2288 / 2048 ≈
    // 1.117.
    if (windows_metrics_rule(font)) return (*font.win_ascent - *font.win_descent) / upem;
    const double a = font.typo_ascender.value_or(font.ascender);
    const double d = font.typo_descender.value_or(font.descender);
    // Without the Windows pair, the typographic extent (or the plain one) is scaled by 1.2.
    return 1.2 * (a - d) / upem;
}

}  // namespace

std::size_t EditableDoc::register_stamp_font(fonts::font::Font font) {
    const std::size_t index = stamp_fonts.size();
    // The name StF plus the index keeps each registered font's base name distinct; the object
    // number is taken now, so content can refer to the font before it is written at save.
    StampFont stamp{std::move(font), "StF" + std::to_string(index), {}, {}, take_id()};
    stamp_fonts.push_back(std::move(stamp));
    return index;
}

std::pair<double, double> EditableDoc::stamp_line_metrics(std::optional<std::size_t> index) const {
    // Without a registered font, a fixed ascent and descent per unit of size are returned.
    if (!index) return {1.05585, 0.44265};
    const fonts::font::Font& font = stamp_fonts[*index].font;
    const double upem = units_per_em(font);
    if (windows_metrics_rule(font)) {
        const double a = *font.win_ascent / upem;
        const double d = -*font.win_descent / upem;
        // A lead of 0.21 of the extent is added to both sides: a = 0.9 and d = 0.2 give a lead of
        // 0.231 and the pair {1.131, 0.431}.
        const double lead = 0.21 * (a + d);
        return {a + lead, d + lead};
    }
    const double a = font.typo_ascender.value_or(font.ascender) / upem;
    const double d = -static_cast<double>(font.typo_descender.value_or(font.descender)) / upem;
    const double lead = 0.21 * (a + d);
    // The typographic path scales the extent by 1.2 before adding the same share of lead.
    return {1.2 * a + lead, 1.2 * d + lead};
}

std::string record_glyph_run(std::span<const fonts::shape::ShapedGlyph> glyphs, std::string_view text,
                             std::set<std::uint16_t>& used, std::map<std::uint16_t, std::string>& to_unicode) {
    // Sorted, distinct cluster starts plus the text's end; the first bound above a glyph's cluster
    // ends that cluster's text.
    std::vector<std::uint32_t> bounds;
    bounds.reserve(glyphs.size() + 1);
    for (const auto& glyph : glyphs) bounds.push_back(glyph.cluster);
    bounds.push_back(static_cast<std::uint32_t>(text.size()));
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::string hex;
    hex.reserve(glyphs.size() * 4);
    std::unordered_set<std::uint32_t> seen;
    for (const auto& glyph : glyphs) {
        // Four hex digits per glyph id, most significant first: id 0x01A3 is written 01A3.
        for (int shift = 12; shift >= 0; shift -= 4) hex += hex_digits[(glyph.glyph_id >> shift) & 0xF];
        used.insert(glyph.glyph_id);
        // Only the first glyph of a cluster gets the cluster's text, so a cluster shaped into
        // several glyphs maps its text once.
        if (!seen.insert(glyph.cluster).second) continue;
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), glyph.cluster);
        if (next == bounds.end() || glyph.cluster > text.size()) continue;
        // Both ends must fall on character boundaries, so no partial UTF-8 sequence is recorded as
        // text.
        if (!on_boundary(text, glyph.cluster) || !on_boundary(text, *next)) continue;
        // try_emplace keeps the first text recorded for a glyph id across every run of this font.
        to_unicode.try_emplace(glyph.glyph_id, text.substr(glyph.cluster, *next - glyph.cluster));
    }
    return hex;
}

std::pair<std::string, double> EditableDoc::shape_stamp_run(std::size_t index, std::string_view text, double size) {
    StampFont& stamp = stamp_fonts[index];
    // Every call records its glyphs in the font's used set and text map, so measuring a run
    // through this method also marks its glyphs for embedding.
    const auto glyphs = fonts::shape::shape(stamp.font, text, false);
    double sum = 0;
    for (const auto& glyph : glyphs) sum += glyph.x_advance;
    return {record_glyph_run(glyphs, text, stamp.used, stamp.to_unicode), size * sum / units_per_em(stamp.font)};
}

bool EditableDoc::place_text_with_font_anchored(std::size_t page_index, std::string_view text, Rgb colour,
                                                TextAlign align, double x, double y, double size, double rotation,
                                                std::size_t index, TextAnchor anchor) {
    if (page_index >= pages.size() || index >= stamp_fonts.size()) return false;
    const std::uint32_t page = pages[page_index];
    const PageGeom geom = page_geometry(page);
    colour = clamp_colour(colour);
    auto [glyphs, advance] = shape_stamp_run(index, text, size);
    const StampFont& stamp = stamp_fonts[index];
    const double upem = units_per_em(stamp.font);
    const auto [line_asc, line_desc] = stamp_line_metrics(index);

    // dy moves the baseline so that the given point lies on the chosen anchor: for Top it sits a
    // full ascender lower, while Baseline (the default) leaves it unchanged.
    const double dx = line_align_shift(align, advance);
    double dy = 0;
    switch (anchor) {
        case TextAnchor::Top: dy = -size * stamp.font.ascender / upem; break;
        case TextAnchor::Bottom: dy = -size * stamp.font.descender / upem; break;
        case TextAnchor::LineTop: dy = -size * line_asc; break;
        case TextAnchor::LineBottom: dy = size * line_desc; break;
        default: break;
    }
    const Turn turn(rotation);
    const auto [ox, oy] = turn.shift(x, y, dx, dy);
    // The name is chosen before the content is written, and add_page_resource below binds that
    // same name to the font's object.
    const std::string name = resource_name(page, "Font", stamp.name, stamp.obj_num);

    std::string out = text_stream_head(stamp_prefix(*this, geom), name, size, colour);
    put_text_matrix(out, turn, ox, oy);
    out += "\n<" + glyphs + "> Tj\nET\nQ\n";
    append_content(page, bytes_of(out));
    add_page_resource(page, "Font", name, stamp.obj_num);
    return true;
}

bool EditableDoc::masked_text_with_font_padded(std::size_t page, std::string_view text, Rgb text_colour,
                                               Rgb box_colour, double x, double y, double w, double h, double size,
                                               double padding, TextAlign align, std::size_t index,
                                               BoxVAlign valign, bool use_padding) {
    if (page >= pages.size() || index >= stamp_fonts.size()) return false;
    // The box is appended first so that the text lands on top of it, drawn at full opacity.
    fill_rect(page, box_colour, x, y, w, h, 1.0);
    const fonts::font::Font& font = stamp_fonts[index].font;
    const double upem = units_per_em(font);
    const double inset = masked_inset(size, w, padding, use_padding);
    // By default the baseline is raised by the (negative) descender so that descenders rest on the
    // box's bottom; Middle instead centres the cap height in the box.
    double baseline = y - size * font.descender / upem;
    if (valign == BoxVAlign::Top) baseline = y + h - size * font.ascender / upem;
    if (valign == BoxVAlign::Middle) baseline = y + (h - size * font.cap_height / upem) / 2;
    return place_text_with_font_anchored(page, text, text_colour, align, masked_text_x(align, x, w, inset), baseline,
                                         size, 0, index, TextAnchor::Baseline);
}

std::optional<ParagraphResult> EditableDoc::place_paragraph_with_font_anchored(
    std::size_t page_index, std::string_view text, Rgb colour, double x, double y, double width, double size,
    double max_height, double spacing, double rotation, TextAlign align, std::size_t index, bool fit_height,
    TextAnchor anchor) {
    // An out-of-range index or page, or an unusable width or size, gives no paragraph at all.
    if (index >= stamp_fonts.size() || page_index >= pages.size() || !usable_extent(width) || !usable_extent(size)) {
        return std::nullopt;
    }
    const std::uint32_t page = pages[page_index];
    const PageGeom geom = page_geometry(page);
    colour = clamp_colour(colour);
    const fonts::font::Font& font = stamp_fonts[index].font;
    const double upem = units_per_em(font);

    // The width of a space is measured once and used both for wrapping and for the justification
    // gaps.
    const double space = measure(font, " ", size);
    const auto lines =
        wrap_lines(text, width, space, [&](std::string_view word) { return measure(font, word, size); });
    const bool line_box = anchor == TextAnchor::LineTop || anchor == TextAnchor::LineBottom;
    double asc = size * font.ascender / upem;
    double desc = -size * font.descender / upem;
    if (line_box) {
        const auto [a, d] = stamp_line_metrics(index);
        asc = size * a;
        desc = size * d;
    }
    // Line-box anchors space lines by the font's content height plus 0.35 and the others by 1.2: a
    // content height of 1.117 at size 10 with spacing 0 gives lh = 10 * 1 * 1.467 = 14.67.
    const double base = line_box ? content_height(font) + 0.35 : 1.2;
    const double lh = size * (spacing > 0 ? spacing : 1.0) * base;
    const double first_top = anchor == TextAnchor::Baseline ? 0.0 : -asc;
    const ParagraphPlan plan = plan_paragraph(lines.size(), anchor, asc, desc, lh, first_top, fit_height, max_height);

    const Turn turn(rotation);
    const std::string name = resource_name(page, "Font", stamp_fonts[index].name, stamp_fonts[index].obj_num);
    std::string out = text_stream_head(stamp_prefix(*this, geom), name, size, colour);
    for (std::size_t k = 0; k < plan.count; ++k) {
        const WrapLine& line = lines[plan.skip + k];
        // An empty line draws nothing but still uses its k, so blank lines keep their height.
        if (line.words.empty()) continue;
        const double slack = std::max(width - line.width, 0.0);
        const double dx = paragraph_line_shift(align, width, line.width);
        const auto [ox, oy] = turn.shift(x, y, dx, plan.first - static_cast<double>(k) * lh);
        put_text_matrix(out, turn, ox, oy);
        // A line that ends its paragraph, and a one-word line, are not stretched.
        if (align == TextAlign::Justify && !line.hard_end && line.words.size() > 1) {
            // Words go out as separate runs with no space glyph, so the adjustment supplies the
            // space plus its share of the slack in thousandths of text space, negative to widen.
            // Slack 12 over 2 gaps with space 2.5 at size 10 gives -1000 * 8.5 / 10 = -850.
            const double adj = -1000 * (slack / static_cast<double>(line.words.size() - 1) + space) / size;
            out += "\n[";
            for (std::size_t w = 0; w < line.words.size(); ++w) {
                if (w > 0) {
                    out += ' ';
                    put_fixed(out, adj, 1);
                    out += ' ';
                }
                out += "<" + shape_stamp_run(index, line.words[w], size).first + ">";
            }
            out += "] TJ\n";
        } else {
            // An unjustified line is shaped as one joined run.
            out += "\n<" + shape_stamp_run(index, join_words(line), size).first + "> Tj\n";
        }
    }
    return finish_paragraph(*this, page, std::move(out), name, stamp_fonts[index].obj_num, plan, lh, asc, desc);
}

}  // namespace folivant::pdf::edit
