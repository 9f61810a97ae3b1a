#include "parser/object.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cos/bytes.hpp"
#include "support/tools.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using parser::lexer::Lexer;
using parser::lexer::Token;
using parser::object::parse_value;

namespace {

Object parse_ok(std::string_view input) {
    Lexer lexer{cos::as_bytes(input)};
    auto result = parse_value(lexer);
    EXPECT_TRUE(result.has_value()) << input << ": " << (result ? "" : result.error().message());
    return result ? std::move(*result) : Object();
}

std::string parse_error(std::string_view input) {
    Lexer lexer{cos::as_bytes(input)};
    auto result = parse_value(lexer);
    EXPECT_FALSE(result.has_value()) << input;
    return result ? std::string() : result.error().message();
}

std::string ser(const Object& o) { return fvtest::text(o.to_bytes()); }

std::string data_of(const Object& o) {
    const Stream* s = o.as_stream();
    EXPECT_NE(s, nullptr);
    return s ? fvtest::text(s->data) : std::string();
}

}  // namespace

TEST(ObjectParser, Values) {
    struct Case {
        std::string input;
        std::string written;  // the parsed object, serialised
    };
    const Case cases[] = {
        {"1 0 R", "1 0 R"},
        {"[1 2 R]", "[1 2 R]"},
        {"[1 2 3]", "[1 2 3]"},
        {"[1 2 3 R]", "[1 2 3 R]"},
        {"4294967297 7 R", "1 7 R"},
        {"12 65535 R", "12 65535 R"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"3.5", "3.5"},
        {"/A#20B", "/A#20B"},
        {"<414243>", "(ABC)"},
        {"(a\\(b)", "(a\\(b)"},
        {"<< /A 1 /B 2 /A 3 >>", "<< /A 3 /B 2 >>"},
        {"<< /A [1 << /B null >>] /C << >> >>", "<< /A [1 << /B null >>] /C << >> >>"},
        {"<</K/V>>", "<< /K /V >>"},
        {"[]", "[]"},
        {"[ (x) /y 5 0 R 6 ]", "[(x) /y 5 0 R 6]"},
        {"%c\n[1 %c\n2]", "[1 2]"},
        {"[1 (x)) 2]", "[1 (x) 2]"},  // a stray ')' never reaches the parser
    };
    for (const auto& c : cases) EXPECT_EQ(ser(parse_ok(c.input)), c.written) << c.input;
}

TEST(ObjectParser, IntegerWithoutReferenceLeavesLookahead) {
    const std::string input = "1 0";
    Lexer lexer{cos::as_bytes(input)};
    EXPECT_EQ(*parse_value(lexer), Object(1));
    EXPECT_EQ(lexer.pos, 1u);
    EXPECT_EQ(lexer.next_token(), Token::make_integer(0));

    const std::string negative = "-1 0 R";
    Lexer lexer2{cos::as_bytes(negative)};
    EXPECT_EQ(*parse_value(lexer2), Object(-1));
    EXPECT_EQ(*parse_value(lexer2), Object(0));
    EXPECT_EQ(parse_value(lexer2).error().message(), "syntax error: unexpected keyword \"R\"");

    const std::string big_gen = "5 70000 R";
    Lexer lexer3{cos::as_bytes(big_gen)};
    EXPECT_EQ(*parse_value(lexer3), Object(5));
    EXPECT_EQ(*parse_value(lexer3), Object(70000));
}

TEST(ObjectParser, NamesKeepRawBytes) {
    // A name that is not UTF-8 keeps its bytes, as key and as value.
    const Object o = parse_ok("<< /K\xE9y /Caf#E9 >>");
    const Dict* d = o.as_dict();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entries.size(), 1u);
    EXPECT_EQ(d->entries[0].key.text, "K\xE9y");
    EXPECT_EQ(d->entries[0].value, Object(Name("Caf\xE9")));
}

