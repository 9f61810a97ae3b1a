#pragma once
// Number readings shared by the renderer's parsers.

#include <cmath>
#include <cstdint>
#include <optional>

#include "cos/object.hpp"

namespace folivant::render {

// A double truncated toward zero into 64 bits, saturating; NaN gives 0.
inline std::int64_t truncate_saturating(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

// An integer as it is, or a real truncated toward zero; none for other kinds.
inline std::optional<std::int64_t> integer_of(const cos::object::Object* object) {
    if (object == nullptr) return std::nullopt;
    if (const auto i = object->as_int()) return *i;
    if (const auto* d = std::get_if<double>(&object->value())) return truncate_saturating(*d);
    return std::nullopt;
}

// A double as the nearest 32-bit float; magnitudes beyond the float range
// become infinities.
inline float narrow(double v) {
    constexpr double top = 3.4028234663852886e38;
    if (v > top) return INFINITY;
    if (v < -top) return -INFINITY;
    return static_cast<float>(v);
}

// An integer or a real as a 32-bit float; none for other kinds.
inline std::optional<float> float_of(const cos::object::Object* object) {
    if (object == nullptr) return std::nullopt;
    if (const auto n = object->as_number()) return narrow(*n);
    return std::nullopt;
}

// `v` limited to the interval between a and b, given in either order.
inline float clamp_between(float v, float a, float b) {
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace folivant::render
