#include "pdf/verify/object_headers.hpp"

#include <optional>
#include <string_view>

#include "parser/lexer.hpp"

namespace folivant::pdf::verify {

namespace {

constexpr std::size_t max_digits = 18;  // a number of more may not fit 64 bits

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool is_line_end(std::uint8_t b) { return b == '\n' || b == '\r'; }
// PDF's blanks, and the vertical tab that C's isspace adds to them.
bool is_blank(std::uint8_t b) { return parser::lexer::is_whitespace(b) || b == 0x0B; }

// Back from `p` over blanks and comments: a line end closes the comment
// that the first `%` of its line opens. The line looked through is the one
// just before, so each line is looked through for one `obj` at most.
std::size_t back_over_blanks(cos::ByteView data, std::size_t p) {
    while (p > 0 && is_blank(data[p - 1])) {
        --p;
        if (!is_line_end(data[p])) continue;
        std::size_t line = p;
        while (line > 0 && !is_line_end(data[line - 1])) --line;
        const std::string_view text = cos::as_text(data.subspan(line, p - line));
        if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) p = line + percent;
    }
    return p;
}

// Back from `p` over a run of digits: where it starts, and how long it is.
std::size_t back_over_digits(cos::ByteView data, std::size_t p) {
    while (p > 0 && is_digit(data[p - 1])) --p;
    return p;
}

// The start of the header whose `obj` stands at `p`, when a digit stands
// before it.
std::optional<std::size_t> header_start(cos::ByteView data, std::size_t p) {
    const std::size_t gen_end = back_over_blanks(data, p);
    const std::size_t gen_start = back_over_digits(data, gen_end);
    if (gen_start == gen_end) return std::nullopt;
    const std::size_t num_end = back_over_blanks(data, gen_start);
    const std::size_t num_start = back_over_digits(data, num_end);
    if (num_end == gen_start || num_start == num_end) return std::nullopt;
    // The number may be cut to any bits: the header is told by its keyword.
    return num_end - num_start > max_digits ? p : num_start;
}

}  // namespace

std::vector<std::uint64_t> object_header_starts(cos::ByteView data) {
    std::vector<std::uint64_t> out;
    const std::string_view text = cos::as_text(data);
    for (std::size_t p = text.find("obj"); p != std::string_view::npos; p = text.find("obj", p + 3)) {
        const bool word_goes_on = p + 3 < data.size() && parser::lexer::is_regular(data[p + 3]);
        const bool word_began = p > 0 && parser::lexer::is_regular(data[p - 1]);
        if (word_goes_on || word_began) continue;
        if (const auto start = header_start(data, p)) out.push_back(*start);
    }
    return out;
}

}  // namespace folivant::pdf::verify
