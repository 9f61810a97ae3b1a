/*
 * Cuts PDF bytes into tokens, using a 256-entry byte-class table built at compile time to tell
 * white space, delimiters and regular bytes apart. next_token skips white space and comments, then
 * looks at the first byte and hands off to the string, name or number reader, or reads a keyword.
 * Each reader moves `pos` past what it consumed and never fails: at the end of input it returns
 * what it has gathered so far. peek_token is next_token followed by restoring `pos`. parse_real
 * and the debug-text helpers turn token text into doubles and into message text.
 */
#include "parser/lexer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace folivant::parser::lexer {

namespace {

// Regular is zero, so the value-initialised table leaves every byte that is not listed below as
// regular.
enum ByteClass : std::uint8_t { Regular = 0, White = 1, Delim = 2 };

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> table{};
    // Only these six bytes are white space; every other byte stays Regular unless the next loop
    // marks it as a delimiter.
    for (const std::uint8_t b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) table[b] = White;
    for (const char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
        table[static_cast<std::uint8_t>(c)] = Delim;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> classes = make_classes();

// The value of a hexadecimal digit, or -1.
constexpr int hex_value(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

constexpr bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Shortest text that reads back as the same double: exponent form for very
// large and very small magnitudes, plain form with a point otherwise.
std::string real_debug_text(double v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::array<char, 64> buf;
    const double magnitude = std::fabs(v);
    // For example, 1e16 gets the exponent form, 12345.5 gets the fixed form, and 0.00005 gets the
    // exponent form because it is below 1e-4; zero always takes the fixed form.
    const bool exponent = magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4);
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, format);
    (void)ec;
    std::string text(buf.data(), end);
    // The fixed form of a whole number, such as 2, has no point, so ".0" is added to give "2.0"; a
    // NaN has no point either and is left alone.
    if (!exponent) {
        if (text.find('.') == std::string::npos && text.find("nan") == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    // to_chars writes e+16 and e-05; messages want e16 and e-5.
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e + 1);
    std::size_t i = e + 1;
    if (text[i] == '+') {
        ++i;
    } else if (text[i] == '-') {
        mantissa += '-';
        ++i;
    }
    while (i + 1 < text.size() && text[i] == '0') ++i;
    return mantissa + text.substr(i);
}

void append_byte_list(std::string& out, const std::string& bytes) {
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ", ";
        // Each byte goes through uint8_t, so bytes above 127 print as 128 to 255 rather than as
        // negative numbers.
        out += std::to_string(static_cast<std::uint8_t>(bytes[i]));
    }
    out += ']';
}

}  // namespace

bool is_whitespace(std::uint8_t b) { return classes[b] == White; }
// Anything not Regular counts as a delimiter, so white space is a delimiter too.
bool is_delimiter(std::uint8_t b) { return classes[b] != Regular; }
bool is_regular(std::uint8_t b) { return classes[b] == Regular; }

std::string Token::debug_text() const {
    switch (kind) {
        case Kind::Integer: return "Integer(" + std::to_string(integer) + ")";
        case Kind::Real: return "Real(" + real_debug_text(real) + ")";
        case Kind::ArrayOpen: return "ArrayOpen";
        case Kind::ArrayClose: return "ArrayClose";
        case Kind::DictOpen: return "DictOpen";
        case Kind::DictClose: return "DictClose";
        case Kind::Name:
        case Kind::Str:
        case Kind::Keyword: break;
    }
    // Name, Str and Keyword fall through to here; their bytes appear as a list of decimal values,
    // so a message never carries raw bytes. For example, the name A prints as Name([65]).
    std::string out = kind == Kind::Name ? "Name(" : kind == Kind::Str ? "Str(" : "Keyword(";
    append_byte_list(out, bytes);
    out += ')';
    return out;
}

// The clamp keeps `pos` at or below data.size(), which the readers rely on before they take
// subspans from `pos`.
void Lexer::seek(std::size_t offset) { pos = offset < data.size() ? offset : data.size(); }

