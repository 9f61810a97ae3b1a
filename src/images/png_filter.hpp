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

// Filters the rows of `rows`, each `row_bytes` long (a positive multiple of
// four), into `out`, which holds for each row its filter type byte and then
// its filtered bytes: rows.size() / row_bytes × (row_bytes + 1) bytes.
void filter_rows(std::span<const std::uint8_t> rows, std::size_t row_bytes, std::span<std::uint8_t> out);

}  // namespace folivant::images::png_filter
