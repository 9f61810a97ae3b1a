#pragma once
// The row filters of PNG for 8-bit RGBA rows, chosen row by row: each row
// takes the filter whose output has the smallest sum of magnitudes (bytes
// read as signed), which favours the runs of small values deflate
// compresses best.

#include <cstddef>
#include <cstdint>
#include <span>

namespace folivant::images::png_filter {

enum class Type : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Filters one row of straight RGBA bytes (a positive multiple of four) into
// `out`, one byte longer: the filter type, then the filtered bytes. `prior`
// is the row above, all zeros for the first row.
void filter_row(std::span<const std::uint8_t> raw, std::span<const std::uint8_t> prior, std::span<std::uint8_t> out);

}  // namespace folivant::images::png_filter
