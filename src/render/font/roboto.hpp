#pragma once
// The two fallback fonts stored in the library (Roboto Regular and Bold,
// TrueType), for text whose font brings no usable program.

#include "cos/bytes.hpp"

namespace folivant::render::font {

cos::ByteView roboto(bool bold);

}  // namespace folivant::render::font
