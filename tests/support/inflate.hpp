#pragma once
// Inflating one zlib stream, strictly, for tests that check what the
// library compressed.

#include <cstddef>
#include <optional>

#include "cos/bytes.hpp"

namespace fvtest {
namespace cos = folivant::cos;

// Nothing on a bad header, corrupt or truncated data, or output that would
// exceed `limit` bytes.
std::optional<cos::Bytes> inflate(cos::ByteView data, std::size_t limit = std::size_t{1} << 30);

}  // namespace fvtest