TEST(ObjectParser, StringsComeBackLiteral) {
    const Object o = parse_ok("<FEFF0041>");
    ASSERT_NE(o.as_string(), nullptr);
    EXPECT_EQ(o.as_string()->bytes, std::string("\xFE\xFF\x00\x41", 4));
    EXPECT_FALSE(o.as_string()->hex);
}

TEST(ObjectParser, LargeDictionaryRepeatedKeys) {
    // Past the linear-search size, repeated keys still keep their first
    // position and take the last value.
    std::string input = "<<";
    for (int i = 0; i < 40; ++i) input += " /K" + std::to_string(i) + " " + std::to_string(i);
    input += " /K0 100 /K35 135 /K5 << /Inner 1 /Inner 2 >> >>";
    const Object o = parse_ok(input);
    const Dict* d = o.as_dict();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entries.size(), 40u);
    EXPECT_EQ(d->entries[0].key.text, "K0");
    EXPECT_EQ(d->entries[0].value, Object(100));
    EXPECT_EQ(d->entries[35].value, Object(135));
    EXPECT_EQ(ser(d->entries[5].value), "<< /Inner 2 >>");
    EXPECT_EQ(d->entries[39].value, Object(39));
}

TEST(ObjectParser, Errors) {
    struct Case {
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {"", "syntax error: unexpected end of input"},
        {"  % nothing\n", "syntax error: unexpected end of input"},
        {"<< /A >>", "syntax error: unexpected token DictClose"},
        // Where a key is due, a keyword that ends an object means the
        // dictionary was never closed.
        {"<< /A 1 endobj 2 0 obj << >>", "syntax error: expected name key in dictionary, got Keyword([101, 110, 100, 111, 98, 106])"},
        {"<< /A 1 stream\nxx", "syntax error: expected name key in dictionary, got Keyword([115, 116, 114, 101, 97, 109])"},
        {"[1", "syntax error: unterminated array"},
        {"[[1]", "syntax error: unterminated array"},
        {"<< /A 1", "syntax error: unterminated dictionary"},
        {"<< /A", "syntax error: unexpected end of input"},
        {"endobj", "syntax error: unexpected keyword \"endobj\""},
        {"[1 endobj]", "syntax error: unexpected keyword \"endobj\""},
        {"[-1 0 R]", "syntax error: unexpected keyword \"R\""},
        {"]", "syntax error: unexpected token ArrayClose"},
        {">>", "syntax error: unexpected token DictClose"},
        {"<< /A [1 >> ]", "syntax error: unexpected token DictClose"},
        {"<< /A ] >>", "syntax error: unexpected token ArrayClose"},
        {"a\"b\\", "syntax error: unexpected keyword \"a\\\"b\\\\\""},
        {"x\x01\x7F", "syntax error: unexpected keyword \"x\\u{1}\\u{7f}\""},
        {"k\xE9", "syntax error: unexpected keyword \"k\xEF\xBF\xBD\""},
        {"\xC2\x85", "syntax error: unexpected keyword \"\\u{85}\""},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.input), c.message) << c.input;
}

