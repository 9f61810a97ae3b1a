#pragma once
// Number forms of object serialisation, shared with the file writer.

#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::cos::serialize {

void write_int(Bytes& out, std::int64_t value);

// The largest magnitude a real number is written with. Readers differ on
// what they take beyond it: some read the integer part of a number into a
// 32-bit integer and wrap, others refuse integer tokens outside 64 bits.
// Every number within it reads back the same everywhere.
inline constexpr double max_real = 2147483647.0;

// Fixed-point with at most six decimals (more for tiny magnitudes), trailing
// zeros trimmed, never an exponent, never dependent on the host's locale.
// NaN writes 0; magnitudes are held to max_real.
void write_real(Bytes& out, double value);

}  // namespace folivant::cos::serialize
