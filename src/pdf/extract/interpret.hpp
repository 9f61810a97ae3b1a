#pragma once
// The loop shared by the content interpreters that read text: operands go
// onto the stack, each operator is handed over and the stack emptied after
// it, known or not.

#include <string>
#include <string_view>

#include "cos/bytes.hpp"
#include "pdf/extract/content_lexer.hpp"
#include "pdf/extract/operand.hpp"

namespace folivant::pdf::extract {

// Calls `apply(keyword)` for every operator of at most two bytes (all the
// operators these interpreters know) with the operands before it on the
// stack; inline images are stepped over whole, their colour spaces looked
// up in `spaces`. Stops early once `full()` is true. False when the
// operands pass what the page's stacks hold (OperandStack::max_held): the
// rest of the content is not read.
template <typename Apply, typename Full>
[[nodiscard]] bool interpret(cos::ByteView content, const ColorSpaceResources& spaces, OperandStack& operands,
                             Apply&& apply, Full&& full) {
    ContentLexer lexer(content, spaces);
    while (auto token = lexer.next()) {
        if (full()) return true;
        if (token->kind != parser::lexer::Token::Kind::Keyword) {
            if (!operands.push(std::move(*token))) return false;
            continue;
        }
        if (token->bytes.size() <= 2) apply(std::string_view(token->bytes));
        operands.clear();
    }
    return true;
}

// Why a stream whose operands pass what the page's stacks hold is refused.
inline std::string too_many_operands() {
    return "its operands pass the " + std::to_string(OperandStack::max_held) + " one page may hold at once";
}

}  // namespace folivant::pdf::extract
