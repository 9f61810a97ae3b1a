#pragma once
// The PDF object that names an image's colour space.

#include "cos/object.hpp"
#include "images/image.hpp"

namespace folivant::pdf::edit {

// DeviceGray, DeviceRGB, DeviceCMYK, or [/Indexed base hival (palette)]
// with the palette as a literal string.
cos::object::Object color_space_object(const images::ColorSpace& space);

}  // namespace folivant::pdf::edit
