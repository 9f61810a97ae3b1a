#pragma once
// What a simple font's dictionary says of its one-byte codes: the base
// encoding it names (or, for Symbol and ZapfDingbats, their own) and the
// glyph names /Differences writes over it. Text extraction, search and the
// renderer read codes through this one rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cos/object.hpp"
#include "fonts/base_encodings.hpp"
#include "parser/reader/reader.hpp"
#include "pdf/resolve.hpp"

namespace folivant::pdf {

// Glyph names by the code /Differences writes them at, as stored.
using CodeGlyphNames = std::array<std::optional<std::string>, 256>;

struct SimpleEncoding {
    fonts::BaseEncoding base = fonts::BaseEncoding::None;
    bool names_base = false;  // /Encoding or its /BaseEncoding is a name, known or not
    bool dingbats = false;    // a ZapfDingbats font: its names are read with the Dingbats list first
    CodeGlyphNames differences;

    // The characters of the code's /Differences name; empty when it has
    // none or the name stands for none.
    std::u32string name_chars(std::uint8_t code) const;
    std::optional<char32_t> base_char(std::uint8_t code) const { return fonts::base_encoding_char(base, code); }
    // The characters of a code: by its /Differences name, else by the base
    // encoding; empty when neither gives any.
    std::u32string chars(std::uint8_t code) const;
};

SimpleEncoding simple_encoding(const parser::reader::PdfReader& reader, const cos::object::Dict& font);
SimpleEncoding simple_encoding(const Resolve& resolve, const cos::object::Dict& font);

}  // namespace folivant::pdf
