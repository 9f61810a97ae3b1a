// The embedded font that stands in for standard Helvetica on a document
// that claims PDF/A: text drawn there must be shown by a font the file
// carries.

#include <vector>

#include "fonts/covering.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/edit/pdfa_claim.hpp"
#include "pdf/fields/fallback_face.hpp"

namespace folivant::pdf::edit {

namespace {

bool shows_all(const fonts::font::Font& font, std::span<const std::string> lines, fonts::shape::ShapeCache& shapes) {
    const fonts::font::Font* const one[] = {&font};
    return fonts::shape::first_font_showing(one, lines, shapes).has_value();
}

}  // namespace

std::expected<std::optional<std::size_t>, std::string> EditableDoc::embedded_stand_in(
    std::span<const std::string> lines, std::string_view what) {
    if (pdfa == PdfaLevel::None) return std::nullopt;
    return embedded_font(lines, what, pdfa);
}

std::expected<std::size_t, std::string> EditableDoc::embedded_font(std::span<const std::string> lines,
                                                                   std::string_view what, PdfaLevel level) {
    fonts::shape::ShapeCache shapes;
    // The host's fonts first, in the order registered.
    for (std::size_t index = 0; index < stamp_fonts.size(); ++index) {
        if (index == fallback_stamp_font) continue;
        if (shows_all(stamp_fonts[index].font, lines, shapes)) return index;
    }
    if (fallback_stamp_font) {
        if (shows_all(stamp_fonts[*fallback_stamp_font].font, lines, shapes)) return *fallback_stamp_font;
    } else {
        auto fallback = fields::fallback_program();
        // Registered only once it shows the text: a refusal changes nothing.
        if (fallback && shows_all(*fallback, lines, shapes)) {
            fallback_stamp_font = register_stamp_font(std::move(*fallback));
            return *fallback_stamp_font;
        }
    }
    return std::unexpected(std::string(what) +
                           " has characters no embedded font shows (no registered font, nor the library's fallback "
                           "font, has them all), and " +
                           claim_forbids(level, "text in a font not embedded"));
}

std::expected<std::optional<std::size_t>, std::string> EditableDoc::helvetica_stand_in(std::string_view text) {
    if (pdfa == PdfaLevel::None) return std::nullopt;
    // Line ends break a paragraph: no font draws them.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = 0; end <= text.size(); ++end) {
        if (end < text.size() && text[end] != '\n' && text[end] != '\r') continue;
        if (end > start) lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return embedded_stand_in(lines, "the text");
}

}  // namespace folivant::pdf::edit
