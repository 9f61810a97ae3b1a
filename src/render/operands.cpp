// Operands of content-stream operators: tokens counted against the budget,
// names, and the arrays and dictionaries written inline.

#include "cos/utf8.hpp"
#include "render/content.hpp"

namespace folivant::render::content {

namespace {

using parser::lexer::Token;
using Kind = parser::lexer::Token::Kind;
using cos::object::Object;

// Reads past a container too deeply nested to keep, up to its close.
void skip_container(TokenSource& source) {
    std::size_t open = 1;
    while (open > 0) {
        const auto token = source.next();
        if (!token) return;
        if (token->kind == Kind::ArrayOpen || token->kind == Kind::DictOpen) ++open;
        if (token->kind == Kind::ArrayClose || token->kind == Kind::DictClose) --open;
    }
}

// A scalar operand, or none for brackets and other keywords.
std::optional<Object> scalar(const Token& token) {
    switch (token.kind) {
        case Kind::Integer: return Object(token.integer);
        case Kind::Real: return Object(token.real);
        case Kind::Str: return Object(cos::object::PdfString(token.bytes));
        case Kind::Name: return Object(name_from(token.bytes));
        case Kind::Keyword:
            if (token.bytes == "null") return Object();
            if (token.bytes == "true") return Object(true);
            if (token.bytes == "false") return Object(false);
            return std::nullopt;
        default: return std::nullopt;
    }
}

// A nested array or dictionary, or none when it is nested too deeply.
std::optional<Object> container(const Token& token, TokenSource& source, std::size_t depth) {
    if (depth + 1 > max_operand_nesting) {
        skip_container(source);
        return std::nullopt;
    }
    if (token.kind == Kind::ArrayOpen) return Object(read_array(source, depth + 1));
    return Object(read_dict(source, depth + 1));
}

}  // namespace

std::optional<Token> TokenSource::next() {
    auto token = lexer_.next_token();
    if (!token || !work_.take_operations(1)) return std::nullopt;
    return token;
}

cos::object::Name name_from(std::string_view bytes) { return cos::object::Name(cos::utf8::lossy(bytes)); }

cos::object::Array read_array(TokenSource& source, std::size_t depth) {
    cos::object::Array out;
    while (auto token = source.next()) {
        if (token->kind == Kind::ArrayClose) break;
        if (token->kind == Kind::ArrayOpen || token->kind == Kind::DictOpen) {
            auto value = container(*token, source, depth);
            if (value && source.keep()) out.push_back(std::move(*value));
        } else if (auto value = scalar(*token); value && source.keep()) {
            out.push_back(std::move(*value));
        }
    }
    return out;
}

cos::object::Dict read_dict(TokenSource& source, std::size_t depth) {
    cos::object::Dict out;
    while (auto token = source.next()) {
        if (token->kind == Kind::DictClose) break;
        if (token->kind != Kind::Name) continue;
        cos::object::Name key = name_from(token->bytes);
        auto value_token = source.next();
        if (!value_token || value_token->kind == Kind::DictClose) break;
        if (value_token->kind == Kind::ArrayOpen || value_token->kind == Kind::DictOpen) {
            auto value = container(*value_token, source, depth);
            if (value && source.keep()) out.set(std::move(key), std::move(*value));
        } else if (source.keep()) {
            out.set(std::move(key), scalar(*value_token).value_or(Object()));
        }
    }
    return out;
}

}  // namespace folivant::render::content
