// Reading the cross-reference data of a whole file: the chain from the last
// startxref, the same chain counted from a header that does not stand at
// the start, or the recovery scan when neither is usable.

#include <algorithm>
#include <string_view>

#include "parser/filters/filters.hpp"
#include "parser/inspect/trailer.hpp"
#include "parser/lexer.hpp"
#include "parser/scaled.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::xref {

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

// The offset after the last startxref, when it is a non-negative integer.
std::optional<std::uint64_t> startxref(cos::ByteView data) {
    const std::size_t at = cos::as_text(data).rfind("startxref");
    if (at == std::string_view::npos) return std::nullopt;
    lexer::Lexer lexer{data};
    lexer.seek(at + 9);
    const auto token = lexer.next_token();
    if (!token || token->kind != lexer::Token::Kind::Integer || token->integer < 0) return std::nullopt;
    return static_cast<std::uint64_t>(token->integer);
}

// A damaged chain: the objects and trailer keys it lacks, taken from the
// recovery scan; what the chain read stands.
void fill_from_scan(cos::ByteView data, std::size_t max_entries, Xref& xref) {
    auto scanned = recover(data);
    if (!scanned) return;
    for (const auto& [num, loc] : scanned->entries) {
        if (xref.entries.size() >= max_entries) break;
        xref.entries.try_emplace(num, loc);
    }
    merge_trailer(xref.trailer, scanned->trailer);
    xref.known.add(scanned->known);
    xref.scanned = true;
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

std::optional<Xref> read_chain(cos::ByteView data) {
    const auto offset = startxref(data);
    if (!offset) return std::nullopt;
    SectionChain chain(Limits::for_input(data.size()));
    if (!parse_section(data, *offset, chain)) return std::nullopt;
    Xref xref{std::move(chain.entries), std::move(chain.trailer), std::move(chain.known), false,
              std::move(chain.offsets)};
    std::sort(xref.sections.begin(), xref.sections.end());
    if (chain.looped) fill_from_scan(data, chain.limits.max_entries, xref);
    if (xref.entries.empty() || !xref.trailer.contains_key("Root")) return std::nullopt;
    return xref;
}

std::optional<Xref> read_shifted_chain(cos::ByteView data) {
    const auto header = inspect::find(data, "%PDF-");
    if (!header || *header == 0) return std::nullopt;
    auto xref = read_chain(data.subspan(*header));
    if (!xref) return std::nullopt;
    for (auto& [num, loc] : xref->entries) {
        if (auto* f = std::get_if<ObjLoc::InFile>(&loc.where)) f->offset += *header;
    }
    for (std::uint64_t& section : xref->sections) section += *header;
    return xref;
}

error::Result<Xref> Xref::read(cos::ByteView data) {
    if (auto chain = read_chain(data)) return std::move(*chain);
    if (auto shifted = read_shifted_chain(data)) return std::move(*shifted);
    return recover(data);
}

}  // namespace folivant::parser::xref
