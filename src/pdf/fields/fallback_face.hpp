#pragma once
// The library's own fallback font (the Roboto the renderer stores) as the
// face of a text appearance that text extraction, search and rendering draw
// for a value Helvetica cannot show. The font is described, never embedded:
// the renderer draws a font without a program in that same Roboto. Each
// character gets a code of its own, so that readers take every code for its
// character through the font's ToUnicode map whatever glyph shows it, and a
// character Roboto has no glyph for reads as itself and draws nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cos/object.hpp"
#include "fonts/font.hpp"
#include "pdf/fields/value_appearance.hpp"

namespace folivant::pdf::fields {

// The stored Roboto Regular as a font program (to embed, or to read);
// none when it cannot be read.
std::optional<fonts::font::Font> fallback_program();

// The stored Roboto Regular, read once, with its character map.
class FallbackFont {
public:
    // None when the stored program cannot be read.
    static std::optional<FallbackFont> load();

    // The glyph of the character; none when the font has none.
    std::optional<std::uint16_t> glyph(char32_t c) const;
    // The glyph's advance in thousandths of the size.
    double width(std::uint16_t glyph) const;
    const fonts::font::Font& font() const { return font_; }

private:
    FallbackFont(fonts::font::Font font, fonts::font::Face face) : font_(std::move(font)), face_(std::move(face)) {}

    fonts::font::Font font_;
    fonts::font::Face face_;
};

// One appearance's text in the fallback font: the codes its runs were
// written with, and the font dictionary that reads them.
class FallbackFace final : public TextFace {
public:
    explicit FallbackFace(const FallbackFont& font) : font_(font) {}

    std::string_view resource() const override { return "FoFb"; }
    double width(std::string_view run, double size) const override;
    std::string operand(std::string_view run) const override;

    // A Type0 font over the codes the runs used: two-byte codes, each the
    // CID of one character, mapped to its glyph (to none past the font's
    // glyphs for a character it lacks), with its width and its text.
    cos::object::Dict font_dictionary() const;

private:
    struct Code {
        std::uint16_t cid = 0;
        std::uint16_t glyph = 0;
        double width = 0;
    };
    // The character's code, given when first met; none once every
    // two-byte code is taken.
    const Code* code(char32_t c) const;

    const FallbackFont& font_;
    // Given while the runs are measured and written (both const for the
    // text appearance that calls them): codes in order of first use.
    mutable std::map<char32_t, Code> codes_;
};

}  // namespace folivant::pdf::fields
