// Composite fonts' CMaps: codes split by code space ranges and numbered by
// CID mappings, predefined CMaps by name and embedded ones with what they
// use.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pdf/extract/font_cmap.hpp"
#include "pdf/extract/predefined_cmaps.hpp"

namespace {

using namespace folivant::pdf::extract;
using namespace folivant::cos::object;

// "code:length=cid" for each code of `shown`.
std::string split(const CidCodes& codes, const std::string& shown) {
    std::string out;
    codes.each_code(shown, [&](std::uint32_t code, std::size_t length) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%X:%zu=%u ", code, length, codes.cid(code));
        out += buf;
    });
    return out;
}

std::optional<CidCodes> merged(const std::string& program) {
    const CidProgram parsed = parse_cid_cmap(folivant::cos::as_bytes(program));
    const CidProgram* chain[] = {&parsed};
    return CidCodes::merged(chain, false);
}

TEST(CidCodes, SplitAndNumber) {
    // Codes of one and two bytes, as Shift-JIS CMaps have them.
    const std::string sjis = "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange "
                             "1 beginnotdefrange <00> <1F> 7 endnotdefrange "
                             "2 begincidrange <20> <7D> 231 <8140> <817E> 633 endcidrange "
                             "1 begincidchar <41> 500 endcidchar 1 begincidrange <8150> <8150> 9 endcidrange";
    const auto codes = merged(sjis);
    ASSERT_TRUE(codes);
    const struct {
        std::string shown;
        const char* codes;
    } cases[] = {
        {"A\x81\x40 ", "41:1=500 8140:2=633 20:1=231 "},
        {"\x05\x81\x50\x81\x51", "5:1=7 8150:2=9 8151:2=650 "},
        // No range holds 81 20: the shortest range its first byte begins
        // takes two bytes; FF begins none, the shortest range takes one.
        {"\x81\x20\xFF", "8120:2=0 FF:1=0 "},
        {"B\x81", "42:1=265 81:1=0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(split(*codes, c.shown), c.codes) << c.codes;
    // Identity-H: two bytes, an odd last one alone.
    EXPECT_EQ(split(CidCodes(), "\x01\x02\x03"), "102:2=258 3:1=3 ");
    // A CMap without code space ranges splits nothing.
    EXPECT_FALSE(merged("1 begincidrange <00> <FF> 1 endcidrange"));
}

struct Loaded {
    std::optional<std::string> failed;
    std::shared_ptr<const CidCodes> codes;
};

Loaded load(FontCMaps& cmaps, const Object& encoding) {
    const Dict font = Dict().with("Subtype", Name("Type0")).with("Encoding", encoding);
    auto codes = cmaps.codes(
        font, [](const Object& value) -> const Object& { return value; },
        [](const Stream& stream, const Object&) { return std::optional<folivant::cos::Bytes>(stream.data); });
    if (!codes) return {codes.error(), nullptr};
    return {std::nullopt, *codes};
}

TEST(FontCMaps, PredefinedAndEmbedded) {
    FontCMaps cmaps;
    // Every predefined CMap held reads, writing downwards when its name
    // says so.
    ASSERT_GT(stored_cmaps().size(), 50u);
    for (const StoredCMap& stored : stored_cmaps()) {
        const Loaded loaded = load(cmaps, Name(std::string(stored.name)));
        ASSERT_TRUE(loaded.codes) << stored.name;
        EXPECT_EQ(loaded.codes->vertical(), stored.name == "V" || stored.name.ends_with("-V")) << stored.name;
    }
    EXPECT_EQ(split(*load(cmaps, Name("UniGB-UCS2-H")).codes, std::string("\x00\x41", 2)), "41:2=34 ");
    // The vertical form uses the horizontal one.
    EXPECT_EQ(split(*load(cmaps, Name("UniGB-UCS2-V")).codes, std::string("\x00\x41\x30\x01", 4)),
              "41:2=34 3001:2=575 ");
    EXPECT_EQ(split(*load(cmaps, Name("90ms-RKSJ-H")).codes, "A\x81\x40"), "41:1=264 8140:2=633 ");
    EXPECT_EQ(load(cmaps, Name("Custom-H")).failed, "/Custom-H");

    // An embedded CMap over a predefined one: its own mappings hold.
    const Loaded over = load(cmaps, Stream{Dict().with("UseCMap", Name("90ms-RKSJ-H")),
                                           folivant::cos::to_bytes("1 begincidchar <41> 7 endcidchar")});
    ASSERT_TRUE(over.codes);
    EXPECT_EQ(split(*over.codes, "AB"), "41:1=7 42:1=265 ");
    const Loaded identity = load(cmaps, Stream{Dict(), folivant::cos::to_bytes("/Identity-V usecmap")});
    ASSERT_TRUE(identity.codes);
    EXPECT_TRUE(identity.codes->vertical());
    EXPECT_EQ(split(*identity.codes, "\x01\x02"), "102:2=258 ");
}

}  // namespace
