#pragma once
// PNG files turned into images for embedding: samples exactly as the file
// stores them (no palette expansion, no depth change, sub-byte samples
// packed), recompressed with zlib; alpha split off into a soft mask.

#include <cstddef>
#include <utility>

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::images::png_decode {

// Refuse headers whose decoded samples would exceed this, before
// allocating anything.
inline constexpr std::size_t SAMPLE_LIMIT = std::size_t{1} << 30;

ImageResult<Image> from_png(cos::ByteView data);

// Splits interleaved pixels of `channels` colour samples plus one alpha
// sample, each `bytes_per_sample` wide, into the colour and alpha planes.
// A trailing partial pixel is dropped.
std::pair<cos::Bytes, cos::Bytes> split_alpha(cos::ByteView samples, std::size_t channels,
                                              std::size_t bytes_per_sample);

}  // namespace folivant::images::png_decode
