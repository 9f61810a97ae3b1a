// Reading one indirect object at a byte offset, unbounded or within the
// window that the next object's offset leaves it.

#include <algorithm>

#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "parser/xref/span.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::xref {

namespace detail {

error::Result<Indirect> parse_indirect_span(cos::ByteView data, std::uint64_t offset, std::size_t& end_pos,
                                            object::Parser& parser) {
    lexer::Lexer lexer{data};
    lexer.seek(offset < data.size() ? static_cast<std::size_t>(offset) : data.size());
    const auto fail = [&](const char* message) {
        end_pos = lexer.pos;
        return std::unexpected(error::PdfError::syntax(message));
    };
    const auto num = lexer.next_token();
    if (!num || num->kind != lexer::Token::Kind::Integer || num->integer < 0) return fail("expected object number");
    const auto gen = lexer.next_token();
    if (!gen || gen->kind != lexer::Token::Kind::Integer || gen->integer < 0) return fail("expected generation");
    const auto obj = lexer.next_token();
    if (!obj || !obj->is_keyword("obj")) return fail("expected 'obj'");
    auto object = parser.parse_value(lexer);
    end_pos = lexer.pos;
    if (!object) return std::unexpected(std::move(object.error()));
    return Indirect{static_cast<std::uint32_t>(num->integer), static_cast<std::uint16_t>(gen->integer),
                    std::move(*object), end_pos};
}

}  // namespace detail

namespace {

// White space and comments looked through before `endobj`: writers put a
// line end or two there; a longer run makes the end unknown rather than
// letting overlapping objects look through it again and again.
constexpr std::size_t max_blank_before_endobj = 256;
// The longest object header looked for after an object: two numbers, the
// blanks between them and `obj`.
constexpr std::size_t max_header = 64;

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

std::optional<std::uint64_t> object_end(cos::ByteView data, std::size_t after) {
    if (after > data.size()) return std::nullopt;
    const std::size_t limit = after + std::min(max_blank_before_endobj, data.size() - after);
    std::size_t p = after;
    while (p < limit) {
        if (lexer::is_whitespace(data[p])) {
            ++p;
        } else if (data[p] == '%') {
            while (p < limit && data[p] != '\n' && data[p] != '\r') ++p;
            ++p;
        } else {
            break;
        }
    }
    if (p >= data.size()) return after;
    if (p >= limit) return std::nullopt;
    static constexpr std::string_view keyword = "endobj";
    const std::string_view rest = cos::as_text(data.subspan(p, std::min(keyword.size() + 1, data.size() - p)));
    if (rest.starts_with(keyword) && (rest.size() == keyword.size() || !lexer::is_regular(rest.back()))) {
        return p + keyword.size();
    }
    // A header bounds the window it is read in: a run of digits and blanks.
    if (header_at(data.first(std::min(data.size(), p + max_header)), p)) return after;
    return std::nullopt;
}

bool header_at(cos::ByteView data, std::uint64_t offset) {
    std::size_t p = offset < data.size() ? static_cast<std::size_t>(offset) : data.size();
    const auto skip = [&](auto&& pred) {
        const std::size_t from = p;
        while (p < data.size() && pred(data[p])) ++p;
        return p - from;
    };
    const auto blank = [](std::uint8_t b) { return lexer::is_whitespace(b); };
    skip(blank);
    if (skip(is_digit) == 0 || skip(blank) == 0 || skip(is_digit) == 0 || skip(blank) == 0) return false;
    static constexpr std::string_view keyword = "obj";
    return data.size() - p >= keyword.size() && cos::as_text(data.subspan(p, keyword.size())) == keyword &&
           (p + keyword.size() == data.size() || !lexer::is_regular(data[p + keyword.size()]));
}

error::Result<Indirect> parse_indirect_at(cos::ByteView data, std::uint64_t offset) {
    std::size_t end = 0;
    object::Parser parser;
    return detail::parse_indirect_span(data, offset, end, parser);
}

error::Result<Indirect> parse_indirect_bounded(cos::ByteView data, std::uint64_t offset, std::size_t end,
                                               std::size_t& stretch) {
    object::Parser parser;
    return parse_indirect_bounded(data, offset, end, stretch, parser);
}

error::Result<Indirect> parse_indirect_bounded(cos::ByteView data, std::uint64_t offset, std::size_t end,
                                               std::size_t& stretch, object::Parser& parser) {
    end = std::min(end, data.size());
    std::size_t reached = 0;
    auto first = detail::parse_indirect_span(data.first(end), offset, reached, parser);
    // An object that ends before its window does not need more bytes.
    const bool cut_short = !first || reached >= end;
    if (!cut_short || end >= data.size() || stretch == 0) return first;

    const std::size_t wider = end + std::min(stretch, data.size() - end);
    auto second = detail::parse_indirect_span(data.first(wider), offset, reached, parser);
    stretch -= std::min(stretch, reached > end ? reached - end : 0);
    if (second) return second;
    return first;
}

ObjectWindows::ObjectWindows(const Entries& entries, std::size_t data_size) : size_(data_size) {
    starts_.reserve(entries.size());
    for (const auto& [num, loc] : entries) {
        if (const auto* f = loc.file(); f != nullptr && f->offset < data_size) starts_.push_back(f->offset);
    }
    std::sort(starts_.begin(), starts_.end());
    starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
}

std::size_t ObjectWindows::end_of(std::uint64_t offset) const {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return next == starts_.end() ? size_ : static_cast<std::size_t>(*next);
}

}  // namespace folivant::parser::xref
