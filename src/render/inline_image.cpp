/*
 * Reads an inline image after its BI. The name-value pairs up to the ID keyword become the
 * dictionary. The data is then found by scanning the raw content bytes rather than tokens for a
 * delimited EI. Finally the lexer is moved past that EI, so the next token read is whatever
 * follows the image.
 */
#include "render/inline_image.hpp"

#include <algorithm>

namespace folivant::render::content {

namespace {

using parser::lexer::Token;
using Kind = parser::lexer::Token::Kind;
using cos::object::Object;

// A bracketed list flattened to its numbers and names; none when the
// content ends inside it.
std::optional<Object> read_list(TokenSource& source) {
    // Brackets are counted so that the list ends only at the bracket matching the one already
    // read; nested lists are merged into it, so [1 [2] /N] gives 1 2 /N, and strings or other
    // tokens inside are dropped.
    cos::object::Array items;
    std::size_t open = 1;
    while (open > 0) {
        auto token = source.next();
        if (!token) return std::nullopt;
        switch (token->kind) {
            case Kind::ArrayOpen: ++open; break;
            case Kind::ArrayClose: --open; break;
            case Kind::Integer: items.emplace_back(token->integer); break;
            case Kind::Real: items.emplace_back(token->real); break;
            case Kind::Name: items.emplace_back(name_from(token->bytes)); break;
            default: break;
        }
    }
    return Object(std::move(items));
}

std::optional<Object> read_value(TokenSource& source) {
    auto token = source.next();
    if (!token) return std::nullopt;
    switch (token->kind) {
        case Kind::Integer: return Object(token->integer);
        case Kind::Real: return Object(token->real);
        case Kind::Name: return Object(name_from(token->bytes));
        case Kind::Str: return Object(cos::object::PdfString(std::move(token->bytes)));
        case Kind::ArrayOpen: return read_list(source);
        // Any other keyword, and any token kind not listed, such as a dictionary opener, becomes a
        // null value, and the key is still set with it.
        case Kind::Keyword:
            if (token->bytes == "true") return Object(true);
            if (token->bytes == "false") return Object(false);
            return Object();
        default: return Object();
    }
}

bool white(std::uint8_t b) { return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

// The first E I with white space (or the start) before it and white space
// (or the end) after it, from `start`; the end of the content when none.
std::size_t find_end(cos::ByteView content, std::size_t start) {
    // p + 1 < size keeps both letters in range; an EI right at start counts as delimited before
    // it.
    for (std::size_t p = start; p + 1 < content.size(); ++p) {
        if (content[p] != 'E' || content[p + 1] != 'I') continue;
        const bool before = p == start || white(content[p - 1]);
        const bool after = p + 2 == content.size() || white(content[p + 2]);
        if (before && after) return p;
    }
    return content.size();
}

}  // namespace

std::optional<InlineImage> read_inline_image(TokenSource& source) {
    InlineImage image;
    while (true) {
        auto token = source.next();
        if (!token) return std::nullopt;
        // The first keyword ends the dictionary, and only ID leads on to the data; between
        // entries, tokens that are not names are passed over.
        if (token->kind == Kind::Keyword) {
            if (token->bytes != "ID") return std::nullopt;
            break;
        }
        if (token->kind != Kind::Name) continue;
        auto value = read_value(source);
        if (!value) return std::nullopt;
        image.dict.set(name_from(token->bytes), std::move(*value));
    }
    auto& lexer = source.lexer();
    const cos::ByteView content = lexer.data;
    std::size_t start = std::min(lexer.pos, content.size());
    // One white-space byte after ID separates it from the data and is not part of the image.
    if (start < content.size() && white(content[start])) ++start;
    const std::size_t end = find_end(content, start);
    if (end == content.size()) {
        image.data = content.subspan(start);
        // With no delimited EI the rest of the content becomes data, and nothing after it is
        // interpreted.
        lexer.seek(content.size());
    } else {
        // The byte before EI is the white space find_end required and is left out: for "ab EI"
        // read from start, end is 3 and the data is "ab"; an EI at start itself gives empty data.
        const std::size_t data_end = end == start ? start : end - 1;
        image.data = content.subspan(start, data_end - start);
        lexer.seek(end + 2);
    }
    return image;
}

}  // namespace folivant::render::content
