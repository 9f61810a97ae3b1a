#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/serialize/font_usage.hpp"

using namespace folivant;
using fonts::shape::ShapedGlyph;
using pdf::serialize::record_run;

namespace {

ShapedGlyph glyph(std::uint16_t id, std::uint32_t cluster) {
    ShapedGlyph g;
    g.glyph_id = id;
    g.cluster = cluster;
    return g;
}

}  // namespace

TEST(SerializeFontUsage, ClustersGiveTheTextOfTheirFirstGlyph) {
    pdf::font::FontUsage usage;
    // A ligature for "fi" followed by a base and a mark sharing cluster 2.
    record_run(usage, std::vector{glyph(5, 0), glyph(7, 2), glyph(8, 2)}, "fia\xCC\x81");
    // Right to left: visual order runs against the clusters.
    record_run(usage, std::vector{glyph(9, 3), glyph(10, 0)}, "abcd");
    // Glyph 5 again with another text: the first text stays.
    record_run(usage, std::vector{glyph(5, 0)}, "x");
    // A cluster inside a character, and one whose text would end inside one.
    record_run(usage, std::vector{glyph(11, 1), glyph(12, 3), glyph(13, 0)}, "\xC3\xA9\xC3\xA8");

    EXPECT_EQ(usage.glyphs, (std::set<std::uint16_t>{5, 7, 8, 9, 10, 11, 12, 13}));
    const std::map<std::uint16_t, std::string> expected = {
        {5, "fi"}, {7, "a\xCC\x81"}, {9, "d"}, {10, "abc"}};
    EXPECT_EQ(usage.text, expected);
}
