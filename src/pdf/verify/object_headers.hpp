#pragma once
// Where the object headers of a file start, by the loosest reading that any
// reader's rebuild of a damaged file takes: readers that rebuild by tokens
// take a comment between the number, the generation and `obj`, and a
// number past 32 bits (cut to its low bits). A header no reader of the cross-reference data looks at can still
// be the object such a reader takes, so each of them starts an extent.

#include <cstdint>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

// Each header's start, ascending: its number's first digit, or the `obj`
// keyword itself where the number runs past 18 digits. An `obj` without
// two numbers before it (past blanks and comments) starts none, nor does
// one that is part of a longer word.
std::vector<std::uint64_t> object_header_starts(cos::ByteView data);

}  // namespace folivant::pdf::verify
