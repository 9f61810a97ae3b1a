#include "parser/object.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/utf8.hpp"

namespace folivant::parser::object {

namespace {

using cos::object::Array;
using cos::object::Dict;
using cos::object::DictEntry;
using cos::object::Name;
using cos::object::Object;
using cos::object::PdfString;
using cos::object::Reference;
using lexer::Lexer;
using lexer::Token;
using Kind = lexer::Token::Kind;

error::PdfError syntax(std::string message) { return error::PdfError::syntax(std::move(message)); }

// Dictionaries up to this size are searched linearly for repeated keys; larger
// ones get an index so that a hostile dictionary cannot make parsing quadratic.
constexpr std::size_t linear_keys = 16;

// A container being filled. The parser keeps these on a heap-allocated stack
// instead of recursing.
struct Frame {
    bool is_dict = false;
    Array array;
    Dict dict;
    Name key;  // the key whose value is being parsed
    std::unordered_map<std::string, std::size_t> index;

    // A key met twice keeps its first position and takes the last value.
    void put(Name k, Object value) {
        if (index.empty() && dict.entries.size() < linear_keys) {
            dict.set(std::move(k), std::move(value));
            return;
        }
        if (index.empty()) {
            for (std::size_t i = 0; i < dict.entries.size(); ++i) {
                index.try_emplace(dict.entries[i].key.text, i);
            }
        }
        const auto [it, added] = index.try_emplace(k.text, dict.entries.size());
        if (added) {
            dict.entries.push_back(DictEntry{std::move(k), std::move(value)});
        } else {
            dict.entries[it->second].value = std::move(value);
        }
    }

    void add(Object value) {
        if (is_dict) {
            put(std::move(key), std::move(value));
        } else {
            array.push_back(std::move(value));
        }
    }
};

// `n` alone, or the reference `n g R` when the next two tokens complete one.
Object integer_or_reference(std::int64_t n, Lexer& lexer) {
    const std::size_t after = lexer.pos;
    if (n >= 0) {
        const auto gen = lexer.next_token();
        if (gen && gen->kind == Kind::Integer && gen->integer >= 0 && gen->integer <= 65535) {
            const auto r = lexer.next_token();
            if (r && r->is_keyword("R")) {
                return Reference{static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(gen->integer)};
            }
        }
    }
    lexer.pos = after;
    return Object(n);
}

// A closed dictionary, or the stream it heads when the keyword `stream` follows.
Object finish_dict(Dict dict, Lexer& lexer) {
    const std::size_t after = lexer.pos;
    const auto next = lexer.next_token();
    if (!next || !next->is_keyword("stream")) {
        lexer.pos = after;
        return Object(std::move(dict));
    }
    const DataRange range = locate_stream_data(lexer.data, lexer.pos, dict);
    const auto bytes = lexer.data.subspan(range.begin, range.end - range.begin);
    lexer.seek(range.end);
    // Step over `endstream`; whatever stands there instead, the stream stands.
    for (int i = 0; i < 4; ++i) {
        const auto token = lexer.next_token();
        if (!token || token->is_keyword("endstream")) break;
    }
    return Object(cos::object::Stream{std::move(dict), cos::Bytes(bytes.begin(), bytes.end())});
}

// Prints a code point as \u{hex}.
void append_code_escape(std::string& out, char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    out += "\\u{" + hex + "}";
}

// Control characters and invisible formatting characters, which a message
// shows escaped.
bool is_unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

}  // namespace

std::string quote_keyword(std::string_view bytes) {
    const std::string text = cos::utf8::lossy(bytes);
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = cos::utf8::decode_one(text, pos).value_or(0xFFFD);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (is_unprintable(c)) {
            append_code_escape(out, c);
        } else {
            out.append(text, start, pos - start);
        }
    }
    out += '"';
    return out;
}

