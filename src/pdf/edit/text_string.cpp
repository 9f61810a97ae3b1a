/*
 * Turns a PDF text string into UTF-8 by its leading bytes: UTF-16BE after its byte-order mark,
 * UTF-8 after its mark or when the bytes already form valid UTF-8, and otherwise byte by byte
 * through PDFDocEncoding using the two tables below.
 */
#include "pdf/edit/text_string.hpp"

#include <array>

#include "cos/utf8.hpp"
#include "pdf/extract/cmap.hpp"

namespace folivant::pdf::edit {

namespace {

// PDFDocEncoding where it departs from Latin-1: 0x18 to 0x1F and 0x80 to
// 0xA0; 0x7F and 0xAD stand for nothing.
constexpr std::array<char32_t, 8> low = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<char32_t, 33> high = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

char32_t pdfdoc(unsigned char c) {
    // Each range is indexed from its first byte: 0x1A gives low[2], 0x85 gives high[5], and 0xA0
    // takes the last of the 33 entries.
    if (c >= 0x18 && c <= 0x1F) return low[c - 0x18];
    if (c >= 0x80 && c <= 0xA0) return high[c - 0x80];
    if (c == 0x7F || c == 0xAD) return 0xFFFD;
    return c;
}

}  // namespace

std::string decode_text_string(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF")) return extract::utf16be_string(bytes.substr(2));
    if (bytes.starts_with("\xEF\xBB\xBF")) return cos::utf8::lossy(bytes.substr(3));
    // Unmarked bytes that happen to be valid UTF-8, plain ASCII included, are taken as UTF-8 and
    // never run through PDFDocEncoding.
    if (cos::utf8::is_valid(bytes)) return std::string(bytes);
    std::string out;
    // Only a starting size: a byte mapped to a code point at or above U+0800 takes three UTF-8
    // bytes.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) cos::utf8::append_utf8(out, pdfdoc(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace folivant::pdf::edit
