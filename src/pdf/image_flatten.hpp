#pragma once
// An image with transparency made opaque for files that may not hold soft
// masks: every pixel composited onto white.

#include <optional>

#include "images/image.hpp"

namespace folivant::pdf::image {

// The image drawn over a white background, without alpha: grey and RGB
// images keep their colour space and depth; an indexed image becomes 8-bit
// samples of its base space. Nothing when the image has no alpha or its
// data does not decode to the size its dimensions give.
std::optional<images::Image> flatten_onto_white(const images::Image& image);

}  // namespace folivant::pdf::image
