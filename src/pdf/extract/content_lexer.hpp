#pragma once
// Tokens of a content stream for the interpreters that read text. The data
// of an inline image (after its ID operator) is stepped over up to its EI,
// so that binary image bytes are never read as operators or strings.

#include <optional>

#include "cos/bytes.hpp"
#include "parser/lexer.hpp"

namespace folivant::pdf::extract {

class ContentLexer {
public:
    explicit ContentLexer(cos::ByteView data) : lexer_{data, 0} {}

    // The next token; after an ID keyword the following call starts behind
    // the image's EI (or at the end when there is none).
    std::optional<parser::lexer::Token> next();

private:
    void skip_inline_image();

    parser::lexer::Lexer lexer_;
};

}  // namespace folivant::pdf::extract