DataRange locate_stream_data(cos::ByteView data, std::size_t after_keyword, const Dict& dict) {
    const std::size_t n = data.size();
    std::size_t start = std::min(after_keyword, n);
    if (start < n && data[start] == '\r') {
        ++start;
        if (start < n && data[start] == '\n') ++start;
    } else if (start < n && data[start] == '\n') {
        ++start;
    }

    static constexpr std::string_view keyword = "endstream";
    const auto endstream_at = [&](std::size_t p) {
        return n - p >= keyword.size() && std::memcmp(data.data() + p, keyword.data(), keyword.size()) == 0;
    };

    const auto length = dict.get("Length") ? dict.get("Length")->as_int() : std::nullopt;
    if (length && *length >= 0 && static_cast<std::uint64_t>(*length) <= n - start) {
        const std::size_t candidate = start + static_cast<std::size_t>(*length);
        std::size_t p = candidate;
        while (p < n && (data[p] == 0x09 || data[p] == 0x0A || data[p] == 0x0D || data[p] == 0x20)) ++p;
        if (endstream_at(p)) return {start, candidate};
    }

    const std::string_view text = cos::as_text(data);
    const std::size_t found = text.find(keyword, start);
    if (found == std::string_view::npos) return {start, n};
    std::size_t end = found;
    if (end >= start + 2 && data[end - 2] == '\r' && data[end - 1] == '\n') {
        end -= 2;
    } else if (end >= start + 1 && (data[end - 1] == '\n' || data[end - 1] == '\r')) {
        end -= 1;
    }
    return {start, end};
}

error::Result<Object> parse_value(Lexer& lexer) {
    auto first = lexer.next_token();
    if (!first) return std::unexpected(syntax("unexpected end of input"));
    return parse_from(std::move(*first), lexer, 0);
}

error::Result<Object> parse_from(Token first, Lexer& lexer, std::size_t depth) {
    std::vector<Frame> stack;
    Token token = std::move(first);
    for (;;) {
        // `token` starts a value: a scalar completes at once, a container opens.
        std::optional<Object> value;
        switch (token.kind) {
            case Kind::Integer: value = integer_or_reference(token.integer, lexer); break;
            case Kind::Real: value = Object(token.real); break;
            case Kind::Name: value = Object(Name(std::move(token.bytes))); break;
            case Kind::Str: value = Object(PdfString(std::move(token.bytes), false)); break;
            case Kind::Keyword:
                if (token.bytes == "true") {
                    value = Object(true);
                } else if (token.bytes == "false") {
                    value = Object(false);
                } else if (token.bytes == "null") {
                    value = Object();
                } else {
                    return std::unexpected(syntax("unexpected keyword " + quote_keyword(token.bytes)));
                }
                break;
            case Kind::ArrayClose:
            case Kind::DictClose:
                return std::unexpected(syntax("unexpected token " + token.debug_text()));
            case Kind::ArrayOpen:
            case Kind::DictOpen:
                if (depth + stack.size() >= max_nesting) {
                    return std::unexpected(syntax("object nesting too deep"));
                }
                stack.emplace_back();
                stack.back().is_dict = token.kind == Kind::DictOpen;
                break;
        }

        // Hand finished values to their containers, closing containers as
        // their closing tokens come, until a token starts a new value.
        for (;;) {
            if (value) {
                if (stack.empty()) return std::move(*value);
                stack.back().add(std::move(*value));
                value.reset();
            }
            Frame& top = stack.back();
            auto next = lexer.next_token();
            if (!top.is_dict) {
                if (!next) return std::unexpected(syntax("unterminated array"));
                if (next->kind == Kind::ArrayClose) {
                    value = Object(std::move(top.array));
                    stack.pop_back();
                    continue;
                }
                token = std::move(*next);
                break;
            }
            if (!next) return std::unexpected(syntax("unterminated dictionary"));
            if (next->kind == Kind::DictClose) {
                Dict dict = std::move(top.dict);
                stack.pop_back();
                value = finish_dict(std::move(dict), lexer);
                continue;
            }
            if (next->kind != Kind::Name) {
                return std::unexpected(syntax("expected name key in dictionary, got " + next->debug_text()));
            }
            top.key = Name(std::move(next->bytes));
            auto start = lexer.next_token();
            if (!start) return std::unexpected(syntax("unexpected end of input"));
            token = std::move(*start);
            break;
        }
    }
}

}  // namespace folivant::parser::object
