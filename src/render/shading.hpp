#pragma once
// Axial and radial shadings painted by the sh operator.

#include <optional>
#include <string_view>
#include <vector>

#include "cos/object.hpp"

namespace folivant::render::shading {

// Colour stops evaluated per shading, whatever the painted area.
inline constexpr int stop_count = 32;

// The numbers of an array written directly in the dictionary under `key`
// (a reference is not followed); none for anything else.
std::optional<std::vector<float>> floats(const cos::object::Dict& dict, std::string_view key);

}  // namespace folivant::render::shading
