#include "pdf/extract/content_lexer.hpp"

#include <string_view>

namespace folivant::pdf::extract {

using parser::lexer::Token;

std::optional<Token> ContentLexer::next() {
    auto token = lexer_.next_token();
    if (token && token->is_keyword("ID")) skip_inline_image();
    return token;
}

// The data starts after one white-space byte and ends at an EI that stands
// between white space and a delimiter (or the end of the content).
void ContentLexer::skip_inline_image() {
    const std::string_view data = cos::as_text(lexer_.data);
    std::size_t at = lexer_.pos + 1;
    while (at < data.size()) {
        at = data.find("EI", at);
        if (at == std::string_view::npos) break;
        const bool before = at > 0 && parser::lexer::is_whitespace(static_cast<std::uint8_t>(data[at - 1]));
        const bool after = at + 2 == data.size() || parser::lexer::is_delimiter(static_cast<std::uint8_t>(data[at + 2]));
        if (before && after) {
            lexer_.seek(at + 2);
            return;
        }
        at += 2;
    }
    lexer_.seek(data.size());
}

}  // namespace folivant::pdf::extract
