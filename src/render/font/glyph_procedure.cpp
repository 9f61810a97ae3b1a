#include "render/font/glyph_procedure.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "parser/lexer.hpp"

namespace folivant::render::font {

namespace {

using parser::lexer::Token;

// Operands d1 takes; a procedure whose first operator comes later is not
// read further.
constexpr std::size_t d1_operands = 6;

}  // namespace

ProcedureHead read_head(cos::ByteView procedure) {
    parser::lexer::Lexer lexer{procedure, 0};
    std::vector<double> numbers;
    for (std::size_t tokens = 0; tokens <= d1_operands; ++tokens) {
        const auto token = lexer.next_token();
        if (!token) return {};
        if (token->kind == Token::Kind::Integer) {
            numbers.push_back(static_cast<double>(token->integer));
        } else if (token->kind == Token::Kind::Real) {
            numbers.push_back(token->real);
        } else {
            if (!token->is_keyword("d1") || numbers.size() != d1_operands) return {};
            break;
        }
    }
    if (numbers.size() != d1_operands) return {};
    ProcedureHead head{true, std::nullopt};
    const double x0 = std::min(numbers[2], numbers[4]);
    const double x1 = std::max(numbers[2], numbers[4]);
    const double y0 = std::min(numbers[3], numbers[5]);
    const double y1 = std::max(numbers[3], numbers[5]);
    // Glyph space is the font matrix's: a box beyond the float range says
    // nothing usable.
    constexpr double most = 1e30;
    if (x1 > x0 && y1 > y0 && x0 > -most && x1 < most && y0 > -most && y1 < most) {
        head.box = std::array<float, 4>{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                        static_cast<float>(y1)};
    }
    return head;
}

}  // namespace folivant::render::font
