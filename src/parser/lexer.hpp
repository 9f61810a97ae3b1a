#pragma once
// The one tokeniser of the system. It cuts bytes into PDF tokens for the
// object parser, the cross-reference reader and every content-stream
// interpreter. It never fails: malformed input is resolved by fixed
// tolerance rules, and the only outcome besides a token is the end of input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::parser::lexer {

// Byte classes, independent of any locale.
bool is_whitespace(std::uint8_t b);
bool is_delimiter(std::uint8_t b);  // white space and % ( ) / < > [ ] { }
bool is_regular(std::uint8_t b);

struct Token {
    enum class Kind : std::uint8_t {
        Integer, Real, Name, Str, ArrayOpen, ArrayClose, DictOpen, DictClose, Keyword
    };

    Kind kind = Kind::Keyword;
    std::int64_t integer = 0;  // Integer
    double real = 0.0;         // Real
    std::string bytes;         // Name (escapes decoded), Str (unescaped), Keyword: raw bytes

    static Token make_integer(std::int64_t v) { return {Kind::Integer, v, 0.0, {}}; }
    static Token make_real(double v) { return {Kind::Real, 0, v, {}}; }
    static Token make_name(std::string b) { return {Kind::Name, 0, 0.0, std::move(b)}; }
    static Token make_str(std::string b) { return {Kind::Str, 0, 0.0, std::move(b)}; }
    static Token make_keyword(std::string b) { return {Kind::Keyword, 0, 0.0, std::move(b)}; }
    static Token make(Kind bracket) { return {bracket, 0, 0.0, {}}; }

    bool is_keyword(std::string_view word) const { return kind == Kind::Keyword && bytes == word; }

    // The form in which messages quote a token: Integer(-12), Real(2.0),
    // Keyword([82]), DictClose.
    std::string debug_text() const;

    bool operator==(const Token&) const = default;
};

// A cursor over borrowed bytes. Users may fill both fields directly and move
// `pos` themselves (to step over inline image data, for example); a `pos` at
// or past the end of `data` reads as the end of input.
struct Lexer {
    cos::ByteView data;
    std::size_t pos = 0;

    // The next token, advancing past it; nothing at the end of input.
    std::optional<Token> next_token();

    // The next token without consuming it.
    std::optional<Token> peek_token();

    // Sets `pos`, clamped to the length of `data`.
    void seek(std::size_t offset);

    bool at_end() const { return pos >= data.size(); }

    // Skips white-space bytes only.
    void skip_whitespace();

    // Skips white space and comments, as the start of next_token does.
    void skip_space_and_comments();

    // Consumes the run of regular bytes at `pos` (possibly empty), up to the
    // first delimiter or the end of input.
    std::string read_keyword();

private:
    Token read_literal_string();
    Token read_hex_string();
    Token read_name();
    Token read_number();
};

// The tolerant conversion behind every Real token: keeps a sign only in first
// place, every digit and the first point, drops everything else, and reads
// the rest as the nearest double (0.0 when nothing readable is left).
double parse_real(std::string_view text);

}  // namespace folivant::parser::lexer
