/*
 * Builds the 256-entry code tables of the two base encodings and maps glyph names to Unicode
 * scalar values. std_encoding starts from the identity mapping for printable Latin-1 codes and can
 * overlay the code page 1252 entries. glyph_name_value tries the uniXXXX and uXXXX forms first,
 * then a binary search of the sorted glyph list, then a name that is itself one UTF-8 character.
 * The compile-time check keeps the list in the order the binary search depends on.
 */
#include "render/font/encoding.hpp"

#include <algorithm>
#include <utility>

#include "cos/utf8.hpp"

namespace folivant::render::font {

namespace {

// Codes 128..159 of Windows code page 1252; 0 where the code page has none.
constexpr std::array<char32_t, 32> cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Sorted by name for a binary search.
constexpr std::pair<std::string_view, char32_t> glyph_list[] = {
    {"AE", 0xC6}, {"Aacute", 0xC1}, {"Acircumflex", 0xC2}, {"Adieresis", 0xC4}, {"Agrave", 0xC0},
    {"Aring", 0xC5}, {"Atilde", 0xC3}, {"Ccedilla", 0xC7}, {"Eacute", 0xC9}, {"Ecircumflex", 0xCA},
    {"Edieresis", 0xCB}, {"Egrave", 0xC8}, {"Euro", 0x20AC}, {"Iacute", 0xCD}, {"Icircumflex", 0xCE},
    {"Idieresis", 0xCF}, {"Igrave", 0xCC}, {"Ntilde", 0xD1}, {"OE", 0x152}, {"Oacute", 0xD3},
    {"Ocircumflex", 0xD4}, {"Odieresis", 0xD6}, {"Ograve", 0xD2}, {"Oslash", 0xD8}, {"Otilde", 0xD5},
    {"Scaron", 0x160}, {"Uacute", 0xDA}, {"Ucircumflex", 0xDB}, {"Udieresis", 0xDC}, {"Ugrave", 0xD9},
    {"Yacute", 0xDD}, {"Zcaron", 0x17D}, {"aacute", 0xE1}, {"acircumflex", 0xE2}, {"adieresis", 0xE4},
    {"ae", 0xE6}, {"agrave", 0xE0}, {"ampersand", 0x26}, {"aring", 0xE5}, {"asciicircum", 0x5E},
    {"asciitilde", 0x7E}, {"asterisk", 0x2A}, {"at", 0x40}, {"atilde", 0xE3}, {"backslash", 0x5C},
    {"bar", 0x7C}, {"braceleft", 0x7B}, {"braceright", 0x7D}, {"bracketleft", 0x5B}, {"bracketright", 0x5D},
    {"bullet", 0x2022}, {"ccedilla", 0xE7}, {"cent", 0xA2}, {"colon", 0x3A}, {"comma", 0x2C},
    {"copyright", 0xA9}, {"currency", 0xA4}, {"dagger", 0x2020}, {"daggerdbl", 0x2021}, {"degree", 0xB0},
    {"divide", 0xF7}, {"dollar", 0x24}, {"eacute", 0xE9}, {"ecircumflex", 0xEA}, {"edieresis", 0xEB},
    {"egrave", 0xE8}, {"eight", 0x38}, {"ellipsis", 0x2026}, {"emdash", 0x2014}, {"endash", 0x2013},
    {"equal", 0x3D}, {"exclam", 0x21}, {"fi", 0xFB01}, {"five", 0x35}, {"fl", 0xFB02},
    {"florin", 0x192}, {"four", 0x34}, {"germandbls", 0xDF}, {"grave", 0x60}, {"greater", 0x3E},
    {"hyphen", 0x2D}, {"iacute", 0xED}, {"icircumflex", 0xEE}, {"idieresis", 0xEF}, {"igrave", 0xEC},
    {"less", 0x3C}, {"multiply", 0xD7}, {"nbspace", 0xA0}, {"nine", 0x39}, {"nonbreakingspace", 0xA0},
    {"ntilde", 0xF1}, {"numbersign", 0x23}, {"oacute", 0xF3}, {"ocircumflex", 0xF4}, {"odieresis", 0xF6},
    {"oe", 0x153}, {"ograve", 0xF2}, {"one", 0x31}, {"oslash", 0xF8}, {"otilde", 0xF5},
    {"paragraph", 0xB6}, {"parenleft", 0x28}, {"parenright", 0x29}, {"percent", 0x25}, {"period", 0x2E},
    {"perthousand", 0x2030}, {"plus", 0x2B}, {"plusminus", 0xB1}, {"question", 0x3F}, {"quotedbl", 0x22},
    {"quotedblbase", 0x201E}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"quoteleft", 0x2018},
    {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"quotesingle", 0x27}, {"registered", 0xAE},
    {"scaron", 0x161}, {"section", 0xA7}, {"semicolon", 0x3B}, {"seven", 0x37}, {"six", 0x36},
    {"slash", 0x2F}, {"space", 0x20}, {"sterling", 0xA3}, {"three", 0x33}, {"trademark", 0x2122},
    {"two", 0x32}, {"uacute", 0xFA}, {"ucircumflex", 0xFB}, {"udieresis", 0xFC}, {"ugrave", 0xF9},
    {"underscore", 0x5F}, {"yacute", 0xFD}, {"ydieresis", 0xFF}, {"yen", 0xA5}, {"zcaron", 0x17E},
    {"zero", 0x30},
};

constexpr bool sorted() {
    for (std::size_t i = 1; i < std::size(glyph_list); ++i) {
        if (!(glyph_list[i - 1].first < glyph_list[i].first)) return false;
    }
    return true;
}
// A later entry not greater than the one before it, including a duplicate, fails the build, as
// does a changed entry count.
static_assert(sorted() && std::size(glyph_list) == 139);

// A Unicode scalar value is at most U+10FFFF and not a surrogate, so for example uniD800 gives
// none.
bool scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// Hexadecimal digits, a plus sign first allowed; none for anything else.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
    // Only one leading plus is stripped; a lone "+" is empty afterwards and gives none.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : digits) {
        std::uint32_t d = 0;
        if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else return std::nullopt;
        // Each digit shifts in four bits; callers pass at most six digits, so the value fits in 24
        // bits and cannot overflow.
        v = v << 4 | d;
    }
    return v;
}

}  // namespace

