#pragma once
// Object headers as loosely as any reader takes them, on its normal path
// or when it rebuilds a damaged file: numbers with signs or leading zeros
// (`6 -0 obj`, `+6 +00 obj`, `6 --0 obj`), a sign right after the number
// (`6-0 obj`), `obj` right after the generation (`6 0obj`), the vertical
// tab that C's isspace adds to PDF's blanks, comments and line ends between
// the parts, a number past 32 or 64 bits (cut to its low bits). A header
// no reader of the cross-reference data looks at can still be the object
// such a reader takes, so each of them starts an extent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"

namespace folivant::pdf::verify {

// Each header's start, ascending: its number's first sign or digit, or the
// `obj` keyword itself where the number runs past 18 digits. An `obj`
// without two numbers before it (past blanks and comments) starts none,
// nor does one that a regular byte other than a digit precedes or any
// follows.
std::vector<std::uint64_t> object_header_starts(cos::ByteView data);

struct HeaderRead {
    // The object number when it is one: no minus sign, within 64 bits.
    std::optional<std::int64_t> number;
    std::size_t end = 0;  // just past `obj`
};

// The header at `pos` (blanks and comments first), spelt as
// object_header_starts finds them.
std::optional<HeaderRead> read_header(cos::ByteView data, std::size_t pos);

}  // namespace folivant::pdf::verify
