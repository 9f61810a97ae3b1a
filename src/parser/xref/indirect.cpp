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

// Room past a stream's length for the blanks and `endstream` that follow it.
constexpr std::size_t length_slack = 512;
// Blanks looked through after a stream's length before a reading is tried
// with it.
constexpr std::size_t max_blanks_after_length = 256;

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The length a stream read shorter than it says is to be read again with:
// `length` when given, else its direct /Length. None for anything else.
std::optional<std::size_t> longer_length(const Indirect& read, std::optional<std::int64_t> length) {
    const auto* stream = read.object.as_stream();
    if (stream == nullptr) return std::nullopt;
    if (!length) {
        const cos::object::Object* entry = stream->dict.get("Length");
        length = entry != nullptr ? entry->as_int() : std::nullopt;
    }
    if (!length || *length < 0 || static_cast<std::uint64_t>(*length) <= stream->data.size()) return std::nullopt;
    return static_cast<std::size_t>(std::min<std::uint64_t>(*length, SIZE_MAX - length_slack));
}

// Whether `length` bytes of data, from where the data of the stream whose
// reading stopped at `reached` begin, are followed by `endstream` in the
// whole of `data`. That reading took `found` bytes, up to the `endstream`
// it stepped over (less one end of line), so a longer reading is tried only
// where it can succeed.
bool length_fits(cos::ByteView data, std::size_t reached, std::size_t found, std::size_t length) {
    static constexpr std::string_view keyword = "endstream";
    const std::size_t at = cos::as_text(data.first(std::min(reached, data.size()))).rfind(keyword);
    if (at == std::string_view::npos) return false;
    std::size_t end = at;
    if (end >= 2 && data[end - 2] == '\r' && data[end - 1] == '\n') {
        end -= 2;
    } else if (end >= 1 && (data[end - 1] == '\n' || data[end - 1] == '\r')) {
        end -= 1;
    }
    if (end < found || length > data.size() - (end - found)) return false;
    std::size_t p = end - found + length;
    const std::size_t limit = std::min(data.size(), p + max_blanks_after_length);
    while (p < limit && (data[p] == 0x09 || data[p] == 0x0A || data[p] == 0x0D || data[p] == 0x20)) ++p;
    return data.size() - p >= keyword.size() && cos::as_text(data.subspan(p, keyword.size())) == keyword;
}

}  // namespace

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
                                               std::size_t& stretch, object::Parser& parser,
                                               std::optional<std::int64_t> length) {
    end = std::min(end, data.size());
    std::size_t reached = 0;
    auto first = detail::parse_indirect_span(data.first(end), offset, reached, parser);
    if (end >= data.size() || stretch == 0) return first;
    // An object that ends before its window needs no more bytes, unless it
    // is a stream cut short of its length by an `endstream` in its data.
    const bool cut_short = !first || reached >= end;
    const std::size_t wanted = cut_short ? 0 : longer_length(*first, length).value_or(0);
    if (!cut_short &&
        (wanted == 0 || !length_fits(data, reached, first->object.as_stream()->data.size(), wanted))) {
        return first;
    }

    const std::size_t room = cut_short ? stretch : std::min(stretch, wanted + length_slack);
    const std::size_t wider = end + std::min(room, data.size() - end);
    auto second = detail::parse_indirect_span(data.first(wider), offset, reached, parser);
    const auto* stream = second ? second->object.as_stream() : nullptr;
    const bool longer = !cut_short && stream != nullptr && stream->data.size() == wanted;
    if (cut_short || longer) stretch -= std::min(stretch, reached > end ? reached - end : 0);
    if (cut_short ? second.has_value() : longer) return second;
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
