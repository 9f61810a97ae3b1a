#include "pdf/verify/object_headers.hpp"

#include <charconv>
#include <string_view>

#include "parser/lexer.hpp"

namespace folivant::pdf::verify {

namespace {

constexpr std::size_t max_digits = 18;  // a number of more may not fit 64 bits
constexpr std::string_view keyword = "obj";

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool is_sign(std::uint8_t b) { return b == '+' || b == '-'; }
bool is_line_end(std::uint8_t b) { return b == '\n' || b == '\r'; }
// PDF's blanks, and the vertical tab that C's isspace adds to them.
bool is_blank(std::uint8_t b) { return parser::lexer::is_whitespace(b) || b == 0x0B; }

// Back from `p` over blanks and comments: a line end closes a comment that
// any `%` of its line may open (one before it may stand in a string, as in
// `(%) 6`). The one taken is the last reading that leaves a digit just
// before (past blanks), else the first `%`. The line looked through is the
// one just before, so each line is looked through for one `obj` at most.
std::size_t back_over_blanks(cos::ByteView data, std::size_t p) {
    while (p > 0 && is_blank(data[p - 1])) {
        --p;
        if (!is_line_end(data[p])) continue;
        std::size_t line = p;
        while (line > 0 && !is_line_end(data[line - 1])) --line;
        const std::string_view text = cos::as_text(data.subspan(line, p - line));
        const std::size_t first = text.find('%');
        if (first == std::string_view::npos) continue;
        for (std::size_t end = text.size();; end = text.rfind('%', end - 1)) {
            std::size_t before = line + end;
            while (before > line && is_blank(data[before - 1])) --before;
            if (before > line && is_digit(data[before - 1])) return before;
            if (end == first) break;
        }
        p = line + first;
    }
    return p;
}

template <typename Pred>
std::size_t back_over(cos::ByteView data, std::size_t p, Pred pred) {
    while (p > 0 && pred(data[p - 1])) --p;
    return p;
}

// The start of the header whose `obj` stands at `p`, when two numbers
// stand before it.
std::optional<std::size_t> header_start(cos::ByteView data, std::size_t p) {
    const std::size_t gen_end = back_over_blanks(data, p);
    const std::size_t gen_start = back_over(data, gen_end, is_digit);
    if (gen_start == gen_end) return std::nullopt;
    // A sign after the number needs nothing between them (`6-0 obj`);
    // the digits before a generation without one are part of it.
    const std::size_t num_end = back_over_blanks(data, back_over(data, gen_start, is_sign));
    const std::size_t num_start = back_over(data, num_end, is_digit);
    if (num_start == num_end) return std::nullopt;
    // The number may be cut to any bits: the header is told by its keyword.
    return num_end - num_start > max_digits ? p : back_over(data, num_start, is_sign);
}

// Forward over blanks and comments.
std::size_t over_blanks(cos::ByteView data, std::size_t p) {
    while (p < data.size()) {
        if (is_blank(data[p])) {
            ++p;
        } else if (data[p] == '%') {
            while (p < data.size() && !is_line_end(data[p])) ++p;
        } else {
            break;
        }
    }
    return p;
}

// Signs, then digits, at `p`: the value when no minus sign comes before
// digits that fit, and where the number ends; none without digits.
struct SignedNumber {
    std::optional<std::int64_t> value;
    std::size_t end = 0;
};

std::optional<SignedNumber> signed_number(cos::ByteView data, std::size_t p) {
    bool negative = false;
    for (; p < data.size() && is_sign(data[p]); ++p) negative = negative || data[p] == '-';
    const std::size_t digits = p;
    while (p < data.size() && is_digit(data[p])) ++p;
    if (p == digits) return std::nullopt;
    SignedNumber out{std::nullopt, p};
    const std::string_view text = cos::as_text(data.subspan(digits, p - digits));
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!negative && ec == std::errc() && end == text.data() + text.size()) out.value = value;
    return out;
}

// `obj` at `p` stands as a word of its own: no regular byte but a blank
// comes after it, nor one but a blank or a digit before it.
bool keyword_at(cos::ByteView data, std::size_t p) {
    if (data.size() - p < keyword.size() || cos::as_text(data.subspan(p, keyword.size())) != keyword) return false;
    const std::size_t after = p + keyword.size();
    const auto word = [](std::uint8_t b) { return parser::lexer::is_regular(b) && !is_blank(b); };
    const bool word_goes_on = after < data.size() && word(data[after]);
    const bool word_began = p > 0 && word(data[p - 1]) && !is_digit(data[p - 1]);
    return !word_goes_on && !word_began;
}

}  // namespace

std::vector<std::uint64_t> object_header_starts(cos::ByteView data) {
    std::vector<std::uint64_t> out;
    const std::string_view text = cos::as_text(data);
    for (std::size_t p = text.find(keyword); p != std::string_view::npos; p = text.find(keyword, p + 3)) {
        if (!keyword_at(data, p)) continue;
        if (const auto start = header_start(data, p)) out.push_back(*start);
    }
    return out;
}

std::optional<HeaderRead> read_header(cos::ByteView data, std::size_t pos) {
    const auto number = signed_number(data, over_blanks(data, pos));
    const auto generation = number ? signed_number(data, over_blanks(data, number->end)) : std::nullopt;
    if (!generation) return std::nullopt;
    const std::size_t at = over_blanks(data, generation->end);
    if (at >= data.size() || !keyword_at(data, at)) return std::nullopt;
    return HeaderRead{number->value, at + keyword.size()};
}

}  // namespace folivant::pdf::verify
