/*
 * Maps single bytes to Unicode by Windows-1252: win1252_char sends only 0x80 to 0x9F through
 * high_row and passes every other byte through, and append_win1252 writes the result as UTF-8,
 * copying bytes below 0x80 directly.
 */
#include "pdf/extract/win1252.hpp"

#include <array>

#include "cos/utf8.hpp"

namespace folivant::pdf::extract {

namespace {

// 0x80 to 0x9F; zero marks the bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> high_row{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t win1252_char(std::uint8_t byte) {
    if (byte < 0x80 || byte > 0x9F) return byte;
    // The byte's offset into the row: 0x85 reads high_row[5].
    const char16_t mapped = high_row[byte - 0x80];
    return mapped != 0 ? mapped : byte;
}

void append_win1252(std::string& out, std::uint8_t byte) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    cos::utf8::append_utf8(out, win1252_char(byte));
}

}  // namespace folivant::pdf::extract
