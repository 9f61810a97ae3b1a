#pragma once
// Conversions of computed font values to integer fields. Hostile fonts can
// push any value out of range; the result is clamped (NaN gives 0) instead
// of being undefined.

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace folivant::fonts {

// Truncates toward zero, then clamps to the range of I.
template <std::integral I>
I saturate_trunc(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (value <= lo) return std::numeric_limits<I>::min();
    if (value >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

// Rounds to the nearest integer, halves away from zero, then clamps.
template <std::integral I>
I saturate_round(double value) {
    return saturate_trunc<I>(std::round(value));
}

// Clamps an integer of a wider type into I.
template <std::integral I, std::integral W>
I clamp_int(W value) {
    if (std::cmp_less(value, std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (std::cmp_greater(value, std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

}  // namespace folivant::fonts
