/*
 * Builds ToUnicode CMap text: a fixed header, then the entries in bfchar blocks, each line a
 * four-hex-digit code and its text as UTF-16 hex, then a fixed trailer. With no entries, only the
 * header and trailer are written.
 */
#include "pdf/to_unicode.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "cos/utf8.hpp"

namespace folivant::pdf::font {

namespace {

constexpr std::string_view kHeader =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n";

constexpr std::string_view kTrailer =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

// Entries per bfchar block; 250 entries give blocks of 100, 100 and 50.
constexpr std::size_t kBlock = 100;

void put_hex4(cos::Bytes& out, std::uint16_t unit) {
    constexpr char digits[] = "0123456789ABCDEF";
    // Most significant nibble first, uppercase: 0x01AF is written as 01AF.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(unit >> shift) & 0xF]);
}

// The text as UTF-16 code units; an ill-formed UTF-8 sequence stands for
// U+FFFD.
void put_utf16_hex(cos::Bytes& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = cos::utf8::decode_one(text, pos).value_or(U'\uFFFD');
        // Code points above the BMP become a surrogate pair: U+1F600 gives v = 0xF600, written as
        // D83D then DE00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            put_hex4(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            put_hex4(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            put_hex4(out, static_cast<std::uint16_t>(c));
        }
    }
}

}  // namespace

cos::Bytes to_unicode_cmap(const std::vector<std::pair<std::uint16_t, std::string>>& entries) {
    cos::Bytes out;
    cos::append(out, kHeader);
    for (std::size_t first = 0; first < entries.size(); first += kBlock) {
        const std::size_t count = std::min(kBlock, entries.size() - first);
        char buf[8];
        // count is at most kBlock, so its decimal digits fit in buf.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, count);
        (void)ec;
        out.insert(out.end(), buf, end);
        cos::append(out, " beginbfchar\n");
        for (std::size_t i = first; i < first + count; ++i) {
            out.push_back('<');
            put_hex4(out, entries[i].first);
            cos::append(out, "> <");
            put_utf16_hex(out, entries[i].second);
            cos::append(out, ">\n");
        }
        cos::append(out, "endbfchar\n");
    }
    cos::append(out, kTrailer);
    return out;
}

}  // namespace folivant::pdf::font