void Lexer::skip_whitespace() {
    while (pos < data.size() && is_whitespace(data[pos])) ++pos;
}

void Lexer::skip_space_and_comments() {
    while (pos < data.size()) {
        const std::uint8_t b = data[pos];
        if (is_whitespace(b)) {
            ++pos;
        } else if (b == '%') {
            // The comment ends with its first CR or LF, which it takes along.
            while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r') ++pos;
            // A comment that runs to the end of input leaves `pos` at the end, and the outer loop
            // then stops.
            if (pos < data.size()) ++pos;
        } else {
            return;
        }
    }
}

std::string Lexer::read_keyword() {
    if (pos >= data.size()) return {};
    const std::size_t start = pos;
    while (pos < data.size() && is_regular(data[pos])) ++pos;
    return std::string(cos::as_text(data.subspan(start, pos - start)));
}

std::optional<Token> Lexer::peek_token() {
    // The whole token is read and then thrown away, so a peeked string is decoded twice.
    const std::size_t saved = pos;
    auto token = next_token();
    pos = saved;
    return token;
}

std::optional<Token> Lexer::next_token() {
    for (;;) {
        skip_space_and_comments();
        if (pos >= data.size()) return std::nullopt;
        const std::uint8_t b = data[pos];
        // A '<' as the last byte therefore opens a hex string, which comes back empty.
        const bool has_next = pos + 1 < data.size();
        switch (b) {
            case '(':
                ++pos;
                return read_literal_string();
            case '<':
                if (has_next && data[pos + 1] == '<') {
                    pos += 2;
                    return Token::make(Token::Kind::DictOpen);
                }
                ++pos;
                return read_hex_string();
            case '>':
                if (has_next && data[pos + 1] == '>') {
                    pos += 2;
                    return Token::make(Token::Kind::DictClose);
                }
                ++pos;  // a lone '>' is dropped
                continue;
            case ')':
            case '{':
            case '}':
                ++pos;  // never a token of their own
                continue;
            case '[':
                ++pos;
                return Token::make(Token::Kind::ArrayOpen);
            case ']':
                ++pos;
                return Token::make(Token::Kind::ArrayClose);
            case '/':
                ++pos;
                return read_name();
            default:
                break;
        }
        // A lone sign or point still reaches read_number, which turns "-" or "." into Real 0.0 by
        // way of parse_real.
        if (is_digit(b) || b == '.' || b == '+' || b == '-') return read_number();
        // Every delimiter and white-space byte has been handled above, so `b` is regular and
        // read_keyword consumes at least one byte; this keeps the loop moving forward.
        return Token::make_keyword(read_keyword());
    }
}

Token Lexer::read_literal_string() {
    std::string out;
    // Unescaped parentheses must balance: for (a(b)c), depth goes 1, 2, 1, 0 and the content is
    // a(b)c. Unbalanced input simply runs to the end of input without an error.
    int depth = 1;
    const std::size_t n = data.size();
    while (pos < n) {
        // Copy the plain run in one piece: content streams hold long strings.
        const std::size_t run = pos;
        while (pos < n && data[pos] != '(' && data[pos] != ')' && data[pos] != '\\') ++pos;
        out.append(cos::as_text(data.subspan(run, pos - run)));
        if (pos >= n) break;
        const std::uint8_t b = data[pos++];
        if (b == '(') {
            ++depth;
            out += '(';
            continue;
        }
        if (b == ')') {
            if (--depth == 0) break;
            out += ')';
            continue;
        }
        // A backslash: it escapes the next byte; as the last byte it ends the string.
        if (pos >= n) break;
        const std::uint8_t c = data[pos++];
        switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case '\n': break;  // a line continuation
            case '\r':
                // A CR LF pair after a backslash counts as one line break, and both bytes are
                // dropped.
                if (pos < n && data[pos] == '\n') ++pos;
                break;
            default:
                if (c >= '0' && c <= '7') {
                    unsigned value = c - '0';
                    // At most three octal digits are read: \0053 gives byte 5 followed by a
                    // literal '3'. \777 is 511, and the mask below cuts it to 255.
                    for (int i = 0; i < 2 && pos < n && data[pos] >= '0' && data[pos] <= '7'; ++i) {
                        value = value * 8 + (data[pos++] - '0');
                    }
                    out += static_cast<char>(value & 0xFF);
                } else {
                    out += static_cast<char>(c);  // ( ) \ and any unknown escape
                }
        }
    }
    return Token::make_str(std::move(out));
}

