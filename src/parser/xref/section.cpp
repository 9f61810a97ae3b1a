// The chain of cross-reference sections: classic tables, cross-reference
// streams and the links between them.

#include <algorithm>
#include <array>

#include "parser/filters/filters.hpp"
#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "parser/xref/span.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::xref {

namespace {

using cos::object::Dict;
using cos::object::Object;
using lexer::Token;

error::PdfError xref_error(const char* message) { return error::PdfError::xref(message); }

// A field of a cross-reference stream row wider than this cannot hold a
// number the reader could use.
constexpr std::int64_t max_field_width = 8;

// A direct integer entry, when it is one.
std::optional<std::int64_t> direct_int(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    return value != nullptr ? value->as_int() : std::nullopt;
}

// The sections one section links to.
struct Links {
    std::optional<std::uint64_t> xref_stm;
    std::optional<std::uint64_t> prev;
};

// A link that counts: a direct integer (a negative one points nowhere).
std::optional<std::uint64_t> link(const Dict& dict, std::string_view key) {
    const auto value = direct_int(dict, key);
    if (!value || *value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

std::uint64_t big_endian(cos::ByteView bytes) {
    std::uint64_t value = 0;
    for (const std::uint8_t b : bytes) value = (value << 8) | b;
    return value;
}

// The rows of a decoded cross-reference stream, subsection after subsection.
void read_rows(cos::ByteView rows, const std::array<std::size_t, 3>& w,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& subsections, SectionChain& chain) {
    const std::size_t width = w[0] + w[1] + w[2];
    std::size_t pos = 0;
    for (const auto& [first, count] : subsections) {
        for (std::int64_t j = 0; j < count; ++j) {
            if (rows.size() - pos < width) return;  // every later subsection stops too
            std::int64_t number = 0;
            if (__builtin_add_overflow(first, j, &number)) break;
            const auto row = rows.subspan(pos, width);
            pos += width;
            const std::uint64_t type = w[0] == 0 ? 1 : big_endian(row.first(w[0]));
            const std::uint64_t field2 = big_endian(row.subspan(w[0], w[1]));
            const std::uint64_t field3 = big_endian(row.subspan(w[0] + w[1], w[2]));
            const auto num = static_cast<std::uint32_t>(number);
            chain.known.add(num);
            if (type == 1) {
                detail::add_entry(chain.entries, num, ObjLoc::in_file(field2), chain.limits.max_entries);
            } else if (type == 2) {
                chain.known.add(static_cast<std::uint32_t>(field2));
                detail::add_entry(chain.entries, num,
                                  ObjLoc::in_stream(static_cast<std::uint32_t>(field2), static_cast<std::uint32_t>(field3)),
                                  chain.limits.max_entries);
            }
        }
    }
}

// The widths of /W: three non-negative widths that fit a number.
error::Result<std::array<std::size_t, 3>> row_widths(const Dict& dict) {
    const Object* w = dict.get("W");
    const auto widths = w != nullptr ? array_of_ints(*w) : std::nullopt;
    if (!widths) return std::unexpected(xref_error("xref stream missing /W"));
    if (widths->size() < 3) return std::unexpected(xref_error("xref /W must have 3 widths"));
    std::array<std::size_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int64_t width = (*widths)[i];
        if (width < 0 || width > max_field_width) return std::unexpected(xref_error("xref /W width out of range"));
        out[i] = static_cast<std::size_t>(width);
    }
    if (out[0] + out[1] + out[2] == 0) return std::unexpected(xref_error("xref /W widths are all zero"));
    return out;
}

// The subsections of /Index: (0, /Size) without it, none with fewer than
// two numbers, else the pairs (an odd last number is ignored).
std::vector<std::pair<std::int64_t, std::int64_t>> subsections_of(const Dict& dict) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const Object* index = dict.get("Index");
    const auto numbers = index != nullptr ? array_of_ints(*index) : std::nullopt;
    if (!numbers) {
        out.emplace_back(0, direct_int(dict, "Size").value_or(0));
        return out;
    }
    for (std::size_t i = 0; i + 1 < numbers->size(); i += 2) out.emplace_back((*numbers)[i], (*numbers)[i + 1]);
    return out;
}

void charge(SectionChain& chain, std::size_t from, std::size_t to) {
    const std::size_t used = to > from ? to - from : 0;
    chain.limits.section_bytes -= std::min(chain.limits.section_bytes, used);
}

error::Result<Links> read_stream_section(cos::ByteView data, std::size_t start, SectionChain& chain) {
    std::size_t end = 0;
    object::Parser parser;
    auto parsed = detail::parse_indirect_span(data, start, end, parser);
    charge(chain, start, end);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const auto* stream = parsed->object.as_stream();
    if (stream == nullptr) return std::unexpected(xref_error("xref offset is not a stream"));

    // Cross-reference streams are never encrypted: the data are only decoded.
    const FilterChain filters = filter_chain(*stream);
    auto rows = filters::apply_filters(stream->data, filters.names, filters.params, chain.limits.stream_bytes);
    if (!rows) {
        // A failed decoding may have run up to the budget before failing;
        // halving it bounds what any number of such sections cost.
        chain.limits.stream_bytes /= 2;
        return std::unexpected(std::move(rows.error()));
    }
    chain.limits.stream_bytes -= std::min(chain.limits.stream_bytes, rows->size());

    const auto widths = row_widths(stream->dict);
    if (!widths) return std::unexpected(widths.error());
    read_rows(*rows, *widths, subsections_of(stream->dict), chain);
    merge_trailer(chain, stream->dict);
    return Links{std::nullopt, link(stream->dict, "Prev")};
}

error::Result<Links> read_classic_section(cos::ByteView data, std::size_t start, SectionChain& chain) {
    std::size_t end = 0;
    auto trailer =
        detail::parse_classic_span(data, start, chain.entries, chain.limits.max_entries, end, chain.known);
    charge(chain, start, end);
    if (!trailer) return std::unexpected(std::move(trailer.error()));
    merge_trailer(chain, *trailer);
    return Links{link(*trailer, "XRefStm"), link(*trailer, "Prev")};
}

// Reads the one section at `offset`; nothing when it lies past the data or
// was read before, or when the chain is already as long as allowed. `main`
// says the section is reached by the main chain (startxref and /Prev).
error::Result<Links> read_section(cos::ByteView data, std::uint64_t offset, bool main, SectionChain& chain) {
    if (offset >= data.size()) return Links{};
    // Offsets that differ only by the blanks in front of a section name the
    // same section.
    lexer::Lexer lexer{data};
    lexer.seek(static_cast<std::size_t>(offset));
    lexer.skip_space_and_comments();
    const std::size_t start = lexer.pos;
    if (chain.offsets.size() >= max_sections) return Links{};
    if (!chain.seen.insert(start).second) {
        if (main && chain.main_chain.contains(start)) chain.looped = true;
        return Links{};
    }
    if (main) chain.main_chain.insert(start);
    chain.offsets.push_back(start);
    if (chain.limits.section_bytes == 0) return std::unexpected(xref_error("xref sections exceed the size limit"));

    const auto first = lexer.peek_token();
    if (first && first->is_keyword("xref")) return read_classic_section(data, start, chain);
    return read_stream_section(data, start, chain);
}

}  // namespace

