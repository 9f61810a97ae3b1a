#pragma once
// The ICC profile of the sRGB output intent.

#include "cos/bytes.hpp"

namespace folivant::pdf::pdfa {

// The profile's size in bytes.
inline constexpr std::size_t srgb_profile_size = 456;

// A compact ICC version 2.1 display profile of sRGB (IEC 61966-2.1): RGB
// data, XYZ connection space, the D65 media white point, the three
// primaries adapted to the D50 connection space with the Bradford
// transform, and one tone curve (the sRGB curve, sampled) shared by the
// three channels. Computed from the published constants; the same bytes on
// every call.
cos::Bytes srgb_icc_profile();

}  // namespace folivant::pdf::pdfa
