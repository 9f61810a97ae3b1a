#include "fonts/base_encodings.hpp"

#include <array>

#include "fonts/glyph_names.hpp"
#include "fonts/glyph_tables.hpp"

namespace folivant::fonts {

namespace {

// Codes 0x80..0x9F of Windows code page 1252; 0 where the code page has none.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Codes 0x80..0xFF of Mac OS Roman as it was before the euro (0xDB the
// currency sign), with 0xCA a plain space as PDF has it; 0 for 0xF0, the
// Apple logo.
constexpr std::array<char16_t, 128> mac_roman_high = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x0020, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0,      0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::optional<char32_t> win_ansi_char(std::uint8_t code) {
    // The space and the hyphen are encoded twice: as the no-break space's
    // and the soft hyphen's codes too.
    if (code == 0xA0) return U' ';
    if (code == 0xAD) return U'-';
    if (code < 0x20) return std::nullopt;
    // The codes above the space that the encoding leaves unused show the
    // bullet.
    constexpr char32_t bullet = 0x2022;
    if (code == 0x7F) return bullet;
    if (code >= 0x80 && code <= 0x9F && cp1252_high[code - 0x80] == 0) return bullet;
    return win1252_char(code);
}

std::optional<char32_t> mac_roman_char(std::uint8_t code) {
    if (code < 0x20 || code == 0x7F) return std::nullopt;
    if (code < 0x80) return code;
    const char16_t c = mac_roman_high[code - 0x80];
    if (c == 0) return std::nullopt;
    return c;
}

// A code of an encoding given by glyph names: the name's one character.
std::optional<char32_t> named_char(const tables::CodeNames& names, std::uint8_t code, bool dingbats) {
    const std::string_view name = names[code];
    if (name.empty()) return std::nullopt;
    const std::u32string chars = glyph_name_chars(name, dingbats);
    if (chars.size() != 1) return std::nullopt;
    return chars[0];
}

}  // namespace

std::optional<BaseEncoding> base_encoding_named(std::string_view name) {
    if (name == "StandardEncoding") return BaseEncoding::Standard;
    if (name == "MacRomanEncoding") return BaseEncoding::MacRoman;
    if (name == "WinAnsiEncoding") return BaseEncoding::WinAnsi;
    return std::nullopt;
}

std::optional<char32_t> base_encoding_char(BaseEncoding encoding, std::uint8_t code) {
    switch (encoding) {
        case BaseEncoding::None: return std::nullopt;
        case BaseEncoding::Standard: return named_char(tables::standard_names(), code, false);
        case BaseEncoding::MacRoman: return mac_roman_char(code);
        case BaseEncoding::WinAnsi: return win_ansi_char(code);
        case BaseEncoding::Symbol: return named_char(tables::symbol_names(), code, false);
        case BaseEncoding::ZapfDingbats: return named_char(tables::dingbats_names(), code, true);
    }
    return std::nullopt;
}

char32_t win1252_char(std::uint8_t byte) {
    if (byte < 0x80 || byte > 0x9F) return byte;
    const char16_t mapped = cp1252_high[byte - 0x80];
    return mapped != 0 ? mapped : byte;
}

}  // namespace folivant::fonts