namespace detail {

error::Result<Dict> parse_classic_span(cos::ByteView data, std::uint64_t offset, Entries& entries,
                                       std::size_t max_entries, std::size_t& end_pos, NumberSet& known) {
    lexer::Lexer lexer{data};
    lexer.seek(offset < data.size() ? static_cast<std::size_t>(offset) : data.size());
    const auto fail = [&](const char* message) {
        end_pos = lexer.pos;
        return std::unexpected(xref_error(message));
    };
    const auto keyword = lexer.next_token();
    if (!keyword || !keyword->is_keyword("xref")) return fail("expected 'xref'");
    for (;;) {
        const auto next = lexer.peek_token();
        if (next && next->kind == Token::Kind::Integer) {
            const std::int64_t first = lexer.next_token()->integer;
            const auto count = lexer.next_token();
            if (!count || count->kind != Token::Kind::Integer || count->integer < 0) return fail("bad subsection count");
            lexer.skip_whitespace();
            std::size_t pos = lexer.pos;
            const auto n = static_cast<std::uint32_t>(count->integer);
            for (std::uint32_t j = 0; j < n && pos <= data.size() && data.size() - pos >= 18; ++j) {
                const auto entry = data.subspan(pos, std::min<std::size_t>(20, data.size() - pos));
                std::uint64_t entry_offset = 0;
                for (std::size_t i = 0; i < 10; ++i) {
                    if (entry[i] >= '0' && entry[i] <= '9') entry_offset = entry_offset * 10 + (entry[i] - '0');
                }
                const auto num = static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) + j);
                known.add(num);
                if (entry[17] == 'n') add_entry(entries, num, ObjLoc::in_file(entry_offset), max_entries);
                pos += 20;
            }
            lexer.seek(pos);
            continue;
        }
        if (next && next->is_keyword("trailer")) {
            lexer.next_token();
            auto trailer = object::parse_value(lexer);
            end_pos = lexer.pos;
            if (!trailer) return std::unexpected(std::move(trailer.error()));
            if (Dict* dict = trailer->as_dict()) return std::move(*dict);
            return std::unexpected(xref_error("trailer is not a dictionary"));
        }
        return fail("malformed xref subsection");
    }
}

}  // namespace detail

error::Result<Dict> parse_classic(cos::ByteView data, std::uint64_t offset, Entries& entries, std::size_t max_entries) {
    std::size_t end = 0;
    NumberSet known;
    return detail::parse_classic_span(data, offset, entries, max_entries, end, known);
}

error::Result<void> parse_section(cos::ByteView data, std::uint64_t offset, SectionChain& chain) {
    // Sections still to read. A hybrid file's /XRefStm stream opens a group
    // of its own: a failure in it forgets the rest of that group only, while
    // a failure in group 0 (the main chain) is the chain's failure.
    struct Pending {
        std::uint64_t offset;
        std::size_t group;
        bool main;  // startxref or a /Prev of the main chain
    };
    std::vector<Pending> stack{{offset, 0, true}};
    std::size_t groups = 1;
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        auto links = read_section(data, item.offset, item.main, chain);
        if (!links) {
            if (item.group == 0) return std::unexpected(std::move(links.error()));
            while (!stack.empty() && stack.back().group >= item.group) stack.pop_back();
            continue;
        }
        // The hybrid stream is read before the older sections.
        if (links->prev) stack.push_back({*links->prev, item.group, item.group == 0});
        if (links->xref_stm) stack.push_back({*links->xref_stm, groups++, false});
    }
    return {};
}

}  // namespace folivant::parser::xref
