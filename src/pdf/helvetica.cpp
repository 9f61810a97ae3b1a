/*
 * Measures UTF-8 text in standard Helvetica and maps Unicode characters to WinAnsiEncoding codes.
 * text_width decodes one character at a time and adds up widths taken from WIDTHS, or from a short
 * list for characters above U+00FF. winansi_shows rejects text as soon as any character has no
 * code from unicode_to_winansi.
 */
#include "pdf/helvetica.hpp"

#include "cos/utf8.hpp"

namespace folivant::pdf::helvetica {

namespace {

// Unicode for WinAnsi codes 0x80 to 0x9F; 0 where the code is unused.
constexpr std::array<char16_t, 32> HIGH_CODES = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::uint32_t char_width(char32_t c) {
    // Characters below 0x100 index WIDTHS directly; those above get fixed widths from the switch,
    // and any other character counts as 556.
    if (c < 0x100) return WIDTHS[c];
    switch (c) {
        case 0x2014: case 0x2026: case 0x2122: return 1000;
        case 0x2018: case 0x2019: case 0x201A: return 222;
        case 0x201C: case 0x201D: case 0x201E: return 333;
        case 0x2022: return 350;
        default: return 556;
    }
}

}  // namespace

double text_width(std::string_view text, double size) {
    std::uint32_t sum = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = cos::utf8::decode_one(text, pos);
        // An ill-formed sequence is measured as U+FFFD, which takes the default width.
        sum += char_width(c.value_or(0xFFFD));
    }
    // For example, widths summing to 1500 at size 12 give 18 points.
    return size * (static_cast<double>(sum) / 1000.0);
}

std::optional<std::uint8_t> unicode_to_winansi(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    // Checked before the table search, because HIGH_CODES marks unused codes with 0 and the search
    // would otherwise map U+0000 to the first unused slot.
    if (c == 0) return std::nullopt;
    for (std::size_t i = 0; i < HIGH_CODES.size(); ++i) {
        // The table position gives the code: index i stands for 0x80 + i.
        if (HIGH_CODES[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

bool winansi_shows(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = cos::utf8::decode_one(text, pos);
        if (!c || !unicode_to_winansi(*c)) return false;
    }
    return true;
}

}  // namespace folivant::pdf::helvetica
