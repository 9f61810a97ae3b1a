#pragma once
// Limits that grow with what the input holds: a floor every input gets,
// and a multiple of the input's size beyond it.

#include <cstddef>
#include <cstdint>

namespace folivant::parser {

// `floor` and `factor` times `size`; SIZE_MAX where that does not fit.
constexpr std::size_t scaled(std::size_t size, std::size_t factor, std::size_t floor) {
    if (factor != 0 && size > (SIZE_MAX - floor) / factor) return SIZE_MAX;
    return floor + size * factor;
}

}  // namespace folivant::parser
