/*
 * Checks the Helvetica metrics module in three ways: spot values in the 256-entry width table,
 * `text_width` over UTF-8 input, and `unicode_to_winansi` against Python's cp1252 codec. The width
 * sweep also requires a zero entry at exactly the codes with no glyph, and `text_width` relies on
 * those zeros to add nothing for control characters.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "pdf/helvetica.hpp"
#include "support/tools.hpp"

namespace hv = folivant::pdf::helvetica;

TEST(Helvetica, WidthTableCheckValues) {
    const struct {
        int code;
        std::uint16_t width;
    } checks[] = {{32, 278}, {64, 1015}, {65, 667}, {87, 944}, {97, 556}, {105, 222},
                  {128, 556}, {133, 1000}, {160, 278}, {198, 1000}, {255, 500}};
    // Widths are in thousandths of the font size, so code 133 at 1000 is a full em.
    for (const auto& c : checks) EXPECT_EQ(hv::WIDTHS[c.code], c.width) << "code " << c.code;
    // Every code 0–255 is checked: a zero width must mean the code is below 32, 127, or one of the
    // five gaps in the 128–159 range.
    for (int code = 0; code < 256; ++code) {
        const bool unused = code < 32 || code == 127 || code == 129 || code == 141 || code == 143 ||
                            code == 144 || code == 157;
        EXPECT_EQ(hv::WIDTHS[code] == 0, unused) << "code " << code;
    }
}

// `text_width` sums table widths times size over 1000; for example, the last case reads the
// unknown character as 556, and 556 × 2 / 1000 = 1.112.
TEST(Helvetica, TextWidth) {
    const struct {
        const char* text;
        double size;
        double width;
    } cases[] = {
        {"Hello", 10, 22.78},
        {"", 12, 0},
        {"\x01\x02\t\n", 12, 0},
        {"\xE2\x80\x94", 1, 1.0},          // em dash
        {"\xC5\x92", 1, 0.556},            // OE: not a WinAnsi code point below U+0100
        {"\xC2\x85", 1, 1.0},              // U+0085 reads the entry of code 133
        {"\xE2\x80\x98\xE2\x80\x9C\xE2\x80\xA2", 1, (222 + 333 + 350) / 1000.0},
        {"\xE4\xB8\xAD", 2, 1.112},        // any other character: 556
        {"\xFF", 1, 0.556},                // ill-formed UTF-8: one unknown character
    };
    // EXPECT_DOUBLE_EQ allows only a few ULPs of rounding, so the sum must match almost exactly.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(hv::text_width(c.text, c.size), c.width) << c.text;
}

// Python's cp1252 codec is the independent reference; WinAnsi differs only
// in giving control characters no code.
TEST(Helvetica, WinAnsiMappingMatchesCp1252) {
    // The script prints each BMP code point that cp1252 can encode, with its byte. Surrogates are
    // skipped because they cannot be encoded alone, and controls are skipped because WinAnsi gives
    // them no code.
    const auto r = fvtest::run_python(R"(
for cp in range(0x10000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    try:
        b = chr(cp).encode('cp1252')[0]
    except UnicodeEncodeError:
        continue
    if cp < 0x20 or cp == 0x7F:
        continue
    print(cp, b)
)");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::map<char32_t, int> expected;
    std::istringstream in(r.out);
    unsigned long code = 0;
    int byte = 0;
    while (in >> code >> byte) expected[static_cast<char32_t>(code)] = byte;
    // 95 printable ASCII codes (0x20–0x7E), 96 Latin-1 codes (0xA0–0xFF) and 27 of the 32 codes in
    // 0x80–0x9F.
    ASSERT_EQ(expected.size(), 95u + 96u + 27u);
    // The whole BMP is swept, so any extra mapping fails as surely as a missing one.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const auto got = hv::unicode_to_winansi(c);
        const auto it = expected.find(c);
        if (it == expected.end()) {
            EXPECT_FALSE(got.has_value()) << std::hex << static_cast<unsigned>(c);
        } else {
            ASSERT_TRUE(got.has_value()) << std::hex << static_cast<unsigned>(c);
            EXPECT_EQ(*got, it->second) << std::hex << static_cast<unsigned>(c);
        }
    }
    // Code points above the BMP, which the sweep never reaches, also have no code.
    EXPECT_FALSE(hv::unicode_to_winansi(0x1F600));
    EXPECT_EQ(hv::unicode_to_winansi(0xE9), 0xE9);
    EXPECT_EQ(hv::unicode_to_winansi(0x20AC), 0x80);
    // U+0081 has no cp1252 byte, unlike U+0085, so no WinAnsi code is returned.
    EXPECT_FALSE(hv::unicode_to_winansi(0x81));
}
