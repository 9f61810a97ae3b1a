/*
 * Picks, per form field, the font that draws the text its appearance shows, and later writes that
 * text as glyph ids of the chosen font's subset. choose_field_fonts records each field's glyphs in
 * the shared per-font usage so that embedding keeps them. field_texts reshapes the same text the
 * same way after embedding. Both read the text through shown_field_text, so they agree on what is
 * drawn.
 */
#include "pdf/serialize/field_text.hpp"

#include <stdexcept>
#include <variant>

#include "cos/utf8.hpp"
#include "fonts/covering.hpp"
#include "pdf/helvetica.hpp"
#include "pdf/serialize/font_usage.hpp"
#include "pdf/serialize/validate.hpp"

namespace folivant::pdf::serialize {

namespace {

using form::FieldKind;

// The candidates keep the registered order, so the position first_font_showing gives back is the
// font id itself.
std::optional<font::FontId> first_covering(std::span<const font::RegisteredFont> fonts,
                                           const std::string& text,
                                           fonts::shape::ShapeCache& shapes) {
    std::vector<const fonts::font::Font*> candidates;
    candidates.reserve(fonts.size());
    for (const font::RegisteredFont& registered : fonts) candidates.push_back(&registered.font);
    const auto at = fonts::shape::first_font_showing(candidates, std::span(&text, 1), shapes);
    return at ? std::optional<font::FontId>(*at) : std::nullopt;
}

std::optional<font::FontId> first_embedded(std::span<const font::FontUsage> usage) {
    for (font::FontId id = 0; id < usage.size(); ++id) {
        if (!usage[id].glyphs.empty()) return id;
    }
    return std::nullopt;
}

// Exactly four uppercase hex digits, high nibble first: 7 becomes 0007.
void append_hex(std::string& out, std::uint16_t code) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(code >> shift) & 0xF]);
}

}  // namespace

std::optional<std::string> shown_field_text(const form::FormField& field) {
    std::string_view raw;
    if (const auto* text = std::get_if<FieldKind::Text>(&field.kind.value)) {
        raw = text->value;
    } else if (const auto* dropdown = std::get_if<FieldKind::Dropdown>(&field.kind.value)) {
        // A drop-down with no selection, or a selected index past its options, leaves raw empty,
        // so it shows empty text rather than nothing.
        if (dropdown->selected && *dropdown->selected < dropdown->options.size()) {
            raw = dropdown->options[*dropdown->selected];
        }
    } else {
        return std::nullopt;
    }
    std::string shown;
    shown.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        // The bytes from start to the new pos are copied unchanged; control characters and DEL are
        // dropped, so "A\tB" shows as "AB".
        const std::size_t start = pos;
        const auto c = cos::utf8::decode_one(raw, pos);
        if (!c || *c < 0x20 || *c == 0x7F) continue;
        shown.append(raw.substr(start, pos - start));
    }
    return shown;
}

std::expected<FieldFonts, BuildError> choose_field_fonts(
    std::span<const form::FormField> fields, std::span<const font::RegisteredFont> fonts,
    bool embedded_only, fonts::shape::ShapeCache& shapes, std::vector<font::FontUsage>& usage) {
    FieldFonts chosen(fields.size());
    std::vector<std::size_t> empty;  // fields whose empty text takes any embedded font
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto text = shown_field_text(fields[i]);
        if (!text) continue;
        // Empty texts wait until every other field has recorded its glyphs, so that first_embedded
        // below sees them; without embedded_only they keep Helvetica.
        if (text->empty()) {
            if (embedded_only) empty.push_back(i);
            continue;
        }
        if (!embedded_only && helvetica::winansi_shows(*text)) continue;
        const auto id = first_covering(fonts, *text, shapes);
        if (!id) {
            return std::unexpected(BuildError{BuildError::Invalid{
                "form field " + quoted_name(fields[i].name) +
                " has text that no registered font can show; register a font with all its "
                "characters"}});
        }
        // Shaped with the same arguments field_texts uses, so the glyphs recorded are the ones
        // written later.
        record_run(usage[*id], shapes.shape(fonts[*id].font, *text, false), *text);
        chosen[i] = id;
    }
    // Runs after the loop so field glyphs count along with whatever usage held on entry; with no
    // such font the empty fields keep Helvetica.
    const auto any = first_embedded(usage);
    for (const std::size_t i : empty) chosen[i] = any;
    return chosen;
}

std::vector<std::optional<form::ShownText>> field_texts(
    std::span<const form::FormField> fields, const FieldFonts& chosen,
    std::span<const font::RegisteredFont> fonts, const text::Subsets& subsets,
    const cos::object::Dict& resources, fonts::shape::ShapeCache& shapes) {
    std::vector<std::optional<form::ShownText>> texts(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!chosen[i]) continue;
        const font::FontId id = *chosen[i];
        const std::string resource = "F" + std::to_string(id);
        const auto* font = resources.get(resource);
        const auto subset = subsets.find(id);
        // Every chosen font showed glyphs in choose_field_fonts, so its resource and subset must
        // exist; a missing one is a logic error, not bad input.
        if (font == nullptr || !font->as_reference() || subset == subsets.end()) {
            throw std::logic_error("a field's font shows glyphs, so it is embedded");
        }
        const std::string text = shown_field_text(fields[i]).value_or("");
        std::string operand;
        if (!text.empty()) {
            operand = "<";
            for (const auto& glyph : shapes.shape(fonts[id].font, text, false)) {
                // Each glyph id is mapped to its subset id; one the subset lacks is written as
                // glyph 0.
                append_hex(operand, subset->second.new_gid(glyph.glyph_id).value_or(0));
            }
            operand += ">";
        }
        texts[i] = form::ShownText{resource, *font->as_reference(), std::move(operand)};
    }
    return texts;
}

}  // namespace folivant::pdf::serialize
