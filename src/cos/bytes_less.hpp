#pragma once
// An order on byte strings for sets, maps and sorts.

#include <algorithm>
#include <cstring>

#include "cos/bytes.hpp"

namespace folivant::cos {

// Orders byte strings as std::vector's operator< does (a prefix first).
// Spelled out because g++ 12 cannot see the bound of the vector's own
// three-way comparison once it is inlined, and warns (-Wstringop-overread)
// in optimised builds.
struct BytesLess {
    using is_transparent = void;
    bool operator()(ByteView a, ByteView b) const {
        const std::size_t common = std::min(a.size(), b.size());
        const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
        return order < 0 || (order == 0 && a.size() < b.size());
    }
};

}  // namespace folivant::cos
