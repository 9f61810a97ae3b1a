// The ToUnicode reader: bfchar and bfrange blocks, UTF-16BE texts, bounds.

#include <gtest/gtest.h>

#include <string>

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

TEST(Cmap, RangesAreBounded) {
    const CodeMap map = cmap("beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange");
    EXPECT_EQ(map.size(), max_range_codes);
    EXPECT_EQ(map.rbegin()->first, max_range_codes - 1);
    // Many wide ranges stop at the bound of the whole map, replacements still apply.
    std::string many = "beginbfrange";
    for (int i = 0; i < 5; ++i) many += " <" + std::to_string(i) + "0000> <" + std::to_string(i) + "FFFF> <0041>";
    many += " endbfrange beginbfchar <00000000> <0042> endbfchar";
    const CodeMap bounded = cmap(many);
    EXPECT_EQ(bounded.size(), folivant::pdf::extract::max_cmap_entries);
    EXPECT_EQ(bounded.at(0), "B");
}

TEST(Cmap, Utf16) {
    EXPECT_EQ(utf16be_string(std::string("\x00\x41", 2)), "A");
    EXPECT_EQ(utf16be_string("A"), "A");  // an odd byte is a unit of its own
    EXPECT_EQ(utf16be_string(std::string("\xD8\x35\x00\x41", 4)), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(utf16be_string(std::string("\xDC\x00", 2)), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16be_string(std::string("\xD8\x35", 2)), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16be_string(""), "");
}
