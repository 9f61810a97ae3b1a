#pragma once
// What PDF/A asks of an embedded ICC profile, read from its header (the
// validators read no more): its version, its device class and its colour
// space, which must also agree with the number of components the PDF
// gives it.

#include <cstdint>
#include <optional>
#include <string>

#include "cos/bytes.hpp"

namespace folivant::pdf::edit {

struct IccUse {
    std::uint8_t part = 2;  // of ISO 19005
    // An output intent's destination profile, which only output and display
    // profiles can be; else the profile of an ICCBased colour space.
    bool output = false;
    std::optional<std::int64_t> components;  // /N, when given
};

// The first fault of the profile for that use, as a phrase naming it
// ("an ICC profile of version 4 (PDF/A-1 allows only version 2)"); none
// when it has none.
std::optional<std::string> icc_fault(cos::ByteView profile, const IccUse& use);

// The components of the profile's colour space: 1 for grey, 3 for RGB and
// Lab, 4 for CMYK; none for any other or a profile that cannot be read.
std::optional<std::int64_t> icc_components(cos::ByteView profile);

}  // namespace folivant::pdf::edit
