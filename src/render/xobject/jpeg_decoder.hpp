#pragma once
// The platform JPEG decoder (libjpeg-turbo) behind a call that cannot jump
// out: errors come back as no result and warnings are silenced.

#include <cstdint>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::render::xobject {

struct JpegSamples {
    cos::Bytes samples;  // 8 bits per sample: grey, RGB or CMYK, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;  // 1, 3 or 4
};

// Decodes the frame. None for undecodable data, other component counts, or
// a frame declaring more than `max_pixels` pixels (checked before any
// sample is decoded).
std::optional<JpegSamples> decode_jpeg_samples(cos::ByteView data, std::uint64_t max_pixels);

}  // namespace folivant::render::xobject
