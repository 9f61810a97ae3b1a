// Composite fonts' CMaps: codes split by code space ranges and numbered by
// CID mappings, predefined CMaps by name and embedded ones with what they
// use.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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

// The font's codes, references looked up in `objects` (a missing number
// gives null).
Loaded load(FontCMaps& cmaps, const Object& encoding, const std::map<std::uint32_t, Object>& objects = {}) {
    static const Object null;
    const Dict font = Dict().with("Subtype", Name("Type0")).with("Encoding", encoding);
    auto codes = cmaps.codes(
        font,
        [&](const Object& value) -> const Object& {
            const auto ref = value.as_reference();
            if (!ref) return value;
            const auto it = objects.find(ref->num);
            return it != objects.end() ? it->second : null;
        },
        [](const Stream& stream, const Object&) -> std::optional<folivant::cos::Bytes> {
            if (stream.dict.get("Filter") != nullptr) return std::nullopt;  // stands for data that do not decode
            return stream.data;
        });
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
    EXPECT_EQ(load(cmaps, Name("Custom-H")).failed, "CMap /Custom-H is unknown");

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

// A use that cannot be followed is skipped and the CMap's own ranges and
// mappings kept, as readers keep them; uses are followed 16 deep, and a
// CMap met again ends the chain. Only a CMap of the font's own that cannot
// be read fails, saying which and why.
TEST(FontCMaps, UsesThatCannotBeFollowedAreSkipped) {
    using folivant::cos::to_bytes;
    const std::string own = "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <20> <7E> 1 endcidrange ";
    const auto program = [](const Dict& dict, const std::string& text) { return Object(Stream{dict, to_bytes(text)}); };
    const auto using_ = [](const Object& use) { return Dict().with("UseCMap", use); };
    // Object 30 uses 31, which uses 32, ... up to 30 + `uses`; CMap 30 + k
    // maps code 0x80 + k to CID 1000 + k.
    const auto chain = [&](int uses) {
        std::map<std::uint32_t, Object> objects;
        for (int k = 0; k <= uses; ++k) {
            char cid[64];
            std::snprintf(cid, sizeof cid, "1 begincidchar <%02X> %d endcidchar ", 0x80 + k, 1000 + k);
            const Dict dict = k < uses ? using_(Reference{static_cast<std::uint32_t>(31 + k), 0}) : Dict();
            objects.emplace(30 + k, program(dict, (k == 0 ? own : "") + cid));
        }
        return objects;
    };
    const struct {
        const char* name;
        Object encoding;
        std::map<std::uint32_t, Object> objects;
        std::string shown;
        std::string codes;
    } cases[] = {
        {"null", program(using_(Object()), own), {}, "Hi", "48:1=41 69:1=74 "},
        {"a reference to nothing", program(using_(Reference{99, 0}), own), {}, "Hi", "48:1=41 69:1=74 "},
        {"an unknown name", program(using_(Name("Nope-H")), own), {}, "Hi", "48:1=41 69:1=74 "},
        {"neither name nor stream", program(using_(std::int64_t{5}), own), {}, "Hi", "48:1=41 69:1=74 "},
        {"an unknown name in the program", program(Dict(), "/Nope-H usecmap " + own), {}, "Hi", "48:1=41 69:1=74 "},
        {"a stream that does not decode",
         program(using_(Reference{31, 0}), own),
         {{31, program(Dict().with("Filter", Name("FlateDecode")), "1 begincidchar <48> 7 endcidchar")}},
         "Hi",
         "48:1=41 69:1=74 "},
        // A null /UseCMap is no entry: the program's own usecmap is followed.
        {"null, then the program's",
         program(using_(Object()), "/UniGB-UCS2-H usecmap 1 begincodespacerange <00> <FF> endcodespacerange"), {},
         "A", "41:1=34 "},
        {"itself", Object(Reference{30, 0}),
         {{30, program(using_(Reference{30, 0}), own)}}, "Hi", "48:1=41 69:1=74 "},
        {"a loop of two", Object(Reference{30, 0}),
         {{30, program(using_(Reference{31, 0}), own)},
          {31, program(using_(Reference{30, 0}), "1 begincidchar <80> 7 endcidchar")}},
         "H\x80", "48:1=41 80:1=7 "},
        {"16 deep", Object(Reference{30, 0}), chain(16), "H\x90", "48:1=41 90:1=1016 "},
        {"past 16 deep", Object(Reference{30, 0}), chain(17), "H\x90\x91", "48:1=41 90:1=1016 91:1=0 "},
    };
    for (const auto& c : cases) {
        FontCMaps cmaps;
        const Loaded loaded = load(cmaps, c.encoding, c.objects);
        ASSERT_TRUE(loaded.codes) << c.name << ": " << loaded.failed.value_or("");
        EXPECT_EQ(split(*loaded.codes, c.shown), c.codes) << c.name;
    }

    const struct {
        Object encoding;
        std::string failed;
    } refused[] = {
        {Name("Custom-H"), "CMap /Custom-H is unknown"},
        {Object(Reference{30, 0}), "embedded CMap (object 30) does not decode"},
        {program(Dict(), "1 begincidrange <00> <FF> 1 endcidrange"), "embedded CMap has no code space range"},
        // The use skipped, nothing gives the codes their length.
        {program(using_(Name("Custom-V")), "begincmap"), "embedded CMap has no code space range"},
        {Object(Reference{31, 0}), "/Encoding (object 31) is neither a CMap name nor a CMap stream"},
    };
    const std::map<std::uint32_t, Object> objects{
        {30, program(Dict().with("Filter", Name("FlateDecode")), own)}, {31, Object(std::int64_t{1})}};
    for (const auto& c : refused) {
        FontCMaps cmaps;
        EXPECT_EQ(load(cmaps, c.encoding, objects).failed, c.failed);
    }
}

}  // namespace
