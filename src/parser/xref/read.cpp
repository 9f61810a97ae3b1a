// Reading the cross-reference data of a whole file: the chain from the last
// startxref, or the recovery scan when that chain is unusable.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "parser/filters/filters.hpp"
#include "parser/lexer.hpp"
#include "parser/object.hpp"
#include "parser/xref/span.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::xref {

namespace {

using cos::object::Dict;
using cos::object::Object;

constexpr std::size_t mib = std::size_t{1} << 20;

std::size_t scaled(std::size_t size, std::size_t factor, std::size_t floor) {
    if (size > (SIZE_MAX - floor) / factor) return SIZE_MAX;
    return floor + size * factor;
}

// Where the last `needle` starts, searching back from the end.
std::optional<std::size_t> find_last(cos::ByteView data, std::string_view needle) {
    const std::size_t at = cos::as_text(data).rfind(needle);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The object number whose header ends in the " obj" found at `p`: digits,
// blanks, digits (the generation), blanks, then the match. Its digits start
// at `start`.
std::optional<std::uint32_t> header_before(cos::ByteView data, std::size_t p, std::size_t& start) {
    if (p == 0) return std::nullopt;
    std::size_t i = p;
    while (i > 0 && lexer::is_whitespace(data[i - 1])) --i;
    const std::size_t gen_end = i;
    while (i > 0 && is_digit(data[i - 1])) --i;
    if (i == gen_end || i == 0) return std::nullopt;
    const std::size_t gen_start = i;
    while (i > 0 && lexer::is_whitespace(data[i - 1])) --i;
    if (i == gen_start) return std::nullopt;
    const std::size_t num_end = i;
    while (i > 0 && is_digit(data[i - 1])) --i;
    if (i == num_end) return std::nullopt;
    std::uint64_t num = 0;
    for (std::size_t k = i; k < num_end; ++k) {
        num = num * 10 + (data[k] - '0');
        if (num > UINT32_MAX) return std::nullopt;
    }
    start = i;
    return static_cast<std::uint32_t>(num);
}

// The trailer after the last `trailer` keyword, or an empty one.
Dict last_trailer(cos::ByteView data) {
    const auto at = find_last(data, "trailer");
    if (!at) return {};
    lexer::Lexer lexer{data};
    lexer.seek(*at + 7);
    auto parsed = object::parse_value(lexer);
    if (!parsed) return {};
    if (Dict* dict = parsed->as_dict()) return std::move(*dict);
    return {};
}

// The first object, in number order, that is a /Type /Catalog dictionary.
std::optional<cos::object::Reference> find_catalog(cos::ByteView data, const Entries& entries) {
    const ObjectWindows windows(entries, data.size());
    std::size_t stretch = data.size();
    for (const auto& [num, loc] : entries) {
        const auto offset = loc.file()->offset;
        auto parsed = parse_indirect_bounded(data, offset, windows.end_of(offset), stretch);
        if (!parsed) continue;
        const Dict* dict = parsed->object.as_dict();
        const Object* type = dict != nullptr ? dict->get("Type") : nullptr;
        if (type != nullptr && type->is_name("Catalog")) return cos::object::Reference{num, parsed->gen};
    }
    return std::nullopt;
}

// Rebuilds the object map from the object headers found in the bytes.
error::Result<Xref> recover(cos::ByteView data, std::size_t max_entries) {
    Xref xref;
    const std::string_view text = cos::as_text(data);
    for (std::size_t p = text.find(" obj"); p != std::string_view::npos; p = text.find(" obj", p + 4)) {
        std::size_t start = 0;
        const auto num = header_before(data, p, start);
        if (!num) continue;
        // The last header of a number wins: later copies are later updates.
        if (const auto it = xref.entries.find(*num); it != xref.entries.end()) {
            it->second = ObjLoc::in_file(start);
        } else if (xref.entries.size() < max_entries) {
            xref.entries.emplace(*num, ObjLoc::in_file(start));
        }
    }
    if (xref.entries.empty()) return std::unexpected(error::PdfError::xref("recovery found no objects"));
    xref.trailer = last_trailer(data);
    if (!xref.trailer.contains_key("Root")) {
        if (const auto root = find_catalog(data, xref.entries)) xref.trailer.set("Root", *root);
    }
    return xref;
}

// The offset after the last startxref, when it is a non-negative integer.
std::optional<std::uint64_t> startxref(cos::ByteView data) {
    const auto at = find_last(data, "startxref");
    if (!at) return std::nullopt;
    lexer::Lexer lexer{data};
    lexer.seek(*at + 9);
    const auto token = lexer.next_token();
    if (!token || token->kind != lexer::Token::Kind::Integer || token->integer < 0) return std::nullopt;
    return static_cast<std::uint64_t>(token->integer);
}

}  // namespace

Limits Limits::for_input(std::size_t size) {
    Limits limits;
    // A real object costs at least a few bytes of the file, even packed into
    // an object stream.
    limits.max_entries = scaled(size, 1, 64 * 1024);
    limits.section_bytes = scaled(size, 4, mib);
    limits.stream_bytes = std::min(filters::max_output, scaled(size, 16, 64 * mib));
    return limits;
}

error::Result<Xref> Xref::read(cos::ByteView data) {
    const Limits limits = Limits::for_input(data.size());
    if (const auto offset = startxref(data)) {
        SectionChain chain(limits);
        if (parse_section(data, *offset, chain) && !chain.entries.empty() && chain.trailer.contains_key("Root")) {
            return Xref{std::move(chain.entries), std::move(chain.trailer)};
        }
    }
    return recover(data, limits.max_entries);
}

}  // namespace folivant::parser::xref
