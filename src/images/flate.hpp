#pragma once
// zlib compression of image samples, shared with the rest of the system.

#include <cstddef>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::images {

// Output limit of flate_decode: a few bytes of hostile input must not make
// us allocate without bound.
inline constexpr std::size_t FLATE_DECODE_LIMIT = std::size_t{1} << 30;

// zlib format at compression level 6. Does not fail.
cos::Bytes flate_encode(cos::ByteView data);

// Inflates one zlib stream. Nothing on a bad header, corrupt or truncated
// data, or output that would exceed `limit` bytes.
std::optional<cos::Bytes> flate_decode(cos::ByteView data, std::size_t limit = FLATE_DECODE_LIMIT);

}  // namespace folivant::images
