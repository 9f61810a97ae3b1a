/*
 * Reads a simple font's /Encoding into a SimpleEncoding. The base encoding comes from the name it
 * gives, directly or as /BaseEncoding, and otherwise from BaseFont when that is Symbol or
 * ZapfDingbats. /Differences adds glyph names per code. A code's characters come from its
 * Differences name first and from the base encoding after. Each dictionary entry is resolved
 * through the given Resolve before use.
 */
#include "pdf/font_encoding.hpp"

#include <cstdint>
#include <string_view>

#include "fonts/glyph_names.hpp"

namespace folivant::pdf {

namespace {

using cos::object::Dict;
using cos::object::Object;
using fonts::BaseEncoding;

// Returns null when the key is absent or resolves to anything other than a name.
const cos::object::Name* name_entry(const Resolve& resolve, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    return entry != nullptr ? resolve(*entry).as_name() : nullptr;
}

void read_differences(const Resolve& resolve, const Dict& encoding, CodeGlyphNames& names) {
    const Object* entry = encoding.get("Differences");
    const auto* items = entry != nullptr ? resolve(*entry).as_array() : nullptr;
    if (items == nullptr) return;
    // Names that come before any number start at code 0. Each number moves the position. Each name
    // is stored there when the position is within 0..255, and then the position advances. So [10
    // /a /b 200 /c] puts a at 10, b at 11 and c at 200, while [-1 /x /y] stores only y, at 0.
    // Other items are skipped without moving the position, and later names overwrite earlier ones.
    std::int64_t code = 0;
    for (const Object& raw : *items) {
        const Object& item = resolve(raw);
        if (const auto n = item.as_int()) {
            code = *n;
        } else if (const auto* name = item.as_name()) {
            if (code >= 0 && code <= 255) names[static_cast<std::size_t>(code)] = name->text;
            if (code < INT64_MAX) ++code;
        }
    }
}

// The font's own encoding when it is one of the two standard symbol fonts,
// a subset of them included.
BaseEncoding built_in(const Resolve& resolve, const Dict& font) {
    const auto* base_font = name_entry(resolve, font, "BaseFont");
    if (base_font == nullptr) return BaseEncoding::None;
    std::string_view name = base_font->text;
    // Drops the first seven characters when the seventh is '+', so ABCDEF+Symbol compares as
    // Symbol. Only exact names match, so Symbol,Bold gets None.
    if (name.size() > 7 && name[6] == '+') name.remove_prefix(7);
    if (name == "Symbol") return BaseEncoding::Symbol;
    if (name == "ZapfDingbats") return BaseEncoding::ZapfDingbats;
    return BaseEncoding::None;
}

}  // namespace

std::u32string SimpleEncoding::name_chars(std::uint8_t code) const {
    const auto& name = differences[code];
    return name ? fonts::glyph_name_chars(*name, dingbats) : std::u32string{};
}

std::u32string SimpleEncoding::chars(std::uint8_t code) const {
    std::u32string out = name_chars(code);
    // The base encoding is consulted only when the Differences name yields nothing, including a
    // name that stands for no character.
    if (out.empty()) {
        if (const auto c = base_char(code)) out.push_back(*c);
    }
    return out;
}

SimpleEncoding simple_encoding(const parser::reader::PdfReader& reader, const Dict& font) {
    return simple_encoding(resolver(reader), font);
}

SimpleEncoding simple_encoding(const Resolve& resolve, const Dict& font) {
    SimpleEncoding encoding;
    const BaseEncoding own = built_in(resolve, font);
    // Set from BaseFont alone, whatever /Encoding says.
    encoding.dingbats = own == BaseEncoding::ZapfDingbats;
    std::optional<BaseEncoding> named;
    if (const Object* entry = font.get("Encoding")) {
        const Object& value = resolve(*entry);
        if (const auto* name = value.as_name()) {
            encoding.names_base = true;
            named = fonts::base_encoding_named(name->text);
        } else if (const auto* dict = value.as_dict()) {
            if (const auto* base = name_entry(resolve, *dict, "BaseEncoding")) {
                encoding.names_base = true;
                named = fonts::base_encoding_named(base->text);
            }
            // Differences are read only from an encoding dictionary, whether or not it has
            // /BaseEncoding.
            read_differences(resolve, *dict, encoding.differences);
        }
    }
    // A base encoding taken from /Encoding wins over the font's own. When none is taken, Symbol
    // and ZapfDingbats keep their own encoding and other fonts get None.
    encoding.base = named.value_or(own);
    return encoding;
}

}  // namespace folivant::pdf
