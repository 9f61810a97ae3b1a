#pragma once
// Internal forms of the cross-reference readers that also say how far they
// read, for the budgets that bound a whole file's reading.

#include <cstddef>
#include <cstdint>

#include "parser/object.hpp"
#include "parser/xref/xref.hpp"

namespace folivant::parser::xref::detail {

// parse_indirect_at, setting `end_pos` to where the lexer stopped (also
// after a failure).
error::Result<Indirect> parse_indirect_span(cos::ByteView data, std::uint64_t offset, std::size_t& end_pos,
                                            object::Parser& parser);

// parse_classic, setting `end_pos` likewise and adding to `known` every
// number the table lists, free or in use.
error::Result<cos::object::Dict> parse_classic_span(cos::ByteView data, std::uint64_t offset, Entries& entries,
                                                    std::size_t max_entries, std::size_t& end_pos, NumberSet& known);

// Adds `loc` under `num` unless the number has an entry or the map is full.
inline void add_entry(Entries& entries, std::uint32_t num, const ObjLoc& loc, std::size_t max_entries) {
    if (entries.size() >= max_entries) return;
    entries.try_emplace(num, loc);
}

}  // namespace folivant::parser::xref::detail
