#pragma once
// Random bytes for encryption keys, salts and initialisation vectors.

#include <cstddef>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::crypto {

// n bytes from OpenSSL's system-seeded generator, or nothing when it fails.
// There is deliberately no fallback: predictable keys are worse than an
// error the caller reports.
std::optional<cos::Bytes> random_bytes(std::size_t n);

}  // namespace folivant::crypto
