#pragma once
// The platform JPEG decoder (libjpeg-turbo) behind calls that cannot jump
// out: errors come back as no result and warnings are silenced.

#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::render::xobject {

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;  // 1, 3 or 4
};

// Takes a frame's rows as they are decoded: 8 bits per sample, grey, RGB or
// CMYK, from the top.
class JpegSink {
public:
    // The frame as stored, before anything is decoded: how many times
    // smaller in each direction it is decoded (1, 2, 4 or 8: libjpeg-turbo
    // scales in the DCT, for much less than the work of decoding every
    // pixel), or 0 to refuse it.
    virtual std::uint32_t reduction(const JpegFrame& stored) = 0;
    // The frame as decoded (each side the stored one's divided by the
    // reduction, rounded up), before any row: a buffer for one row (width ×
    // components bytes), or null to refuse the frame.
    virtual std::uint8_t* begin(const JpegFrame& frame) = 0;
    // The buffer holds the next row.
    virtual void row() = 0;

protected:
    ~JpegSink() = default;
};

// Decodes the frame into `sink`, one row at a time. False for undecodable
// data, other component counts or precisions, and a frame the sink refuses
// (told before any sample is decoded).
bool read_jpeg(cos::ByteView data, JpegSink& sink);

}  // namespace folivant::render::xobject
