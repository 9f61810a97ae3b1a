/*
 * Checks the behaviour of the object model that the rest of the code leans on: the entry order of
 * a Dict and its exact-match lookup, the structural equality of Object, deep copies of streams,
 * and how PdfString::text picks literal or UTF-16 form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cos/object.hpp"

using namespace folivant;
using namespace folivant::cos::object;

namespace {

// ab() builds A then B, and keys() joins the key texts in iteration order, so a single string
// compare checks the entry order.
Dict ab() { return Dict().with("A", 1).with("B", 2); }

std::string keys(const Dict& d) {
    std::string out;
    for (const auto& e : d) out += e.key.text;
    return out;
}

}  // namespace

// Setting an existing key replaces the value in its slot, so the order stays AB. Once the key is
// removed, setting it again appends it at the end, so the order becomes BA.
TEST(Dict, SetKeepsPositionRemoveThenSetAppends) {
    Dict d = ab();
    d.set("A", 3);
    EXPECT_EQ(keys(d), "AB");
    EXPECT_EQ(*d.get("A"), Object(3));

    auto removed = d.remove("A");
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, Object(3));
    d.set("A", 3);
    EXPECT_EQ(keys(d), "BA");
}

// Keys match byte for byte, so "Length" never finds "length". Removing a missing key yields
// nothing and leaves the size at 1.
TEST(Dict, RemoveMissingAndCaseSensitiveLookup) {
    Dict d = Dict().with("length", 5);
    EXPECT_FALSE(d.remove("Length"));
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(d.get("Length"), nullptr);
    EXPECT_FALSE(d.contains_key("Length"));
    EXPECT_TRUE(d.contains_key("length"));
}

// Pushing onto entries directly skips set, which is the only way here to get a repeated key. Both
// get and set act on the first K, so the second keeps its 2.
TEST(Dict, DuplicateNamesActOnFirstOccurrence) {
    Dict d;
    d.entries.push_back({Name("K"), Object(1)});
    d.entries.push_back({Name("K"), Object(2)});
    EXPECT_EQ(*d.get("K"), Object(1));
    d.set("K", 7);
    EXPECT_EQ(d.entries[0].value, Object(7));
    EXPECT_EQ(d.entries[1].value, Object(2));
}

// Equality follows structure, not meaning. Dict order counts, a string's hex flag counts, NaN
// differs from itself while 0.0 equals -0.0, the integer 1 differs from the real 1.0, a
// reference's generation counts, and stream data are compared byte by byte.
TEST(ObjectEquality, FollowsStructuralRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Object a, b;
        bool equal;
    };
    const Case cases[] = {
        {Object(ab()), Object(Dict().with("B", 2).with("A", 1)), false},
        {Object(PdfString("x", true)), Object(PdfString("x", false)), false},
        {Object(nan), Object(nan), false},
        {Object(0.0), Object(-0.0), true},
        {Object(1), Object(1.0), false},
        {Object(Null{}), Object(Null{}), true},
        {Object(Reference{3, 0}), Object(Reference{3, 1}), false},
        {Object(Array{1, Name("x")}), Object(Array{1, Name("x")}), true},
        {Object(Stream{ab(), {1, 2}}), Object(Stream{ab(), {1, 3}}), false},
    };
    // The size of a's serialized form only labels which case failed.
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.to_bytes().size();
}

TEST(ObjectClone, IsDeep) {
    Object source(Stream{ab(), {1, 2, 3}});
    Object copy = source;
    copy.as_stream()->data.push_back(4);
    copy.as_stream()->dict.set("C", 3);
    EXPECT_EQ(source.as_stream()->data.size(), 3u);
    EXPECT_FALSE(source.as_stream()->dict.contains_key("C"));
}

// ASCII text stays as literal bytes. Other text becomes big-endian UTF-16 after FE FF, with the
// hex flag set; a four-byte UTF-8 character turns into a surrogate pair, six bytes in all. Empty
// text stays an empty literal.
TEST(PdfStringText, AsciiLiteralElseUtf16WithBom) {
    struct Case {
        std::string text;
        std::string bytes;
        bool hex;
    };
    const Case cases[] = {
        {"Hello", "Hello", false},
        {"", "", false},
        {"\xC3\xA9", std::string("\xFE\xFF\x00\xE9", 4), true},
        {"\xF0\x9F\x98\x80", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), true},  // U+1F600
    };
    for (const auto& c : cases) {
        const PdfString s = PdfString::text(c.text);
        EXPECT_EQ(s.bytes, c.bytes) << c.text;
        EXPECT_EQ(s.hex, c.hex) << c.text;
    }
}
