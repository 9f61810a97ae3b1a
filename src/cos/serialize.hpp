#pragma once
// Number forms of object serialisation, shared with the file writer.

#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::cos::serialize {

void write_int(Bytes& out, std::int64_t value);

// The largest magnitude the library gives a number it computes itself
// (coordinates, sizes and values of content it writes). Readers differ on
// what they take beyond it: some read the integer part of a number into a
// 32-bit integer and wrap, others refuse integer tokens outside 64 bits.
// Every number within it reads back the same everywhere.
inline constexpr double max_real = 2147483647.0;

// A number the library computes itself (from a host's argument or from
// other numbers), as it is stored in an object: held to max_real, NaN 0.
double computed(double value);

// The largest magnitude write_real writes: a number read from a file keeps
// its value up to the range of single precision, which PDF readers give
// their reals.
inline constexpr double max_written_real = 3.403e38;

// Fixed-point with at most six decimals (more for tiny magnitudes), trailing
// zeros trimmed, never an exponent, never dependent on the host's locale.
// NaN writes 0; magnitudes are held to max_written_real. A whole number too
// large for a 64-bit integer keeps a point, so that readers that take digits
// alone as a 64-bit integer read it as a real rather than failing.
void write_real(Bytes& out, double value);

}  // namespace folivant::cos::serialize
