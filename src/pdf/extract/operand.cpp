/*
 * Turns the tokens before a content operator into operands on a stack: numbers as doubles, strings
 * and names as their bytes, and bracketed arrays folded into one Array operand when they close.
 * Each pushed operand, array markers included, counts both in the stack's own tally and in the
 * tally shared by all stacks of its page, and push refuses once that page total reaches max_held.
 * Arrays opened past max_operand_nesting are read past by counting brackets. Readers look operands
 * up by depth from the top.
 */
#include "pdf/extract/operand.hpp"

#include <iterator>
#include <utility>

namespace folivant::pdf::extract {

using parser::lexer::Token;

bool OperandStack::push(Token&& token) {
    // While skipping, only brackets change the count, so the skip ends at the bracket closing the
    // first dropped array: "[ [1] 2 ]" past the limit goes 1, 2, 1, 0.
    if (skipped_ > 0) {
        if (token.kind == Token::Kind::ArrayOpen) ++skipped_;
        if (token.kind == Token::Kind::ArrayClose) --skipped_;
        return true;
    }
    Operand op;
    switch (token.kind) {
        case Token::Kind::Integer:
            op.num = static_cast<double>(token.integer);
            break;
        case Token::Kind::Real:
            op.num = token.real;
            break;
        case Token::Kind::Str:
            op.kind = Operand::Kind::Str;
            op.bytes = std::move(token.bytes);
            break;
        case Token::Kind::Name:
            op.kind = Operand::Kind::Name;
            op.bytes = std::move(token.bytes);
            break;
        case Token::Kind::ArrayOpen:
            // With 200 arrays already open, the next opening bracket starts a skip instead of a
            // marker.
            if (open_arrays_ >= max_operand_nesting) {
                skipped_ = 1;
                return true;
            }
            op.kind = Operand::Kind::ArrayStart;
            break;
        case Token::Kind::ArrayClose:
            close_array();
            return true;
        case Token::Kind::DictOpen:
        // Dictionary brackets are not kept as operands; clearing also gives the page tally back.
        case Token::Kind::DictClose:
            clear();
            return true;
        case Token::Kind::Keyword:
            return true;
    }
    // Checked before any count changes, so a refused token leaves the stack and both tallies as
    // they were.
    if (page_held_ >= max_held) return false;
    if (op.kind == Operand::Kind::ArrayStart) ++open_arrays_;
    ++held_;
    ++page_held_;
    stack_.push_back(std::move(op));
    return true;
}

void OperandStack::close_array() {
    if (open_arrays_ == 0) return;
    --open_arrays_;
    // The newest marker is the innermost open array; for 1 [ 2 3 the operands above it move into
    // an Array that takes the marker's place, giving 1 [2 3], and the tallies stay unchanged
    // because the elements still count.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (it->kind != Operand::Kind::ArrayStart) continue;
        // A reverse iterator's base is one past its element, so prev gives the marker itself.
        const auto marker = std::prev(it.base());
        Operand array;
        array.kind = Operand::Kind::Array;
        array.items.assign(std::make_move_iterator(std::next(marker)), std::make_move_iterator(stack_.end()));
        stack_.erase(std::next(marker), stack_.end());
        *marker = std::move(array);
        return;
    }
}

const Operand* OperandStack::at(std::size_t depth) const {
    return depth < stack_.size() ? &stack_[stack_.size() - 1 - depth] : nullptr;
}

std::optional<double> OperandStack::number(std::size_t depth) const {
    const Operand* op = at(depth);
    if (op == nullptr || !op->is_num()) return std::nullopt;
    return op->num;
}

const std::string* OperandStack::string(std::size_t depth) const {
    const Operand* op = at(depth);
    return op != nullptr && op->is_str() ? &op->bytes : nullptr;
}

const std::string* OperandStack::name(std::size_t depth) const {
    const Operand* op = at(depth);
    return op != nullptr && op->is_name() ? &op->bytes : nullptr;
}

const std::vector<Operand>* OperandStack::array(std::size_t depth) const {
    const Operand* op = at(depth);
    return op != nullptr && op->is_array() ? &op->items : nullptr;
}

}  // namespace folivant::pdf::extract
