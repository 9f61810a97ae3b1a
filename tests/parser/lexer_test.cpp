/*
 * Checks the lexer by draining it over an input and comparing the tokens, rendered in a compact
 * text notation, against an expected string. `check` feeds each table entry through `tokens`,
 * which also asserts that the lexer stays at the end once exhausted and that `pos` has consumed
 * every byte. The later tests call `parse_real`, `Token::debug_text` and the position helpers
 * (`peek_token`, `seek`, `pos`, `skip_whitespace`, `read_keyword`) directly.
 */
#include "parser/lexer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "cos/bytes.hpp"

using namespace folivant;
using parser::lexer::Lexer;
using parser::lexer::Token;
using Kind = Token::Kind;

namespace {

// Bytes shown readably: printable ASCII as it is, everything else as \xHH.
std::string show_bytes(const std::string& bytes) {
    // Indexed by nibble: byte 0xE9 gives `digits[0xE]` and `digits[0x9]`, so "\xE9".
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        // The backslash is escaped as well, as \x5C, so a literal backslash in the data cannot be
        // mistaken for the start of an escape in the output.
        if (b < 0x20 || b >= 0x7F || b == '\\') {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

// A compact notation for token lists: i5 r4.5 /name (string) K:keyword [ ] << >>
std::string show(const Token& t) {
    switch (t.kind) {
        case Kind::Integer: return "i" + std::to_string(t.integer);
        case Kind::Real: {
            char buf[64];
            // `to_chars` without a format writes the shortest text that round-trips, so 3.0 prints
            // as "3" and 4.5 as "4.5", which is what the expected strings use. 64 bytes is ample
            // for any double, so `ec` is not checked.
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, t.real);
            (void)ec;
            return "r" + std::string(buf, end);
        }
        case Kind::Name: return "/" + show_bytes(t.bytes);
        case Kind::Str: return "(" + show_bytes(t.bytes) + ")";
        case Kind::Keyword: return "K:" + show_bytes(t.bytes);
        case Kind::ArrayOpen: return "[";
        case Kind::ArrayClose: return "]";
        case Kind::DictOpen: return "<<";
        case Kind::DictClose: return ">>";
    }
    // Reached only for a kind value outside the listed enumerators.
    return "?";
}

std::string tokens(std::string_view input) {
    Lexer lexer{cos::as_bytes(input)};
    std::string out;
    // `next_token` returns an empty optional once input is exhausted, which ends the loop.
    while (auto t = lexer.next_token()) {
        if (!out.empty()) out += ' ';
        out += show(*t);
    }
    // The end stays the end.
    EXPECT_FALSE(lexer.next_token().has_value());
    // Even trailing comments and white space, as in "7 % tail", must be consumed by the final
    // call.
    EXPECT_EQ(lexer.pos, input.size());
    return out;
}

struct Case {
    std::string input;
    std::string expected;
};

void check(const std::vector<Case>& cases) {
    // The input goes through `show_bytes` so that NUL and control bytes in a failing case stay
    // readable.
    for (const auto& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << "input: " << show_bytes(c.input);
}

}  // namespace

TEST(Lexer, WhiteSpaceAndComments) {
    // NUL and form feed count as white space, and a lone CR ends a comment just as LF does.
    check({
        {"", ""},
        {std::string(" \t\r\n\f\0", 6), ""},
        {"% only a comment", ""},
        {"%c\r\n5", "i5"},
        {"%c\r5", "i5"},
        {"%c\n%d\n 7 % tail", "i7"},
        {"1%c\n2", "i1 i2"},
        {std::string("1\0" "2", 3), "i1 i2"},
        {"\v", "K:\\x0B"},  // 0x0B is a regular byte, not white space
    });
}

// Octal escapes take at most three digits and keep the low byte: \400 is 256, giving 0x00, and
// \777 is 511, giving 0xFF. \0053 reads \005 and then '3'. An unknown escape drops the backslash,
// and an unclosed string ends at the input's end.
TEST(Lexer, LiteralStrings) {
    check({
        {"(a(b)c)", "(a(b)c)"},
        {"(abc", "(abc)"},
        {"(abc\\", "(abc)"},
        {"(a\\)b)", "(a)b)"},
        {"(\\101\\1012)", "(AA2)"},
        {"(\\400)", "(\\x00)"},
        {"(\\777)", "(\\xFF)"},
        {"(\\0053)", "(\\x053)"},
        {"(\\7)", "(\\x07)"},
        {"(a\\\r\nb)", "(ab)"},
        {"(a\\\nb)", "(ab)"},
        {"(a\\\rb)", "(ab)"},
        {"(a\r\nb)", "(a\\x0D\\x0Ab)"},
        {"(a\rb\n)", "(a\\x0Db\\x0A)"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", "(\\x0A\\x0D\\x09\\x08\\x0C()\\x5C)"},
        {"(\\q\\8)", "(q8)"},
        {"(a)(b)", "(a) (b)"},
        {"(())", "(())"},
        {"((", "(()"},
        {"()", "()"},
        {"(%not a comment)", "(%not a comment)"},
        {"abc(def)", "K:abc (def)"},
    });
}

// An odd digit count pads with zero, so <7> is 0x70, 'p'. Non-hex bytes such as 'G' are skipped.
TEST(Lexer, HexStrings) {
    check({
        {"<48 65\n6C6C 6F>", "(Hello)"},
        {"<4G1>", "(A)"},
        {"<7>", "(p)"},
        {"<>", "()"},
        {"<ABC>", "(\\xAB\\xC0)"},
        {"<abcdef>", "(\\xAB\\xCD\\xEF)"},
        {"<", "()"},
        {"<41", "(A)"},
        {"<41>>", "(A)"},  // the lone '>' after the string is dropped
        {"<4 1>5", "(A) i5"},
    });
}

// '#' decodes only when two hex digits follow; otherwise it stays as written. A name ends at white
// space, a delimiter or '%', and non-ASCII bytes are kept raw.
TEST(Lexer, Names) {
    check({
        {"/Name#41", "/NameA"},
        {"/a#", "/a#"},
        {"/a#4", "/a#4"},
        {"/A#2G", "/A#2G"},
        {"/A#20B", "/A B"},
        {"/#2f#2F", "///"},
        {"/ ", "/"},
        {"/", "/"},
        {"/A/B", "/A /B"},
        {"/A[", "/A ["},
        {"/a%b", "/a"},
        {"/\xE9t\x80\xFF", "/\\xE9t\\x80\\xFF"},
        {"/#00", "/\\x00"},
        {"/1.5", "/1.5"},
    });
}

// Stray '>', ')', '{' and '}' produce no token. In "<<<" the third '<' opens an unterminated hex
// string, which gives "()".
TEST(Lexer, Brackets) {
    check({
        {"<<>>", "<< >>"},
        {"> ) { } ]", "]"},
        {"[1 2]", "[ i1 i2 ]"},
        {"{1}", "i1"},
        {"<</A 1>>", "<< /A i1 >>"},
        {">>>", ">>"},
        {"<<<", "<< ()"},
    });
}

// An integer that overflows int64 becomes a Real. -9223372036854775809 rounds to
// -9223372036854775808 as a double. A sign only starts a number at its first byte, so "1-2" is two
// tokens.
TEST(Lexer, Numbers) {
    check({
        {"-0", "i0"},
        {"007", "i7"},
        {"+5", "i5"},
        {"-9223372036854775808", "i-9223372036854775808"},
        {"9223372036854775807", "i9223372036854775807"},
        {"9223372036854775808", "r9223372036854775808"},
        {"-9223372036854775809", "r-9223372036854775808"},
        {"4..5", "r4.5"},
        {"-.5", "r-0.5"},
        {"+.5", "r0.5"},
        {"3.", "r3"},
        {".5", "r0.5"},
        {".", "r0"},
        {"+", "r0"},
        {"-", "r0"},
        {"1-2", "i1 i-2"},
        {"+-5", "r0 i-5"},
        {"12abc", "i12 K:abc"},
        {"1e5", "i1 K:e5"},
        {"1.2.3", "r1.23"},
        {"-1.-5", "r-1 i-5"},
        {"0.1", "r0.1"},
        {"1.5/A", "r1.5 /A"},
    });
}

TEST(Lexer, Keywords) {
    check({
        {"true null R T* ' \" d0", "K:true K:null K:R K:T* K:' K:\" K:d0"},
        {"obj<<", "K:obj <<"},
        {"endstream%x", "K:endstream"},
        {"\x01\x7F\x80", "K:\\x01\\x7F\\x80"},
        {"a#b", "K:a#b"},
        {"BT/F1 12 Tf", "K:BT /F1 i12 K:Tf"},
    });
}

// Digits after a sign are gathered with other bytes ignored: "1e5" gives 15, "2+3" gives 23 and
// "1.2.3" gives 1.23. Overflow yields infinity, and a long run of zeros underflows to 0.
TEST(Lexer, ParseReal) {
    const double inf = std::numeric_limits<double>::infinity();
    struct RealCase {
        std::string text;
        double value;
    };
    const RealCase cases[] = {
        {"1.2.3", 1.23},  {"-1.-5", -1.5}, {"+", 0.0},     {"-", 0.0},    {"", 0.0},
        {".", 0.0},       {"5.", 5.0},     {".5", 0.5},    {"-.5", -0.5}, {"abc", 0.0},
        {"1e5", 15.0},    {"+2.5", 2.5},   {"2+3", 23.0},  {"--1", -1.0},
        {std::string(400, '9'), inf},      {"-" + std::string(400, '9'), -inf},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"0.000000000000000000001", 1e-21},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser::lexer::parse_real(c.text), c.value) << c.text;
    }
    // A sign alone yields positive zero, not -0.0.
    EXPECT_FALSE(std::signbit(parser::lexer::parse_real("-")));
}

// Integral reals get a trailing ".0" below 1e16 and exponent form from 1e16 up. Byte payloads
// print as decimal lists.
TEST(Lexer, DebugText) {
    struct DebugCase {
        Token token;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const DebugCase cases[] = {
        {Token::make_integer(-12), "Integer(-12)"},
        {Token::make_real(2.0), "Real(2.0)"},
        {Token::make_real(-0.5), "Real(-0.5)"},
        {Token::make_real(-0.0), "Real(-0.0)"},
        {Token::make_real(0.1), "Real(0.1)"},
        {Token::make_real(1e16), "Real(1e16)"},
        {Token::make_real(1e15), "Real(1000000000000000.0)"},
        {Token::make_real(1.5e-5), "Real(1.5e-5)"},
        {Token::make_real(0.0001), "Real(0.0001)"},
        {Token::make_real(1e300), "Real(1e300)"},
        {Token::make_real(inf), "Real(inf)"},
        {Token::make_real(-inf), "Real(-inf)"},
        {Token::make_keyword("R"), "Keyword([82])"},
        {Token::make_name(""), "Name([])"},
        {Token::make_str("\xFF" "a"), "Str([255, 97])"},
        {Token::make(Kind::DictClose), "DictClose"},
        {Token::make(Kind::ArrayOpen), "ArrayOpen"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.token.debug_text(), c.text);
}

TEST(Lexer, SeekPeekAndPosition) {
    const std::string input = "1 (two) /three";
    Lexer lexer{cos::as_bytes(input)};
    // Peeking leaves `pos` unchanged.
    EXPECT_EQ(lexer.peek_token(), Token::make_integer(1));
    EXPECT_EQ(lexer.pos, 0u);
    EXPECT_EQ(lexer.next_token(), Token::make_integer(1));
    EXPECT_EQ(lexer.pos, 1u);
    EXPECT_EQ(lexer.next_token(), Token::make_str("two"));
    // `pos` stops right after the token's last byte, the ')' at offset 6, without skipping the
    // white space that follows.
    EXPECT_EQ(lexer.pos, 7u);
    lexer.seek(2);
    EXPECT_EQ(lexer.next_token(), Token::make_str("two"));
    // `seek` clamps a position past the end to the input size.
    lexer.seek(1000);
    EXPECT_EQ(lexer.pos, input.size());
    EXPECT_FALSE(lexer.next_token().has_value());
    // A position set by hand past the end reads as the end too.
    lexer.pos = 5000;
    EXPECT_FALSE(lexer.next_token().has_value());
    EXPECT_FALSE(lexer.peek_token().has_value());
    // At or past the end, `read_keyword` yields an empty string.
    EXPECT_EQ(lexer.read_keyword(), "");
}

TEST(Lexer, KeywordAndWhitespaceHelpers) {
    const std::string input = " \r\n%x\n obj 12";
    Lexer lexer{cos::as_bytes(input)};
    lexer.skip_whitespace();
    // `skip_whitespace` does not pass comments; `skip_space_and_comments` does.
    EXPECT_EQ(lexer.pos, 3u);  // stops at the comment
    lexer.skip_space_and_comments();
    EXPECT_EQ(lexer.read_keyword(), "obj");
    EXPECT_EQ(lexer.next_token(), Token::make_integer(12));
}

TEST(Lexer, LongInput) {
    // A multi-megabyte content stream tokenises in one pass.
    std::string content;
    // Each line holds ten tokens: BT, /F1, 12, Tf, the string, Tj, 1.5, 0, Td and ET. The escaped
    // ')' keeps the string whole.
    for (int i = 0; i < 200000; ++i) content += "BT /F1 12 Tf (Hello\\) world) Tj 1.5 0 Td ET\n";
    Lexer lexer{cos::as_bytes(content)};
    std::size_t count = 0;
    while (lexer.next_token()) ++count;
    EXPECT_EQ(count, 200000u * 10);
    // One unterminated string swallowing megabytes is one token.
    const std::string open = "(" + std::string(4 << 20, 'x');
    // `show` adds a closing ')' to the N+1 input bytes, so the rendered text is one byte longer
    // than `open`.
    EXPECT_EQ(tokens(open).size(), open.size() + 1);
}