// Tokens where a key is due that start no key are passed over: the
// dictionary keeps its well-formed entries. A stray array or dictionary is
// read whole, so that what it holds cannot end the outer one.
TEST(ObjectParser, StrayTokensInDictionaries) {
    struct Case {
        std::string input;
        std::string written;
    };
    const Case cases[] = {
        {"<< /X 1 0 R 0 R /Pages 2 0 R >>", "<< /X 1 0 R /Pages 2 0 R >>"},
        {"<< /Type /Catalog /Pages 2 0 R 0 R >>", "<< /Type /Catalog /Pages 2 0 R >>"},
        {"<< 5 >>", "<< >>"},
        {"<< (k) 1 /A 2 >>", "<< /A 2 >>"},
        {"<< /A 1 2.5 true null foo ] /B 3 >>", "<< /A 1 /B 3 >>"},
        {"<< /A 1 [/B 2] /C 3 >>", "<< /A 1 /C 3 >>"},
        {"<< /A 1 << /B 2 >> /C 3 >>", "<< /A 1 /C 3 >>"},
        {"[<< /A 1 0 R R >> 4]", "[<< /A 1 0 R >> 4]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ser(parse_ok(c.input)), c.written) << c.input;
}

TEST(ObjectParser, NestingLimit) {
    const auto nested = [](int n, std::string_view open, std::string_view close) {
        std::string s;
        for (int i = 0; i < n; ++i) s += open;
        if (open.starts_with("<<")) s += "0";
        for (int i = 0; i < n; ++i) s += close;
        return s;
    };
    EXPECT_EQ(parse_ok(nested(200, "[", "]")).kind(), Kind::Array);
    EXPECT_EQ(parse_error(nested(201, "[", "]")), "syntax error: object nesting too deep");
    EXPECT_EQ(parse_ok(nested(200, "<</A ", ">>")).kind(), Kind::Dict);
    EXPECT_EQ(parse_error(nested(201, "<</A ", ">>")), "syntax error: object nesting too deep");
    EXPECT_EQ(parse_ok("[" + nested(199, "<</A ", ">>") + "]").kind(), Kind::Array);
    EXPECT_EQ(parse_error("[" + nested(200, "<</A ", ">>") + "]"), "syntax error: object nesting too deep");

    // The limit counts from the depth the caller gives.
    const std::string one = "[]]";
    Lexer at_limit{cos::as_bytes(one), 1};
    EXPECT_EQ(parser::object::parse_from(Token::make(Token::Kind::ArrayOpen), at_limit, 200)
                  .error()
                  .message(),
              "syntax error: object nesting too deep");
    Lexer below{cos::as_bytes(one), 1};
    EXPECT_TRUE(parser::object::parse_from(Token::make(Token::Kind::ArrayOpen), below, 199));

    // Hostile depth fails at the limit without recursing into the rest.
    EXPECT_EQ(parse_error(std::string(5'000'000, '[')), "syntax error: object nesting too deep");
    EXPECT_EQ(parse_error(nested(100'000, "<</A[", "]>>")), "syntax error: object nesting too deep");
}

TEST(ObjectParser, StreamData) {
    struct Case {
        std::string input;
        std::string data;
    };
    const Case cases[] = {
        // A right direct /Length wins, even over an endstream inside the data.
        {"<< /Length 13 >>stream\r\nxxendstreamyy\r\n\r\n \tendstream", "xxendstreamyy"},
        {"<< /Length 3 >>\nstream\nabc\n\n\nendstream\nendobj", "abc"},
        {"<< /Length 0 >>stream\nendstream", ""},
        // Too large, indirect, missing, negative or not an integer: search.
        {"<< /Length 99 >>stream\nabc\nendstream", "abc"},
        {"<< /Length 5 0 R >>stream\nabc\r\nendstream", "abc"},
        {"<< >>stream\rabc\rendstream", "abc"},
        {"<< /Length -1 >>stream\nabc\nendstream", "abc"},
        {"<< /Length 3.0 >>stream\nabc\nendstream", "abc"},
        {"<< /Length 9223372036854775807 >>stream\nabc\nendstream", "abc"},
        // A length not followed by endstream falls back to the search.
        {"<< /Length 2 >>stream\nabcd\nendstream", "abcd"},
        // Form feed and NUL are not skipped after the length.
        {"<< /Length 3 >>stream\nabc\fendstream", "abc\f"},
        {std::string("<< /Length 3 >>stream\nabc\0endstream", 35), std::string("abc\0", 4)},
        // Only one end-of-line marker goes, and never one before the data.
        {"<< >>stream\nabc\n\nendstream", "abc\n"},
        {"<< >>stream\nabc\r\rendstream", "abc\r"},
        {"<< >>stream\nendstream", ""},
        {"<< >>stream\r\nendstream", ""},
        // After the keyword: CR LF, CR or LF is skipped, nothing more.
        {"<< >>stream\n\rabc\nendstream", "\rabc"},
        {"<< >>stream abc\nendstream", " abc"},
        // No endstream at all: everything to the end; nothing at all: empty.
        {"<< >>stream\nabc", "abc"},
        {"<< /Length 2 >>stream\nabc", "abc"},
        {"<< >>stream", ""},
        {"<< >>stream\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(data_of(parse_ok(c.input)), c.data) << c.input;
}

// A /Length reference takes the length the reader looks up, so that data
// holding the word endstream are kept whole; a length that endstream does
// not follow, or none, falls back to the search.
TEST(ObjectParser, IndirectLengthLookedUp) {
    const std::string input = "<< /Length 7 0 R >>stream\r\n% endstream\nBT ET\r\nendstream";
    const auto parse_with = [&](std::optional<std::int64_t> length) {
        parser::object::Parser parser([&](const Reference& ref) -> std::optional<std::int64_t> {
            return ref.num == 7 ? length : std::nullopt;
        });
        Lexer lexer{cos::as_bytes(input)};
        auto parsed = parser.parse_value(lexer);
        EXPECT_TRUE(parsed);
        return parsed ? data_of(*parsed) : std::string();
    };
    EXPECT_EQ(parse_with(17), "% endstream\nBT ET");
    EXPECT_EQ(parse_with(5), "% ");
    EXPECT_EQ(parse_with(std::nullopt), "% ");
    EXPECT_EQ(parse_with(-1), "% ");
    EXPECT_EQ(parse_with(99), "% ");
    EXPECT_EQ(data_of(parse_ok(input)), "% ");
}

TEST(ObjectParser, StreamKeepsDictionaryAndPosition) {
    const std::string input = "<< /Length 3 /Filter /X >>\nstream\nabc\nendstream\nendobj 7";
    Lexer lexer{cos::as_bytes(input)};
    const Object o = *parse_value(lexer);
    ASSERT_NE(o.as_stream(), nullptr);
    EXPECT_EQ(ser(Object(o.as_stream()->dict)), "<< /Length 3 /Filter /X >>");
    // The lexer stands after endstream; endobj is left to the caller.
    EXPECT_EQ(lexer.next_token(), Token::make_keyword("endobj"));

    // Streams nest wherever a dictionary may stand.
    const Object arr = parse_ok("[<< >>stream\nab\nendstream 7]");
    ASSERT_NE(arr.as_array(), nullptr);
    ASSERT_EQ(arr.as_array()->size(), 2u);
    EXPECT_EQ(data_of((*arr.as_array())[0]), "ab");
    EXPECT_EQ((*arr.as_array())[1], Object(7));

    // Up to four tokens are read looking for endstream, whatever they are.
    const std::string odd = "<< /Length 1 >>stream\nxendstreamy 1 2 3 4";
    Lexer odd_lexer{cos::as_bytes(odd)};
    EXPECT_EQ(data_of(*parse_value(odd_lexer)), "x");
    EXPECT_EQ(odd_lexer.next_token(), Token::make_integer(4));
}

TEST(ObjectParser, LocatesDataInPlace) {
    // The reader locates data at an offset in the whole file without parsing.
    const std::string file = "junk 4 0 obj << /Length 4 >> stream\r\nDATA\nendstream endobj";
    const std::size_t after = file.find("stream") + 6;
    const auto range = parser::object::locate_stream_data(cos::as_bytes(file), after,
                                                          Dict().with("Length", 4));
    EXPECT_EQ(file.substr(range.begin, range.end - range.begin), "DATA");
    const auto past = parser::object::locate_stream_data(cos::as_bytes(file), 5000, Dict());
    EXPECT_EQ(past, (parser::object::DataRange{file.size(), file.size()}));
}