CodeTable std_encoding(bool win_ansi) {
    CodeTable table{};
    for (char32_t c = 32; c < 256; ++c) {
        // Codes 0..31 and 127..159 stay empty in the Latin-1 table.
        if (c < 127 || c >= 160) table[c] = c;
    }
    if (win_ansi) {
        for (std::size_t i = 0; i < cp1252_high.size(); ++i) {
            // The five codes the code page leaves undefined stay empty even with win_ansi.
            if (cp1252_high[i] != 0) table[128 + i] = cp1252_high[i];
        }
    }
    return table;
}

std::optional<char32_t> glyph_name_value(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // Only the four digits after "uni" are read, so uni00410042 gives U+0041 and ignores the rest;
    // non-hex digits fall through to the later forms, but valid hex that is no scalar value
    // returns none at once.
    if (name.size() >= 7 && name.starts_with("uni")) {
        if (const auto v = hex_value(name.substr(3, 4))) return scalar(*v) ? std::optional<char32_t>(*v) : std::nullopt;
    }
    // "u" followed by four to six hex digits, e.g. u1F600 gives U+1F600; names such as uacute also
    // reach this test, fail on the non-hex "u", and fall through to the glyph list.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        if (const auto v = hex_value(name.substr(1))) return scalar(*v) ? std::optional<char32_t>(*v) : std::nullopt;
    }
    const auto* end = std::end(glyph_list);
    // The comparator orders by std::string_view comparison, the same order sorted() checks.
    const auto* it = std::lower_bound(std::begin(glyph_list), end, name,
                                      [](const auto& entry, std::string_view n) { return entry.first < n; });
    if (it != end && it->first == name) return it->second;
    std::size_t pos = 0;
    // A name that decodes as exactly one UTF-8 character stands for that character, e.g. "A" gives
    // U+0041; for "ab" one character decodes but pos stops short of the end, so none.
    if (const auto single = cos::utf8::decode_one(name, pos); single && pos == name.size()) return single;
    return std::nullopt;
}

}  // namespace folivant::render::font
