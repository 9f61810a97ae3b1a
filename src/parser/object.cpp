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

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Whether the bytes after an integer read `g R` with a plain generation,
// deciding from the bytes alone: true or false when sure (then `gen` and the
// lexer's position are set on true), none when the tokens must decide.
std::optional<bool> plain_reference_tail(Lexer& lexer, std::uint16_t& gen) {
    Lexer probe{lexer.data, lexer.pos};
    probe.skip_space_and_comments();
    const cos::ByteView d = probe.data;
    std::size_t p = probe.pos;
    if (p >= d.size()) return false;
    if (!is_digit(d[p])) {
        // A sign or a point may still start an integer token.
        if (d[p] == '+' || d[p] == '-' || d[p] == '.') return std::nullopt;
        return false;
    }
    std::uint32_t value = 0;
    for (; p < d.size() && is_digit(d[p]); ++p) {
        value = value * 10 + (d[p] - '0');
        if (value > 65535) return std::nullopt;
    }
    if (p < d.size() && !lexer::is_delimiter(d[p])) return std::nullopt;
    probe.seek(p);
    probe.skip_space_and_comments();
    p = probe.pos;
    if (p >= d.size() || d[p] != 'R' || (p + 1 < d.size() && lexer::is_regular(d[p + 1]))) return false;
    gen = static_cast<std::uint16_t>(value);
    lexer.pos = p + 1;
    return true;
}

// `n` alone, or the reference `n g R` when the next two tokens complete one.
// Ghostscript also takes `n g R` with a negative number (cut to 32 bits)
// or a generation out of range for a reference; that one goes to `aside`.
Object integer_or_reference(std::int64_t n, Lexer& lexer, std::vector<Object>& aside) {
    const std::size_t after = lexer.pos;
    if (n >= 0 && n <= UINT32_MAX) {
        std::uint16_t gen = 0;
        if (const auto plain = plain_reference_tail(lexer, gen)) {
            if (*plain) return Reference{static_cast<std::uint32_t>(n), gen};
            return Object(n);
        }
    }
    const auto gen = lexer.next_token();
    if (gen && gen->kind == Kind::Integer) {
        const auto r = lexer.next_token();
        if (r && r->is_keyword("R")) {
            const auto num = static_cast<std::uint32_t>(n);
            if (n >= 0 && gen->integer >= 0 && gen->integer <= 65535) {
                return Reference{num, static_cast<std::uint16_t>(gen->integer)};
            }
            aside.emplace_back(Reference{num, 0});
        }
    }
    lexer.pos = after;
    return Object(n);
}

