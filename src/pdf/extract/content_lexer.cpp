#include "pdf/extract/content_lexer.hpp"

namespace folivant::pdf::extract {

using parser::lexer::Token;

std::optional<Token> ContentLexer::next() {
    auto token = lexer_.next_token();
    if (token && token->is_keyword("BI")) {
        image_ = read_inline_image([this] { return lexer_.next_token(); }, lexer_, spaces_);
    }
    return token;
}

}  // namespace folivant::pdf::extract
