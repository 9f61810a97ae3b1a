/*
 * Maps glyph names to the characters they stand for, and characters back to names. A name longer
 * than max_glyph_name gives nothing. Otherwise the part before the first dot is split at
 * underscores, and each component is looked up in the dingbats list when asked, then in the glyph
 * list, then read as uni groups or a u code. A name that yields nothing but decodes whole as one
 * UTF-8 character gives that character.
 */
#include "fonts/glyph_names.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cos/utf8.hpp"
#include "fonts/glyph_tables.hpp"

namespace folivant::fonts {

namespace {

// A Unicode scalar value is at most 0x10FFFF and not a surrogate.
bool scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// Any character that is not a hex digit rejects the whole string; an empty string gives 0.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
    std::uint32_t v = 0;
    for (const char c : digits) {
        std::uint32_t d = 0;
        if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

bool append_listed(std::span<const tables::NamedChars> list, std::string_view name, std::u32string& out) {
    // This is a binary search, so the list must be sorted by name in string_view order.
    const auto it = std::lower_bound(list.begin(), list.end(), name,
                                     [](const tables::NamedChars& row, std::string_view n) { return row.name < n; });
    if (it == list.end() || it->name != name) return false;
    for (const char16_t c : it->chars) {
        // Zero entries in a row are skipped.
        if (c != 0) out.push_back(c);
    }
    return true;
}

// uni followed by groups of four digits, each a character outside the
// surrogates.
bool append_uni(std::string_view name, std::u32string& out) {
    // For example, uni0041 gives A and uni00410042 gives A then B. uni alone, or a tail not in
    // groups of four, fails.
    if (!name.starts_with("uni") || name.size() == 3 || (name.size() - 3) % 4 != 0) return false;
    // Characters are gathered apart and appended only when every group is valid, so a bad group
    // leaves out untouched.
    std::u32string chars;
    for (std::size_t i = 3; i < name.size(); i += 4) {
        const auto v = hex_value(name.substr(i, 4));
        if (!v || !scalar(*v)) return false;
        chars.push_back(static_cast<char32_t>(*v));
    }
    out += chars;
    return true;
}

// u followed by four to six digits naming one character.
bool append_u(std::string_view name, std::u32string& out) {
    // The name must be five to seven characters long, u plus four to six hex digits; for example,
    // u1F600 gives one character.
    if (name.size() < 5 || name.size() > 7 || name[0] != 'u') return false;
    const auto v = hex_value(name.substr(1));
    if (!v || !scalar(*v)) return false;
    out.push_back(static_cast<char32_t>(*v));
    return true;
}

void append_component(std::string_view component, bool dingbats, std::u32string& out) {
    // A dingbats entry takes precedence over the glyph list; a component that matches nothing adds
    // nothing.
    if (dingbats && append_listed(tables::dingbats_list(), component, out)) return;
    if (append_listed(tables::glyph_list(), component, out)) return;
    if (append_uni(component, out)) return;
    append_u(component, out);
}

}  // namespace

std::u32string glyph_name_chars(std::string_view name, bool dingbats) {
    std::u32string out;
    if (name.size() > max_glyph_name) return out;
    // With no dot, find gives npos and substr keeps the whole name.
    const std::string_view base = name.substr(0, name.find('.'));
    // Components run between underscores; for example, f_i gives f, then i. After the last
    // component, start passes base.size() and the loop ends.
    for (std::size_t start = 0; start <= base.size();) {
        const std::size_t end = std::min(base.find('_', start), base.size());
        append_component(base.substr(start, end - start), dingbats, out);
        start = end + 1;
    }
    if (out.empty() && !name.empty()) {
        std::size_t pos = 0;
        // The name's own character is kept only when decode_one reads exactly one character and
        // reaches the end of the name.
        if (const auto single = cos::utf8::decode_one(name, pos); single && pos == name.size()) out.push_back(*single);
    }
    return out;
}

std::optional<std::string_view> glyph_name_of(char32_t c) {
    // new_font_names must be sorted by character for the binary search; a character with no row
    // gives nothing.
    const auto names = tables::new_font_names();
    const auto it = std::lower_bound(names.begin(), names.end(), c,
                                     [](const tables::CharName& row, char32_t v) { return row.ch < v; });
    if (it == names.end() || it->ch != c) return std::nullopt;
    return it->name;
}

}  // namespace folivant::fonts
