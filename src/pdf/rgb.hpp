#pragma once
// A colour of text in a new document: red, green and blue, each 0 to 1.

#include <array>

namespace folivant::pdf {

using Rgb = std::array<double, 3>;

}  // namespace folivant::pdf
