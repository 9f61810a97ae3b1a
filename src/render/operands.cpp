// Operands of content-stream operators: tokens counted against the budget,
// names, and the arrays and dictionaries written inline.

#include "cos/utf8.hpp"
#include "pdf/extract/container.hpp"
#include "render/content.hpp"

namespace folivant::render::content {

using parser::lexer::Token;

std::optional<Token> TokenSource::next() {
    auto token = lexer_.next_token();
    if (!token || !work_.take_operations(1)) return std::nullopt;
    return token;
}

cos::object::Name name_from(std::string_view bytes) { return cos::object::Name(cos::utf8::lossy(bytes)); }

cos::object::Object read_container(Token::Kind open, TokenSource& source) {
    return pdf::extract::read_container(
        open, [&source] { return source.next(); }, [&source] { return source.keep(); }, max_operand_nesting);
}

}  // namespace folivant::render::content