// Keywords that end an object or a file section: where a dictionary key is
// due, they mean the dictionary was never closed.
bool ends_object(const Token& token) {
    if (token.kind != Kind::Keyword) return false;
    for (const std::string_view word : {"endobj", "obj", "stream", "endstream", "xref", "trailer", "startxref"}) {
        if (token.bytes == word) return true;
    }
    return false;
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

DataRange locate_stream_data(cos::ByteView data, std::size_t after_keyword, const Dict& dict,
                             const LengthLookup* lengths) {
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

    std::optional<std::int64_t> length;
    if (const Object* entry = dict.get("Length")) {
        length = entry->as_int();
        if (const auto ref = entry->as_reference(); ref && lengths != nullptr && *lengths) length = (*lengths)(*ref);
    }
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

// A closed dictionary, or the stream it heads when the keyword `stream` follows.
Object Parser::finish_dict(Dict dict, Lexer& lexer) const {
    const std::size_t after = lexer.pos;
    const auto next = lexer.next_token();
    if (!next || !next->is_keyword("stream")) {
        lexer.pos = after;
        return Object(std::move(dict));
    }
    const DataRange range = locate_stream_data(lexer.data, lexer.pos, dict, &lengths_);
    const auto bytes = lexer.data.subspan(range.begin, range.end - range.begin);
    lexer.seek(range.end);
    // Step over `endstream`; whatever stands there instead, the stream stands.
    for (int i = 0; i < 4; ++i) {
        const auto token = lexer.next_token();
        if (!token || token->is_keyword("endstream")) break;
    }
    return Object(cos::object::Stream{std::move(dict), cos::Bytes(bytes.begin(), bytes.end())});
}

error::Result<Object> parse_value(Lexer& lexer) { return Parser().parse_value(lexer); }

error::Result<Object> parse_from(Token first, Lexer& lexer, std::size_t depth) {
    return Parser().parse_from(std::move(first), lexer, depth);
}

error::Result<Object> Parser::parse_value(Lexer& lexer) {
    auto first = lexer.next_token();
    if (!first) return std::unexpected(syntax("unexpected end of input"));
    return parse_from(std::move(*first), lexer, 0);
}

// A key met twice keeps its first position and takes the last value; the
// one it replaces is kept aside.
void Parser::put(Frame& frame, Name key, Object value) {
    const auto replace = [&](Object& held) {
        shadowed_.push_back(std::move(held));
        held = std::move(value);
    };
    const std::size_t count = entries_.size() - frame.start;
    if (frame.index.empty() && count < linear_keys) {
        for (std::size_t i = frame.start; i < entries_.size(); ++i) {
            if (entries_[i].key.text == key.text) {
                replace(entries_[i].value);
                return;
            }
        }
        entries_.push_back(DictEntry{std::move(key), std::move(value)});
        return;
    }
    if (frame.index.empty()) {
        for (std::size_t i = frame.start; i < entries_.size(); ++i) frame.index.try_emplace(entries_[i].key.text, i);
    }
    const auto [it, added] = frame.index.try_emplace(key.text, entries_.size());
    if (added) {
        entries_.push_back(DictEntry{std::move(key), std::move(value)});
    } else {
        replace(entries_[it->second].value);
    }
}

void Parser::add(Object value) {
    Frame& top = frames_.back();
    if (top.is_dict && top.stray) {
        top.stray = false;
    } else if (top.is_dict) {
        put(top, std::move(top.key), std::move(value));
    } else {
        values_.push_back(std::move(value));
    }
}

error::Result<Object> Parser::parse_from(Token first, Lexer& lexer, std::size_t depth) {
    // What this call leaves behind is taken back on every way out, so that
    // the buffers serve the next object clean.
    const std::size_t base = frames_.size();
    const std::size_t values_base = values_.size();
    const std::size_t entries_base = entries_.size();
    const auto fail = [&](std::string message) {
        frames_.resize(base);
        values_.resize(values_base);
        entries_.resize(entries_base);
        return std::unexpected(syntax(std::move(message)));
    };

    Token token = std::move(first);
    for (;;) {
        // `token` starts a value: a scalar completes at once, a container opens.
        std::optional<Object> value;
        switch (token.kind) {
            case Kind::Integer: value = integer_or_reference(token.integer, lexer, shadowed_); break;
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
                    return fail("unexpected keyword " + quote_keyword(token.bytes));
                }
                break;
            case Kind::ArrayClose:
            case Kind::DictClose:
                return fail("unexpected token " + token.debug_text());
            case Kind::ArrayOpen:
            case Kind::DictOpen:
                if (depth + (frames_.size() - base) >= max_nesting) return fail("object nesting too deep");
                frames_.emplace_back();
                frames_.back().is_dict = token.kind == Kind::DictOpen;
                frames_.back().start = token.kind == Kind::DictOpen ? entries_.size() : values_.size();
                break;
        }

        // Hand finished values to their containers, closing containers as
        // their closing tokens come, until a token starts a new value.
        for (;;) {
            if (value) {
                if (frames_.size() == base) return std::move(*value);
                add(std::move(*value));
                value.reset();
            }
            Frame& top = frames_.back();
            auto next = lexer.next_token();
            if (!top.is_dict) {
                if (!next) return fail("unterminated array");
                if (next->kind == Kind::ArrayClose) {
                    const auto from = values_.begin() + static_cast<std::ptrdiff_t>(top.start);
                    Array array(std::make_move_iterator(from), std::make_move_iterator(values_.end()));
                    values_.erase(from, values_.end());
                    frames_.pop_back();
                    value = Object(std::move(array));
                    continue;
                }
                token = std::move(*next);
                break;
            }
            if (!next) return fail("unterminated dictionary");
            if (next->kind == Kind::DictClose) {
                const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(top.start);
                Dict dict;
                dict.entries.assign(std::make_move_iterator(from), std::make_move_iterator(entries_.end()));
                entries_.erase(from, entries_.end());
                frames_.pop_back();
                value = finish_dict(std::move(dict), lexer);
                continue;
            }
            if (next->kind != Kind::Name) {
                if (ends_object(*next)) return fail("expected name key in dictionary, got " + next->debug_text());
                if (next->kind == Kind::ArrayOpen || next->kind == Kind::DictOpen) {
                    // A stray container is read whole, so that what it holds
                    // cannot close the dictionary early, and then dropped.
                    top.stray = true;
                    token = std::move(*next);
                    break;
                }
                continue;  // a stray number, string or keyword
            }
            top.key = Name(std::move(next->bytes));
            auto start = lexer.next_token();
            if (!start) return fail("unexpected end of input");
            token = std::move(*start);
            break;
        }
    }
}

}  // namespace folivant::parser::object
