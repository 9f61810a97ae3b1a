// Whether a gap lies in one extent alone, over extents made by hand: the
// signature dictionary (object 7) at offset 100, up to 200, its gap from
// 140 to 180.

#include "pdf/verify/object_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace reader = folivant::parser::reader;
using folivant::parser::xref::ObjLoc;
using folivant::pdf::verify::Extent;
using folivant::pdf::verify::ObjectBytes;

constexpr std::uint64_t gap_begin = 140;
constexpr std::uint64_t gap_end = 180;

// No blanks: every offset is where a token starts.
const std::string body(400, 'x');
const auto data = folivant::cos::as_bytes(body);

reader::FileLayout placed(std::vector<reader::Placement> more = {}) {
    reader::FileLayout out;
    out.placements.push_back({7, 0, ObjLoc::in_file(100)});
    out.placements.insert(out.placements.end(), more.begin(), more.end());
    return out;
}

std::vector<Extent> with_own(std::vector<Extent> others, std::uint64_t own_end = 200) {
    others.push_back({100, own_end});
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    return others;
}

TEST(ObjectBytes, GapInTheDictionaryAlone) {
    struct Case {
        std::string name;
        std::vector<Extent> extents;
        bool alone;
    };
    const std::vector<Case> cases{
        {"objects before and after", with_own({{0, 100}, {50, 90}, {200, 260}, {300, 400}}), true},
        {"an object inside the dictionary, before the gap", with_own({{0, 100}, {110, 140}}), true},
        {"an object inside the dictionary, into the gap", with_own({{0, 100}, {110, 141}}), false},
        {"an object beginning in the gap", with_own({{0, 100}, {179, 185}}), false},
        {"an object around the dictionary", with_own({{0, 100}, {90, 210}}), false},
        {"an object ending in the gap", with_own({{0, 100}, {90, 150}}), false},
        {"an earlier object ending in the gap", with_own({{0, 150}, {20, 30}, {40, 60}}), false},
        {"an earlier object reaching the end of the file", with_own({{0, 100}, {10, 400}, {20, 30}}), false},
        {"the dictionary ending before the gap does", with_own({{0, 100}}, 179), false},
    };
    const auto layout = placed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectBytes bytes(data, layout, c.extents);
        ASSERT_EQ(bytes.sole_offset(7), 100u);
        EXPECT_EQ(bytes.only_in(100, gap_begin, gap_end), c.alone);
    }
    const ObjectBytes bytes(data, layout, with_own({}));
    EXPECT_FALSE(bytes.only_in(90, gap_begin, gap_end));  // no extent starts there
    EXPECT_FALSE(bytes.only_in(100, 90, gap_end));         // a gap that begins before the object
    // Extents that could not be told place nothing.
    EXPECT_EQ(ObjectBytes(data, layout, std::nullopt).sole_offset(7), std::nullopt);
}

TEST(ObjectBytes, PlacedAloneInTheFileBody) {
    // Blanks before the dictionary's header: an entry that points at them
    // reads the same header as another number.
    std::string blanks = body;
    blanks.replace(96, 4, "  \n ");
    const auto spaced = folivant::cos::as_bytes(blanks);
    const auto extents = with_own({});
    EXPECT_EQ(ObjectBytes(data, placed({{8, 0, ObjLoc::in_file(100)}}), extents).sole_offset(7), std::nullopt);
    EXPECT_EQ(ObjectBytes(spaced, placed({{8, 0, ObjLoc::in_file(97)}}), extents).sole_offset(7), std::nullopt);
    EXPECT_EQ(ObjectBytes(data, placed({{8, 0, ObjLoc::in_file(97)}}), extents).sole_offset(7), 100u);

    const ObjectBytes in_stream(data, placed({{9, 0, ObjLoc::in_stream(3, 0)}}), extents);
    EXPECT_EQ(in_stream.sole_offset(7), 100u);
    EXPECT_EQ(in_stream.sole_offset(9), std::nullopt);
    EXPECT_EQ(in_stream.sole_offset(10), std::nullopt);
    EXPECT_EQ(ObjectBytes().sole_offset(7), std::nullopt);
}

}  // namespace
