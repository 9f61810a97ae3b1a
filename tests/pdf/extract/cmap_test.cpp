// The ToUnicode reader: bfchar and bfrange blocks, UTF-16BE texts, bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "cos/utf8.hpp"
#include "pdf/extract/cmap.hpp"

using folivant::pdf::extract::CodeMap;
using folivant::pdf::extract::max_range_codes;
using folivant::pdf::extract::parse_cmap;
using folivant::pdf::extract::utf16be_string;

namespace {

CodeMap cmap(const std::string& text) { return parse_cmap(folivant::cos::as_bytes(text)); }

}  // namespace

TEST(Cmap, Blocks) {
    struct Case {
        const char* name;
        std::string cmap;
        CodeMap expected;
    };
    const Case cases[] = {
        {"counting range", "1 beginbfrange <0020> <0022> <0041> endbfrange", {{0x20, "A"}, {0x21, "B"}, {0x22, "C"}}},
        {"array shorter than the range", "beginbfrange <0000> <0005> [<0041> <0042>] endbfrange",
         {{0, "A"}, {1, "B"}}},
        {"array longer than the range", "beginbfrange <01> <01> [<0041> <0042>] endbfrange", {{1, "A"}, {2, "B"}}},
        {"repeated bfchar keeps the last", "beginbfchar <01> <0041> <01> <0042> endbfchar", {{1, "B"}}},
        {"codes are big-endian numbers", "beginbfchar <41> <0058> <0042> <0059> <0102030405> <005A> endbfchar",
         {{0x41, "X"}, {0x42, "Y"}, {0x02030405, "Z"}}},
        {"ligature and surrogate pair", "beginbfchar <01> <00660069> <02> <D835DC00> endbfchar",
         {{1, "fi"}, {2, "\xF0\x9D\x90\x80"}}},
        {"range over surrogates maps empty texts", "beginbfrange <01> <03> <D7FF> endbfrange",
         {{1, "\xED\x9F\xBF"}, {2, ""}, {3, ""}}},
        {"range with a pair destination counts one number", "beginbfrange <01> <01> <D835DC00> endbfrange", {{1, ""}}},
        {"reversed range maps nothing", "beginbfrange <05> <01> <0041> endbfrange", {}},
        {"range at the top of the code space stops there", "beginbfrange <FFFFFFFF> <FFFFFFFF> <0041> endbfrange",
         {{0xFFFFFFFF, "A"}}},
        {"a non-string ends the block", "beginbfchar <01> <0041> /X <02> <0042> endbfchar", {{1, "A"}}},
        {"blocks outside any framing", "%comment\n/CIDInit /ProcSet findresource begin beginbfchar <03> <0043> endbfchar end",
         {{3, "C"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(cmap(c.cmap), c.expected) << c.name;
}

// Hexadecimal digits of a code, `width` bytes.
std::string hex(std::uint32_t value, int width) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (int shift = width * 8 - 4; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    return out + ">";
}

TEST(Cmap, RangesAreBounded) {
    const CodeMap map = cmap("beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange");
    EXPECT_EQ(map.size(), max_range_codes);
    EXPECT_EQ(map.rbegin()->first, max_range_codes - 1);

    // Codes above two bytes stop at their bound: the fourth range of
    // 65,536 of them passes it, and it and every later mapping of such codes
    // are dropped, a replacement included. Two-byte codes are still mapped
    // after that, each by its last mapping.
    std::string many = "beginbfrange";
    for (std::uint32_t i = 1; i <= 4; ++i) many += " " + hex(i << 16, 4) + " " + hex((i << 16) | 0xFFFF, 4) + " <0041>";
    many += " <00010000> <00010000> <0058> <0000> <FFFF> <0043> endbfrange beginbfchar <00050000> <0058> <0000> "
            "<0044> endbfchar";
    const CodeMap bounded = cmap(many);
    EXPECT_EQ(bounded.size(), 65536 + folivant::pdf::extract::max_wide_codes);
    EXPECT_EQ(bounded.at(0x10000), "A");
    EXPECT_EQ(bounded.count(0x40000), 0u);
    EXPECT_EQ(bounded.count(0x50000), 0u);
    EXPECT_EQ(bounded.at(0), "D");
    EXPECT_EQ(bounded.at(1), "D");
    EXPECT_EQ(bounded.at(0xFFFF), "\xF0\x90\x81\x82");  // 0x43 + 0xFFFF
}

// Every mapping replaces what it covers, however many earlier ones overlap:
// 20,000 ranges over the whole two-byte space each take the place of the
// one before, and the last mapping of each code is the one kept.
TEST(Cmap, OverlappingMappingsKeepTheLast) {
    std::string ranges = "beginbfrange";
    for (int i = 0; i < 20000; ++i) ranges += " <0000> <FFFF> " + hex(0x41 + i % 26, 2);
    ranges += " endbfrange beginbfchar <0001> <0078> endbfchar";
    const CodeMap whole = cmap(ranges);
    ASSERT_EQ(whole.size(), 65536u);
    EXPECT_EQ(whole.at(0), "F");  // 19,999 % 26 = 5
    EXPECT_EQ(whole.at(1), "x");
    EXPECT_EQ(whole.at(2), "H");

    // Mappings of every kind over one another, against each code written
    // in stream order.
    std::string text;
    CodeMap expected;
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int i = 0; i < 400; ++i) {
        const std::uint32_t lo = next(300);
        const std::uint32_t letter = 0x41 + next(26);
        switch (next(3)) {
            case 0:
                text += "beginbfchar " + hex(lo, 2) + " " + hex(letter, 2) + " endbfchar ";
                expected[lo] = std::string(1, static_cast<char>(letter));
                break;
            case 1: {
                const std::uint32_t hi = std::max(lo + next(60), 5u) - 5;  // sometimes below lo: nothing
                text += "beginbfrange " + hex(lo, 2) + " " + hex(hi, 2) + " " + hex(letter, 2) + " endbfrange ";
                for (std::uint32_t c = lo; c <= hi; ++c) {
                    expected[c].clear();
                    folivant::cos::utf8::append_utf8(expected[c], static_cast<char32_t>(letter + (c - lo)));
                }
                break;
            }
            default: {
                text += "beginbfrange " + hex(lo, 2) + " " + hex(lo, 2) + " [";
                for (std::uint32_t k = 0, n = next(4); k <= n; ++k) {
                    text += hex(letter + k, 2);
                    expected[lo + k] = std::string(1, static_cast<char>(letter + k));
                }
                text += "] endbfrange ";
            }
        }
    }
    EXPECT_EQ(cmap(text), expected);
}

// The frozen map finds the same texts whether its codes are dense enough
// for a table or looked up by search.
TEST(Cmap, FrozenLookups) {
    for (const std::uint32_t last : {0x0003u, 0xF003u, 0x10003u}) {
        const std::string text = "beginbfchar <0001> <0041> " + hex(last, 4) + " <0043> endbfchar";
        const auto map = folivant::pdf::extract::cmap_texts(folivant::cos::as_bytes(text));
        ASSERT_EQ(map.size(), 2u);
        ASSERT_NE(map.find(1), nullptr);
        EXPECT_EQ(*map.find(1), "A") << last;
        ASSERT_NE(map.find(last), nullptr);
        EXPECT_EQ(*map.find(last), "C") << last;
        for (const std::uint32_t missing : {0u, 2u, last - 1, last + 1, 0xFFFFFFFFu}) {
            EXPECT_EQ(map.find(missing), nullptr) << last << " " << missing;
        }
    }
}

TEST(Cmap, Utf16) {
    EXPECT_EQ(utf16be_string(std::string("\x00\x41", 2)), "A");
    EXPECT_EQ(utf16be_string("A"), "A");  // an odd byte is a unit of its own
    EXPECT_EQ(utf16be_string(std::string("\xD8\x35\x00\x41", 4)), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(utf16be_string(std::string("\xDC\x00", 2)), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16be_string(std::string("\xD8\x35", 2)), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16be_string(""), "");
}
