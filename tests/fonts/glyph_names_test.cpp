// Glyph names read as text, and the encodings simple fonts take their codes
// from.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fonts/base_encodings.hpp"
#include "fonts/glyph_names.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fonts::BaseEncoding;

TEST(GlyphNames, ReadThroughTheGlyphList) {
    const struct {
        const char* name;
        bool dingbats;
        std::u32string chars;
    } cases[] = {
        {"A", false, U"A"},
        {"germandbls", false, U"\u00DF"},
        {"fi", false, U"\uFB01"},
        {"ffl", false, U"\uFB04"},
        {"Alpha", false, U"\u0391"},
        {"dalethatafpatah", false, U"\u05D3\u05B2"},  // a name of several characters
        {"uni00DF", false, U"\u00DF"},
        {"uni00df", false, U"\u00DF"},
        {"uni00DF00E9", false, U"\u00DF\u00E9"},
        {"u1F600", false, U"\U0001F600"},
        {"f_f_i", false, U"ffi"},
        {"a.sc", false, U"a"},
        {"uni20AC.alt_x", false, U"\u20AC"},
        {"a20", true, U"\u2714"},
        {"a20", false, U""},
        {"space", true, U" "},
        {"\xC3\xA9", false, U"\u00E9"},
        {"uni20ACX", false, U""},
        {"uniD800", false, U""},
        {"u110000", false, U""},
        {".notdef", false, U""},
        {"", false, U""},
        {"g123", false, U""},
    };
    for (const auto& c : cases) EXPECT_EQ(fonts::glyph_name_chars(c.name, c.dingbats), c.chars) << c.name;

    // The text of one name stays small.
    std::string name = "uni";
    for (int i = 0; i < 63; ++i) name += "0041";
    EXPECT_EQ(fonts::glyph_name_chars(name), std::u32string(63, U'A'));
    EXPECT_EQ(fonts::glyph_name_chars(name + "0041"), U"");
}

TEST(BaseEncodings, CodesToCharacters) {
    const struct {
        BaseEncoding encoding;
        std::uint8_t code;
        std::optional<char32_t> ch;
    } cases[] = {
        {BaseEncoding::Standard, 0x41, U'A'},       {BaseEncoding::Standard, 0x27, U'\u2019'},
        {BaseEncoding::Standard, 0xAE, U'\uFB01'},  {BaseEncoding::Standard, 0xFB, U'\u00DF'},
        {BaseEncoding::Standard, 0x80, {}},         {BaseEncoding::MacRoman, 0x8A, U'\u00E4'},
        {BaseEncoding::MacRoman, 0xDB, U'\u00A4'},  {BaseEncoding::MacRoman, 0xCA, U' '},
        {BaseEncoding::MacRoman, 0x27, U'\''},      {BaseEncoding::WinAnsi, 0x80, U'\u20AC'},
        {BaseEncoding::WinAnsi, 0x81, U'\u2022'},  {BaseEncoding::WinAnsi, 0xA0, U' '},
        {BaseEncoding::WinAnsi, 0xAD, U'-'},        {BaseEncoding::WinAnsi, 0x1F, {}},
        {BaseEncoding::Symbol, 0x61, U'\u03B1'},    {BaseEncoding::Symbol, 0x44, U'\u2206'},
        {BaseEncoding::ZapfDingbats, 0x38, U'\u2718'}, {BaseEncoding::ZapfDingbats, 0x20, U' '},
        {BaseEncoding::None, 0x41, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fonts::base_encoding_char(c.encoding, c.code), c.ch)
            << static_cast<int>(c.encoding) << " " << static_cast<int>(c.code);
    }
    EXPECT_EQ(fonts::base_encoding_named("MacRomanEncoding"), BaseEncoding::MacRoman);
    EXPECT_FALSE(fonts::base_encoding_named("MacExpertEncoding"));
}

// Python's mac_roman codec is the current Mac OS Roman: the euro at 0xDB,
// the no-break space at 0xCA and the Apple logo at 0xF0 are where the two
// part.
TEST(BaseEncodings, MacRomanAgreesWithPython) {
    const auto result = fvtest::run_python(
        "print(' '.join(str(ord(c)) for c in bytes(range(32, 256)).decode('mac_roman')))");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    std::istringstream values(result.out);
    for (unsigned code = 32; code < 256; ++code) {
        unsigned expected = 0;
        ASSERT_TRUE(values >> expected);
        if (code == 0x7F || code == 0xCA || code == 0xDB || code == 0xF0) continue;
        EXPECT_EQ(fonts::base_encoding_char(BaseEncoding::MacRoman, static_cast<std::uint8_t>(code)),
                  static_cast<char32_t>(expected))
            << code;
    }
}
