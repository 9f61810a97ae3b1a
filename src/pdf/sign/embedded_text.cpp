/*
 * Sets the text of a visible signature in an embedded font for files that claim PDF/A. The PDF/A
 * claim is detected first; with no claim, or with only empty lines, the caller keeps Helvetica.
 * Otherwise each line is shaped with the fallback font, refused if any character is missing, and
 * recorded into one shared FontUsage as a hex operand. All lines are recorded before build_font,
 * so the embedded subset covers every glyph used, and the font objects go into `sink` with the
 * CIDSet the level asks for.
 */
#include "pdf/sign/embedded_text.hpp"

#include <algorithm>

#include "fonts/covering.hpp"
#include "fonts/shape.hpp"
#include "pdf/edit/stamp/stamp_ops.hpp"
#include "pdf/fields/fallback_face.hpp"
#include "pdf/font.hpp"
#include "pdf/inspect/detect_pdfa.hpp"
#include "pdf/pdfa_level.hpp"

namespace folivant::pdf::sign {

SignResult<std::optional<EmbeddedText>> embedded_text(const std::vector<std::string>& lines,
                                                      const parser::reader::PdfReader& reader, ObjectSink& sink) {
    const auto claim = inspect::detect_pdfa(reader);
    // A claim that maps to no level counts as None, like no claim at all.
    const PdfaLevel level = claim ? pdfa_level_of_claim(*claim) : PdfaLevel::None;
    // Without text the font is only set, never shown: it may stay Helvetica.
    const bool shown = std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return !line.empty(); });
    if (level == PdfaLevel::None || !shown) return std::nullopt;
    const std::string refused = "the signature's text has characters the library's fallback font lacks, and " +
                                std::string(pdfa_name(level)) + " forbids text in a font not embedded";
    auto font = fields::fallback_program();
    // A missing fallback font gives the same refusal as a missing character.
    if (!font) return std::unexpected(SignError::structure(refused));
    EmbeddedText text;
    font::FontUsage usage;
    for (const std::string& line : lines) {
        const auto glyphs = fonts::shape::shape(*font, line, false);
        // Refusal comes before build_font, so nothing has been written to `sink` by then.
        if (!fonts::shape::shows_every_character(glyphs)) return std::unexpected(SignError::structure(refused));
        text.operands.push_back("<" + edit::record_glyph_run(glyphs, line, usage.glyphs, usage.text) + ">");
    }
    // Whether a CIDSet is written depends on the PDF/A level the file claims.
    const font::EmbedOptions options{.cidset = pdfa_writes_cidset(level)};
    auto built = font::build_font(sink, *font, usage, 0, options, font::CidKeys::FullFont);
    if (!built) return std::unexpected(SignError::structure("the signature's font: " + built.error().message()));
    text.font = built->font;
    return text;
}

}  // namespace folivant::pdf::sign
