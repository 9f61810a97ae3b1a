#pragma once
// The embedded font a field's default appearance names, as the face its
// value is drawn in where that font's program has every glyph the value
// needs: the first choice for text drawn on a document that claims PDF/A.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fonts/font.hpp"
#include "pdf/edit/editable_doc.hpp"
#include "pdf/fields/field_entries.hpp"
#include "pdf/fields/value_appearance.hpp"

namespace folivant::pdf::edit {

class FieldFont final : public fields::TextFace {
public:
    // The font named `name` that is object `num`, when it is a composite
    // font (Identity-H over an embedded TrueType program) with a ToUnicode
    // map and widths; none otherwise.
    static std::optional<FieldFont> load(const EditableDoc& doc, std::string name, std::uint32_t num);

    // Whether every character of the lines has a code in the font's map,
    // with a width of its own, whose glyph the program draws.
    bool shows(std::span<const std::string> lines) const;

    std::string_view resource() const override { return name_; }
    double width(std::string_view run, double size) const override;
    std::string operand(std::string_view run) const override;
    // The font's object.
    std::uint32_t number() const { return num_; }

private:
    FieldFont(fonts::font::Font program, fonts::font::Face face)
        : program_(std::move(program)), face_(std::move(face)) {}

    std::optional<std::uint16_t> code(char32_t c) const;

    fonts::font::Font program_;
    fonts::font::Face face_;
    std::string name_;
    std::uint32_t num_ = 0;
    std::map<char32_t, std::uint16_t> codes_;  // character -> its code
    std::map<std::uint16_t, double> widths_;   // code -> width, thousandths
    std::optional<cos::Bytes> gids_;           // the CIDToGIDMap; none for Identity
    mutable std::map<std::uint16_t, bool> drawn_;  // code -> whether the program draws its glyph
};

// The fonts fields' /DA name, each read once for all the fields that name
// it.
class FieldFonts {
public:
    explicit FieldFonts(const EditableDoc& doc) : doc_(doc) {}

    // The font the last Tf of the field's /DA names in the form's /DR,
    // referred to from there, when it is one FieldFont reads and it shows
    // the lines; null otherwise, and the text goes to another font.
    const FieldFont* of(const fields::FieldEntries& field, std::span<const std::string> lines);

private:
    const EditableDoc& doc_;
    std::map<std::pair<std::string, std::uint32_t>, std::optional<FieldFont>> known_;
};

}  // namespace folivant::pdf::edit
