#pragma once
// Number forms of object serialisation, shared with the file writer.

#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::cos::serialize {

void write_int(Bytes& out, std::int64_t value);

// Fixed-point with at most six decimals (more for tiny magnitudes), trailing
// zeros trimmed, never an exponent, never dependent on the host's locale.
void write_real(Bytes& out, double value);

}  // namespace folivant::cos::serialize
