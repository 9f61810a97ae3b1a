// Whether a gap lies in one object alone, over layouts made by hand: the
// signature dictionary (object 7) at offset 100, up to 200, its gap from
// 140 to 180.

#include "pdf/verify/object_bytes.hpp"

#include <gtest/gtest.h>

namespace {

namespace reader = folivant::parser::reader;
using folivant::parser::xref::ObjLoc;
using folivant::pdf::verify::ObjectBytes;

constexpr std::uint64_t gap_begin = 140;
constexpr std::uint64_t gap_end = 180;

reader::FileLayout layout(std::vector<reader::ObjectSpan> others, std::optional<std::uint64_t> own_end = 200) {
    reader::FileLayout out;
    out.placements.push_back({7, 0, ObjLoc::in_file(100)});
    others.push_back({100, own_end});
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    out.spans = std::move(others);
    return out;
}

TEST(ObjectBytes, GapInTheDictionaryAlone) {
    struct Case {
        std::string name;
        reader::FileLayout layout;
        bool alone;
    };
    const std::vector<Case> cases{
        {"objects before and after", layout({{0, 100}, {50, 90}, {200, 260}, {300, std::nullopt}}), true},
        {"an object inside the dictionary, before the gap", layout({{0, 100}, {110, 140}}), true},
        {"an object inside the dictionary, into the gap", layout({{0, 100}, {110, 141}}), false},
        {"an object beginning in the gap", layout({{0, 100}, {179, 185}}), false},
        {"an object around the dictionary", layout({{0, 100}, {90, 210}}), false},
        {"an object ending in the gap", layout({{0, 100}, {90, 150}}), false},
        {"an earlier object ending in the gap", layout({{0, 150}, {20, 30}, {40, 60}}), false},
        {"an earlier object of unknown end", layout({{0, 100}, {10, std::nullopt}, {20, 30}}), false},
        {"the dictionary of unknown end", layout({{0, 100}}, std::nullopt), false},
        {"the dictionary ending before the gap does", layout({{0, 100}}, 179), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectBytes bytes(c.layout);
        ASSERT_EQ(bytes.sole_offset(7), 100u);
        EXPECT_EQ(bytes.only_in(100, gap_begin, gap_end), c.alone);
    }
    const auto alone = layout({});
    const ObjectBytes bytes(alone);
    EXPECT_FALSE(bytes.only_in(90, gap_begin, gap_end));   // no object read there
    EXPECT_FALSE(bytes.only_in(100, 90, gap_end));          // a gap that begins before the object
}

TEST(ObjectBytes, PlacedAloneInTheFileBody) {
    auto shared = layout({});
    shared.placements.push_back({8, 0, ObjLoc::in_file(100)});
    auto in_stream = layout({});
    in_stream.placements.push_back({9, 0, ObjLoc::in_stream(3, 0)});
    EXPECT_EQ(ObjectBytes(shared).sole_offset(7), std::nullopt);  // another number read from the same bytes
    EXPECT_EQ(ObjectBytes(in_stream).sole_offset(7), 100u);
    EXPECT_EQ(ObjectBytes(in_stream).sole_offset(9), std::nullopt);
    EXPECT_EQ(ObjectBytes(in_stream).sole_offset(10), std::nullopt);
    EXPECT_EQ(ObjectBytes().sole_offset(7), std::nullopt);
}

}  // namespace