Token Lexer::read_hex_string() {
    std::string out;
    int high = -1;  // a pending first nibble
    while (pos < data.size()) {
        const std::uint8_t b = data[pos++];
        if (b == '>') break;
        const int v = hex_value(b);
        // Any byte that is not a hex digit, white space included, is skipped without ending the
        // string.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    // An odd digit count pads the last nibble with zero, so <ABC> yields the two bytes 0xAB and
    // 0xC0.
    if (high >= 0) out += static_cast<char>(high << 4);
    return Token::make_str(std::move(out));
}

Token Lexer::read_name() {
    std::string out;
    const std::size_t n = data.size();
    while (pos < n && is_regular(data[pos])) {
        const std::uint8_t b = data[pos];
        // Both digits must exist and be hex: /A#20B reads as "A B", while a '#' followed by
        // anything else is kept as it is.
        if (b == '#' && pos + 2 < n) {
            const int hi = hex_value(data[pos + 1]);
            const int lo = hex_value(data[pos + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi << 4 | lo);
                pos += 3;
                continue;
            }
        }
        out += static_cast<char>(b);
        ++pos;
    }
    return Token::make_name(std::move(out));
}

Token Lexer::read_number() {
    const std::size_t start = pos;
    // read_number is entered only at a digit, point or sign, so data[pos] is in range here; a sign
    // counts only in first place.
    if (data[pos] == '+' || data[pos] == '-') ++pos;
    bool dot = false;
    while (pos < data.size() && (is_digit(data[pos]) || data[pos] == '.')) {
        dot = dot || data[pos] == '.';
        ++pos;
    }
    const std::string_view text = cos::as_text(data.subspan(start, pos - start));
    // An integer needs no point and a full from_chars parse. A value beyond int64, such as twenty
    // nines, fails with out of range and becomes a Real instead.
    if (!dot && text != "+" && text != "-") {
        const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) return Token::make_integer(value);
    }
    return Token::make_real(parse_real(text));
}

double parse_real(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    bool dot = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A sign after the first place is dropped: "--5" becomes "-5", and "1.2.3" becomes "1.23"
        // because every point after the first is dropped.
        if ((c == '+' || c == '-') && i == 0) {
            if (c == '-') clean += c;  // from_chars takes no plus sign
        } else if (is_digit(static_cast<std::uint8_t>(c))) {
            clean += c;
        } else if (c == '.' && !dot) {
            dot = true;
            clean += c;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value,
                                           std::chars_format::fixed);
    if (ec == std::errc()) return value;
    // Nothing readable, such as "", "-" or ".", gives 0.0.
    if (ec != std::errc::result_out_of_range) return 0.0;
    // Out of range: too many integer digits overflow, anything else underflows.
    const bool negative = !clean.empty() && clean.front() == '-';
    const std::size_t digits_start = negative ? 1 : 0;
    const std::size_t point = std::min(clean.find('.'), clean.size());
    bool big = false;
    // Any nonzero digit before the point means overflow, giving signed infinity; a whole part of
    // only zeros gives signed 0.0.
    for (std::size_t i = digits_start; i < point; ++i) big = big || clean[i] != '0';
    const double magnitude = big ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace folivant::parser::lexer
