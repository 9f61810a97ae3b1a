#pragma once
// Integers read from image dictionaries, where writers also put reals.

#include <cstdint>
#include <optional>

#include "cos/object.hpp"
#include "fonts/saturate.hpp"

namespace folivant::pdf::extract_image {

// An integer as it is, a real truncated toward zero (NaN 0, clamped to the
// 64-bit range); any other kind gives none.
inline std::optional<std::int64_t> integer_value(const cos::object::Object& value) {
    if (const auto i = value.as_int()) return *i;
    if (const auto* d = std::get_if<double>(&value.value())) return fonts::saturate_trunc<std::int64_t>(*d);
    return std::nullopt;
}

}  // namespace folivant::pdf::extract_image
