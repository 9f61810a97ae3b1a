#pragma once
// The identity of a resource in one page render's caches.

#include <compare>
#include <cstdint>

#include "cos/object.hpp"

namespace folivant::render::content {

// Its reference when it is one, else the address of the direct object
// (which lives as long as the reader).
struct ObjectKey {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    const void* direct = nullptr;
    auto operator<=>(const ObjectKey&) const = default;
};

ObjectKey key_of(const cos::object::Object& entry);

}  // namespace folivant::render::content
