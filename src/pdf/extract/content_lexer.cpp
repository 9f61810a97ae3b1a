/*
 * Splits content into tokens, reading each inline image whole at its BI, and collects the names
 * that Do operators draw.
 */
#include "pdf/extract/content_lexer.hpp"

namespace folivant::pdf::extract {

using parser::lexer::Token;

std::optional<Token> ContentLexer::next() {
    auto token = lexer_.next_token();
    if (token && token->is_keyword("BI")) {
        // The image is read through lexer_ itself, so the next token comes from behind its EI;
        // image_ is replaced at every BI.
        image_ = read_inline_image([this] { return lexer_.next_token(); }, lexer_, spaces_);
    }
    return token;
}

std::set<std::string> xobject_names(cos::ByteView content) {
    std::set<std::string> names;
    ContentLexer lexer(content);
    std::optional<std::string> name;
    while (auto token = lexer.next()) {
        if (token->kind == Token::Kind::Name) {
            name = std::move(token->bytes);
        } else if (token->kind == Token::Kind::Keyword) {
            if (token->bytes == "Do" && name) names.insert(std::move(*name));
            name.reset();
        }
    }
    return names;
}

}  // namespace folivant::pdf::extract
