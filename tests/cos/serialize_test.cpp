/*
 * Pins the exact bytes Object::to_bytes and write_to produce for every kind of object: reals and
 * their rounding and clamping, integers, containers and their spacing, name and string escapes,
 * and the /Length a stream gets when it is written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cos/object.hpp"
#include "support/tools.hpp"

using namespace folivant;
using namespace folivant::cos::object;

namespace {

std::string ser(const Object& o) { return fvtest::text(o.to_bytes()); }

}  // namespace

// Integral reals lose the point (72.0 gives 72), and others round to six decimals with trailing
// zeros dropped, so 1/3 gives 0.333333 and 0.1+0.2 gives 0.3. Values under 0.000001 keep their
// leading digits instead: 1.5e-7 gives 0.00000015, while 1.5e-6 rounds to 0.000002. Tiny values
// fall to 0 but keep their sign (-1e-20 gives -0), though -0.0 itself gives 0. Infinities clamp to
// the largest single-precision magnitude, and NaN is written as 0.
TEST(Serialize, Reals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::string written;
    };
    const Case cases[] = {
        {0.5, "0.5"},
        {72.0, "72"},
        {-2.5, "-2.5"},
        {595.276, "595.276"},
        {1.0 / 3.0, "0.333333"},
        {2.0 / 3.0, "0.666667"},
        {0.1 + 0.2, "0.3"},
        {2147483646.5, "2147483646.5"},
        // Past 32 bits a number keeps its value, up to the range of single
        // precision.
        {3000000000.0, "3000000000"},
        {4294967296.5, "4294967296.5"},
        {-2500000000.25, "-2500000000.25"},
        {1e15, "1000000000000000"},
        {1e15 + 0.5, "1000000000000000.5"},
        {1e16, "10000000000000000"},
        // Digits alone past 64 bits are no integer readers take: a point.
        {-1e20, "-100000000000000000000.0"},
        {3.5e38, "340299999999999993642572978492905881600.0"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.000002"},
        {1e-7, "0.0000001"},
        {1.5e-7, "0.00000015"},
        {9.99e-7, "0.000000999"},
        {0.0078125, "0.007812"},
        {1e-17, "0"},
        {-1e-20, "-0"},
        {-0.0, "0"},
        {inf, "340299999999999993642572978492905881600.0"},
        {-inf, "-340299999999999993642572978492905881600.0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    // The value is streamed only to name the failing case.
    for (const auto& c : cases) EXPECT_EQ(ser(Object(c.value)), c.written) << c.value;
}

// The smallest int64 is written in full. Dictionaries pad inside their brackets, including the
// empty one ("<< >>"), while arrays do not ("[1 2]").
TEST(Serialize, ScalarsAndContainers) {
    struct Case {
        Object object;
        std::string written;
    };
    const Case cases[] = {
        {Object(), "null"},
        {Object(true), "true"},
        {Object(false), "false"},
        {Object(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Object(0), "0"},
        {Object(Dict().with("A", 1).with("B", 2)), "<< /A 1 /B 2 >>"},
        {Object(Array{1, 2}), "[1 2]"},
        {Object(Array{}), "[]"},
        {Object(Dict()), "<< >>"},
        {Object(Reference{12, 0}), "12 0 R"},
        {Object(Array{Name("A"), Array{PdfString("x")}, Dict().with("K", Null{})}), "[/A [(x)] << /K null >>]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ser(c.object), c.written);
}

// A byte outside the plain set is written as # followed by two uppercase hex digits: space, #
// itself, the delimiters, NUL, DEL and bytes above 127. ! and ~ stay as they are, and an empty
// name is a bare slash.
TEST(Serialize, Names) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"A B", "/A#20B"},
        {"\xC3\xA9", "/#C3#A9"},
        {"a#b", "/a#23b"},
        {"", "/"},
        {"%()/<>[]{}", "/#25#28#29#2F#3C#3E#5B#5D#7B#7D"},
        {std::string("\x00\x7F\xFF!~", 5), "/#00#7F#FF!~"},
    };
    for (const auto& c : cases) EXPECT_EQ(ser(Object(Name(c.text))), c.written);
}

// Backslash and both parentheses are escaped even when balanced, and \b \t \n \f \r get their
// letter escapes. Other control bytes and bytes above 127 become three-digit octal. A hex-flagged
// string is written as uppercase hex in angle brackets.
TEST(Serialize, Strings) {
    struct Case {
        PdfString string;
        std::string written;
    };
    const Case cases[] = {
        {PdfString("a(b)\\"), "(a\\(b\\)\\\\)"},
        {PdfString(std::string("\x00", 1)), "(\\000)"},
        {PdfString("\xE9"), "(\\351)"},
        {PdfString("\b\t\n\f\r\x1F\x7F"), "(\\b\\t\\n\\f\\r\\037\\177)"},
        {PdfString(")("), "(\\)\\()"},
        {PdfString("\x01\xAB", true), "<01AB>"},
        {PdfString("", true), "<>"},
        {PdfString(""), "()"},
    };
    for (const auto& c : cases) EXPECT_EQ(ser(Object(c.string)), c.written);
}

// When /Length is missing, the writer appends it with the real data size after the existing keys.
// A /Length that is present, even an indirect one, stays in its place and unchanged.
TEST(Serialize, StreamLength) {
    Stream plain{Dict().with("Filter", Name("X")), {'a', 'b', 'c'}};
    EXPECT_EQ(ser(Object(plain)), "<< /Filter /X /Length 3 >>\nstream\nabc\nendstream");

    Stream by_ref{Dict().with("Length", Reference{9, 0}).with("A", 1), {'a'}};
    EXPECT_EQ(ser(Object(by_ref)), "<< /Length 9 0 R /A 1 >>\nstream\na\nendstream");

    // The stream itself is not changed by writing it.
    Object o(plain);
    // The result is thrown away; only the stream's state afterwards is checked.
    o.to_bytes();
    EXPECT_FALSE(o.as_stream()->dict.contains_key("Length"));
}

// write_to appends after what the buffer already holds rather than replacing it.
TEST(Serialize, WriteToAppends) {
    cos::Bytes out = cos::to_bytes("prefix ");
    Object(Array{1}).write_to(out);
    EXPECT_EQ(fvtest::text(out), "prefix [1]");
}
