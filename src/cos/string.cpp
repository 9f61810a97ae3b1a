/*
 * Builds text strings. Pure ASCII is kept byte for byte in literal form; anything else is decoded
 * from UTF-8 and re-encoded as big-endian UTF-16 after an FE FF mark, written in hex.
 */
#include "cos/string.hpp"

#include "cos/utf8.hpp"

namespace folivant::cos::string {

namespace {

void push_unit(std::string& out, char32_t unit) {
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    out.push_back(static_cast<char>(unit & 0xFF));
}

}  // namespace

PdfString PdfString::text(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return PdfString(std::string(utf8), false);

    std::string out = "\xFE\xFF";
    out.reserve(2 + utf8.size() * 2);
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Ill-formed input becomes U+FFFD rather than failing.
        const char32_t c = utf8::decode_one(utf8, pos).value_or(U'\uFFFD');
        // Code points above U+FFFF become surrogate pairs: U+1F600 gives v = 0xF600, then 0xD83D
        // and 0xDE00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            push_unit(out, 0xD800 + (v >> 10));
            push_unit(out, 0xDC00 + (v & 0x3FF));
        } else {
            push_unit(out, c);
        }
    }
    return PdfString(std::move(out), true);
}

}  // namespace folivant::cos::string
