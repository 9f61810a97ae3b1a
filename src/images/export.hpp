#pragma once
// Raw samples taken out of a PDF written as a PNG file: samples kept as they
// are wherever PNG can hold them, CMYK converted to RGB, an 8-bit soft mask
// of the same size merged in as alpha. The file holds IHDR, PLTE (indexed
// only), IDAT and IEND, nothing else, and is not interlaced.
//
// The namespace is `export_` because `export` is a C++ keyword.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "cos/bytes.hpp"
#include "images/image.hpp"

namespace folivant::images::export_ {

struct PngColor {
    struct Gray {};
    struct Rgb {};
    struct Cmyk {};  // 8 bits only, written as RGB
    struct Indexed {
        cos::Bytes palette;  // RGB triples, written unchanged as PLTE
    };

    std::variant<Gray, Rgb, Cmyk, Indexed> value;
};

// The colour types encode_plane writes, alpha added when a mask merges.
enum class PlaneBase : std::uint8_t { Gray, Rgb };

// `samples`: rows packed as in PDF and PNG, each row byte-aligned, 16-bit
// samples big-endian. `mask`, if any, holds raw samples.
ImageResult<cos::Bytes> encode_png(std::uint32_t width, std::uint32_t height, std::uint8_t bits,
                                   PngColor color, cos::Bytes samples,
                                   std::optional<SoftMask> mask);

ImageResult<cos::Bytes> encode_plane(std::uint32_t width, std::uint32_t height, std::uint8_t bits,
                                     PlaneBase base, cos::Bytes samples,
                                     std::optional<SoftMask> mask);

// A failure of the PNG encoder, as a Format error with its message.
ImageError fmt_err(std::string_view encoder_message);

}  // namespace folivant::images::export_
