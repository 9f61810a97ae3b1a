/*
 * Tests graphics::write_num's number formatting and each operator method of graphics::Content,
 * comparing the bytes produced as text through fvtest::text. Each operator case runs on a fresh
 * Content, so the output is exactly what that one call appends. The last test shows that calls
 * return the Content for chaining and that take() on an rvalue yields the accumulated bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "graphics/content.hpp"
#include "support/tools.hpp"

using folivant::graphics::Content;
using folivant::graphics::TextPart;

namespace {

// Formats one number into fresh Bytes, so the text holds that number alone.
std::string num(double x) {
    folivant::cos::Bytes out;
    folivant::graphics::write_num(out, x);
    return fvtest::text(out);
}

}  // namespace

TEST(WriteNum, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // By these rows, numbers get at most four decimals with ties to even and no trailing zeros,
    // and whole values print without a point. -0.0 prints "0", but -0.00004 keeps its sign as
    // "-0". Magnitudes are clamped to ±2147483647, while 2147483646.25 stays below the bound and
    // keeps its decimals. NaN, the infinities and the smallest denormal print "0".
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {12, "12"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {1.25, "1.25"},
        {1.0 / 3, "0.3333"},
        {2.0 / 3, "0.6667"},
        {595.276, "595.276"},
        {0.00004, "0"},
        {-0.00004, "-0"},
        {0.03125, "0.0312"},   // exact tie, to even
        {0.09375, "0.0938"},   // exact tie, to even
        {0.99999, "1"},
        {-0.99999, "-1"},
        {1234.56789, "1234.5679"},
        {2147483646.25, "2147483646.25"},
        // Larger magnitudes are held to the bound every reader takes.
        {2147483647.5, "2147483647"},
        {1e15 + 0.5, "2147483647"},
        {-1e20, "-2147483647"},
        {std::numeric_limits<double>::max(), "2147483647"},
        {nan, "0"},
        {inf, "0"},
        {-inf, "0"},
        {5e-324, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(num(c.x), c.text) << c.x;
}

TEST(Content, OperatorTable) {
    using Op = std::function<void(Content&)>;
    // Byte parts are written as hex strings and number parts as adjustments between them.
    const std::vector<TextPart> tj = {TextPart::Bytes{{0x00, 0x41}}, TextPart::Number{-250},
                                      TextPart::Bytes{{0x00, 0x42}}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Op op;
        const char* bytes;
    } cases[] = {
        {[](Content& c) { c.append_raw("1 0 0 RG\n"); }, "1 0 0 RG\n"},
        {[](Content& c) { c.begin_text(); }, "BT\n"},
        {[](Content& c) { c.end_text(); }, "ET\n"},
        {[](Content& c) { c.set_font("F2", 11.5); }, "/F2 11.5 Tf\n"},
        {[](Content& c) { c.set_leading(14.4); }, "14.4 TL\n"},
        {[](Content& c) { c.set_char_spacing(-0.25); }, "-0.25 Tc\n"},
        {[](Content& c) { c.set_text_matrix(1, 0, 0, 1, 72, 700.5); }, "1 0 0 1 72 700.5 Tm\n"},
        {[](Content& c) { c.next_line(); }, "T*\n"},
        {[&](Content& c) { c.show_text_adjusted(tj); }, "[<0041>-250 <0042>] TJ\n"},
        {[](Content& c) { c.show_text_adjusted({}); }, "[] TJ\n"},
        {[](Content& c) {
             const std::vector<TextPart> one = {TextPart::Number{0.5}};
             c.show_text_adjusted(one);
         },
         "[0.5 ] TJ\n"},
        {[](Content& c) {
             const std::uint8_t b[] = {0x00, 0xAB, 0xFF, 0x7E};
             // Hex is uppercase, and unlike the operators no newline follows.
             c.write_hex_string(b);
         },
         "<00ABFF7E>"},
        {[](Content& c) { c.write_hex_string({}); }, "<>"},
        {[](Content& c) { c.set_fill_rgb(1, 0.5, 0); }, "1 0.5 0 rg\n"},
        {[&](Content& c) { c.set_fill_rgb(2, -1, nan); }, "1 0 0 rg\n"},
        {[&](Content& c) { c.set_stroke_rgb(nan, 0.25, 7); }, "0 0.25 1 RG\n"},
        {[](Content& c) { c.set_line_width(std::numeric_limits<double>::infinity()); }, "0 w\n"},
        {[](Content& c) { c.rect(0.1, 0.2, 100, 50.25); }, "0.1 0.2 100 50.25 re\n"},
        {[](Content& c) { c.fill(); }, "f\n"},
        {[](Content& c) { c.stroke(); }, "S\n"},
        {[](Content& c) { c.concat_matrix(2, 0, 0, 2, -10, 0.5); }, "2 0 0 2 -10 0.5 cm\n"},
        {[](Content& c) { c.do_xobject("Im3"); }, "/Im3 Do\n"},
        {[](Content& c) { c.draw_image("Im0", 10, 20, 100, 50); },
         "q\n100 0 0 50 10 20 cm\n/Im0 Do\nQ\n"},
        {[](Content& c) { c.begin_marked_content("P", 3); }, "/P <</MCID 3>> BDC\n"},
        {[](Content& c) { c.begin_marked_content("Span", -1); }, "/Span <</MCID -1>> BDC\n"},
        {[](Content& c) { c.begin_artifact(); }, "/Artifact BMC\n"},
        {[](Content& c) { c.end_marked_content(); }, "EMC\n"},
        {[](Content& c) { folivant::graphics::write_num(c, 2.5); }, "2.5"},
    };
    for (const auto& c : cases) {
        Content content;
        c.op(content);
        EXPECT_EQ(fvtest::text(content.bytes()), c.bytes);
    }
}

TEST(Content, CallsChainAndOnlyAppend) {
    Content c;
    // Each call returns the Content, so a chain appends in call order.
    c.begin_text().set_font("F0", 12).set_text_matrix(1, 0, 0, 1, 0, 0).end_text().fill();
    const std::string expected = "BT\n/F0 12 Tf\n1 0 0 1 0 0 Tm\nET\nf\n";
    EXPECT_EQ(fvtest::text(c.bytes()), expected);
    c.append_raw("% end\n");
    // Raw text after the chain is only appended, and take() on the moved Content yields all the
    // bytes.
    EXPECT_EQ(fvtest::text(std::move(c).take()), expected + "% end\n");
}
