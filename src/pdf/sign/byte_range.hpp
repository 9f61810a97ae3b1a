#pragma once
// The byte range of a signature dictionary and the container written into
// its /Contents placeholder.

#include <cstddef>
#include <optional>

#include "cos/bytes.hpp"
#include "pdf/sign/options.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

// Lower-case hexadecimal, two digits per byte.
std::string hex_encode(cos::ByteView data);

// Ends phase 1 on the whole prepared file: writes "0 a b c" into the 48
// spaces at `byte_range_at`, where a is `contents_at` (the placeholder's
// "<") and b the offset just after its ">", and cuts out the bytes to sign.
SignResult<SigningSession> finish_preparation(cos::Bytes prepared, std::size_t byte_range_at,
                                              std::size_t contents_at, std::size_t reserve);

// Writes the container's hexadecimal form over the placeholder's first
// digits (TooLarge when it needs more than the reserve).
SignResult<cos::Bytes> complete(SigningSession session, cos::ByteView container);

// Where the last signature dictionary's placeholder lies, found through its
// /ByteRange: the last one whose four numbers leave a gap that starts with
// "<" and ends with ">", its second range ending with the file.
struct Placeholder {
    std::size_t open = 0;   // the "<"
    std::size_t close = 0;  // the ">"
    std::size_t end = 0;    // where the second range ends
};
SignResult<Placeholder> find_placeholder(cos::ByteView prepared);

}  // namespace folivant::pdf::sign
