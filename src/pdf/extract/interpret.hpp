#pragma once
// The loop shared by the content interpreters that read text: operands go
// onto the stack, each operator is handed over and the stack emptied after
// it, known or not.

#include <string_view>

#include "cos/bytes.hpp"
#include "pdf/extract/content_lexer.hpp"
#include "pdf/extract/operand.hpp"

namespace folivant::pdf::extract {

// Calls `apply(keyword)` for every operator of at most two bytes (all the
// operators these interpreters know) with the operands before it on the
// stack. Stops early once `full()` is true.
template <typename Apply, typename Full>
void interpret(cos::ByteView content, OperandStack& operands, Apply&& apply, Full&& full) {
    ContentLexer lexer(content);
    while (auto token = lexer.next()) {
        if (full()) return;
        if (token->kind != parser::lexer::Token::Kind::Keyword) {
            operands.push(std::move(*token));
            continue;
        }
        if (token->bytes.size() <= 2) apply(std::string_view(token->bytes));
        operands.clear();
    }
}

}  // namespace folivant::pdf::extract
