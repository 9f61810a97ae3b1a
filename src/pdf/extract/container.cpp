#include "pdf/extract/container.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/utf8.hpp"

namespace folivant::pdf::extract {

namespace {

using cos::object::Object;
using parser::lexer::Token;
using Kind = parser::lexer::Token::Kind;

// Reads past a container too deeply nested to keep, up to its close.
void skip_container(const NextToken& next) {
    std::size_t open = 1;
    while (open > 0) {
        const auto token = next();
        if (!token) return;
        if (token->kind == Kind::ArrayOpen || token->kind == Kind::DictOpen) ++open;
        if (token->kind == Kind::ArrayClose || token->kind == Kind::DictClose) --open;
    }
}

// A scalar value, or none for brackets and other keywords.
std::optional<Object> scalar(Token& token) {
    switch (token.kind) {
        case Kind::Integer: return Object(token.integer);
        case Kind::Real: return Object(token.real);
        case Kind::Str: return Object(cos::object::PdfString(std::move(token.bytes)));
        case Kind::Name: return Object(cos::object::Name(cos::utf8::lossy(token.bytes)));
        case Kind::Keyword:
            if (token.bytes == "null") return Object();
            if (token.bytes == "true") return Object(true);
            if (token.bytes == "false") return Object(false);
            return std::nullopt;
        default: return std::nullopt;
    }
}

// A container being read: what it holds so far and, in a dictionary, the
// key whose value comes next and where each key stands (a dictionary of
// many keys must not cost a scan of them all for each).
struct Open {
    bool array = true;
    cos::object::Array items;  // array
    cos::object::Dict dict;
    std::optional<cos::object::Name> key;
    std::unordered_map<std::string, std::size_t> positions;

    Object take() { return array ? Object(std::move(items)) : Object(std::move(dict)); }
};

// Puts a value read whole into its container, when one more may be kept.
void put(Open& into, Object&& value, const KeepValue& keep) {
    if (into.array) {
        if (keep()) into.items.push_back(std::move(value));
        return;
    }
    auto key = std::move(into.key);
    into.key.reset();
    if (!key || !keep()) return;
    const auto [at, added] = into.positions.try_emplace(key->text, into.dict.entries.size());
    if (added) {
        into.dict.entries.push_back({std::move(*key), std::move(value)});
    } else {
        into.dict.entries[at->second].value = std::move(value);
    }
}

}  // namespace

Object read_container(Kind open, const NextToken& next, const KeepValue& keep, std::size_t max_nesting) {
    std::vector<Open> stack(1);
    stack.back().array = open == Kind::ArrayOpen;
    // Closes the innermost container; its value when it was the outermost.
    const auto close = [&]() -> std::optional<Object> {
        Object done = stack.back().take();
        stack.pop_back();
        if (stack.empty()) return done;
        put(stack.back(), std::move(done), keep);
        return std::nullopt;
    };
    while (auto token = next()) {
        Open& top = stack.back();
        if (token->kind == (top.array ? Kind::ArrayClose : Kind::DictClose)) {
            if (auto done = close()) return std::move(*done);
            continue;
        }
        if (!top.array && !top.key) {
            if (token->kind == Kind::Name) top.key = cos::object::Name(cos::utf8::lossy(token->bytes));
            continue;
        }
        if (token->kind == Kind::ArrayOpen || token->kind == Kind::DictOpen) {
            if (stack.size() + 1 > max_nesting) {
                skip_container(next);
                top.key.reset();
                continue;
            }
            stack.emplace_back().array = token->kind == Kind::ArrayOpen;
            continue;
        }
        auto value = scalar(*token);
        if (value || !top.array) put(top, value ? std::move(*value) : Object(), keep);
    }
    // The content ended inside: each container holds what was read of it.
    while (true) {
        if (auto done = close()) return std::move(*done);
    }
}

}  // namespace folivant::pdf::extract
