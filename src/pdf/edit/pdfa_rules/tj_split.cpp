#include "pdf/edit/pdfa_rules/tj_split.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/extract/inline_image.hpp"

namespace folivant::pdf::edit::pdfa_rules {

namespace {

using parser::lexer::Token;

// Adjustments one is split into, at most: past this the number is not an
// adjustment anyone meant.
constexpr std::int64_t max_pieces = 64;

struct Replacement {
    std::size_t start;
    std::size_t end;
    std::string text;
};

// The pieces, separated by spaces, that add up to the number written as
// `text` and each lie within `limit`; none when the text is not plain
// decimal digits (a sign, digits, a point and digits) or asks for too
// many pieces.
std::optional<std::string> pieces_of(std::string_view text, std::int64_t limit) {
    std::string sign;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        if (text.front() == '-') sign = "-";
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point);
    const auto digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole) || (!fraction.empty() && !digits(fraction.substr(1))) || whole.size() > 18) return std::nullopt;
    std::int64_t integer = 0;
    if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), integer);
    const std::int64_t full = integer / limit;
    const std::int64_t rest = integer % limit;
    if (full > max_pieces) return std::nullopt;
    std::string out;
    for (std::int64_t i = 0; i < full; ++i) out += (out.empty() ? "" : " ") + sign + std::to_string(limit);
    const bool fraction_left = fraction.find_first_not_of("0.") != std::string_view::npos;
    if (rest != 0 || fraction_left) {
        out += (out.empty() ? "" : " ") + sign + std::to_string(rest) + std::string(fraction_left ? fraction : "");
    }
    return out;
}

// The limit a number token is held to, none when it keeps within it.
std::optional<std::int64_t> exceeded(const Token& token, const LevelLimits& limits) {
    if (!limits.any()) return std::nullopt;
    if (token.kind == Token::Kind::Integer) {
        if (token.integer > *limits.integer || token.integer < -*limits.integer - 1) return *limits.integer;
    } else if (token.kind == Token::Kind::Real && limits.real && std::fabs(token.real) > *limits.real) {
        return static_cast<std::int64_t>(std::min(*limits.real, double(*limits.integer)));
    }
    return std::nullopt;
}

}  // namespace

std::optional<cos::Bytes> split_tj_numbers(cos::ByteView content, const LevelLimits& limits) {
    parser::lexer::Lexer lexer{content, 0};
    std::vector<Replacement> done;
    std::vector<Replacement> in_array;  // of the array open or just closed
    std::size_t depth = 0;
    bool array_last = false;  // the last operand is a whole array
    bool stray = false;       // a number past the limits outside a TJ array
    while (true) {
        lexer.skip_space_and_comments();
        const std::size_t start = lexer.pos;
        auto token = lexer.next_token();
        if (!token) break;
        const std::size_t end = lexer.pos;
        if (token->kind == Token::Kind::Keyword) {
            if (token->bytes == "TJ" && array_last) {
                done.insert(done.end(), in_array.begin(), in_array.end());
            } else if (!in_array.empty() || depth > 0) {
                stray = true;
            }
            in_array.clear();
            array_last = false;
            depth = 0;
            if (token->bytes == "BI") {
                (void)extract::read_inline_image([&] { return lexer.next_token(); }, lexer, {});
            }
            continue;
        }
        if (token->kind == Token::Kind::ArrayOpen) {
            if (depth == 0) {
                if (!in_array.empty()) stray = true;  // an array before, not taken by TJ
                in_array.clear();
            }
            ++depth;
            array_last = false;
            continue;
        }
        if (token->kind == Token::Kind::ArrayClose) {
            if (depth > 0) --depth;
            array_last = depth == 0;
            continue;
        }
        array_last = false;
        const auto limit = exceeded(*token, limits);
        if (!limit) continue;
        const auto pieces =
            depth == 1 ? pieces_of(cos::as_text(content.subspan(start, end - start)), *limit) : std::nullopt;
        if (!pieces) {
            stray = true;
            continue;
        }
        in_array.push_back({start, end, *pieces});
    }
    if (stray || !in_array.empty()) return std::nullopt;
    cos::Bytes out;
    out.reserve(content.size() + done.size() * 16);
    std::size_t at = 0;
    for (const Replacement& r : done) {
        out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                   content.begin() + static_cast<std::ptrdiff_t>(r.start));
        out.insert(out.end(), r.text.begin(), r.text.end());
        at = r.end;
    }
    out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at), content.end());
    return out;
}

}  // namespace folivant::pdf::edit::pdfa_rules
