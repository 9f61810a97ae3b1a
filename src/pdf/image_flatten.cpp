/*
 * Composites a Flate-compressed image that has a soft mask onto white and returns an opaque Flate
 * image. flatten_onto_white decodes the mask and the samples, and requires each to decode to
 * exactly the size the dimensions give. It then blends every channel of every pixel with
 * over_white and re-encodes the result. Indexed images are expanded through their palette into
 * their base colour space. Any mismatch gives nothing instead of a partial image.
 */
#include "pdf/image_flatten.hpp"

#include <cstdint>
#include <variant>

#include "images/flate.hpp"
#include "parser/filters/filters.hpp"

namespace folivant::pdf::image {

namespace {

using images::ColorSpace;

// Samples big-endian, one or two bytes wide, as PNG rows hold them.
std::uint32_t sample(const cos::Bytes& data, std::size_t index, std::size_t width) {
    if (width == 1) return data[index];
    // Two-byte samples take the high byte first: 0x12 then 0x34 gives 0x1234.
    return (std::uint32_t{data[2 * index]} << 8) | data[2 * index + 1];
}

void put_sample(cos::Bytes& data, std::size_t index, std::size_t width, std::uint32_t v) {
    if (width == 1) {
        data[index] = static_cast<std::uint8_t>(v);
        return;
    }
    data[2 * index] = static_cast<std::uint8_t>(v >> 8);
    data[2 * index + 1] = static_cast<std::uint8_t>(v);
}

// c * a + white * (1 - a), all in 0..max, rounded.
std::uint32_t over_white(std::uint32_t c, std::uint32_t a, std::uint32_t max) {
    // For example, with max 255, c 0 and a 128, the sum is 255 * 127 = 32385; adding 127 and
    // dividing by 255 gives 127, a mid grey.
    const std::uint64_t sum = std::uint64_t{c} * a + std::uint64_t{max} * (max - a);
    return static_cast<std::uint32_t>((sum + max / 2) / max);
}

std::size_t components(const ColorSpace& space) {
    if (std::holds_alternative<ColorSpace::Gray>(space.value)) return 1;
    if (std::holds_alternative<ColorSpace::Cmyk>(space.value)) return 4;
    // Gray counts one channel, CMYK four, and any other space three.
    return 3;
}

}  // namespace

std::optional<images::Image> flatten_onto_white(const images::Image& image) {
    // DCT data is never decoded here, so only Flate images can be flattened.
    if (!image.alpha || image.filter != images::Filter::FlateDecode) return std::nullopt;
    const images::SoftMask& mask = *image.alpha;
    if (mask.width != image.width || mask.height != image.height ||
        (mask.bits != 8 && mask.bits != 16)) {
        return std::nullopt;
    }
    const std::size_t pixels = std::size_t{image.width} * image.height;
    // An 8-bit mask gives one byte per alpha value and a 16-bit mask gives two.
    const std::size_t alpha_width = mask.bits / 8u;
    const auto alpha = parser::filters::flate_decode(mask.data, pixels * alpha_width);
    if (!alpha || alpha->size() != pixels * alpha_width) return std::nullopt;

    const auto* indexed = std::get_if<ColorSpace::Indexed>(&image.color_space.value);
    // width is the number of bytes per colour sample, and indices are one byte. Depths below 8
    // give 0 and are refused, as are samples wider than the alpha, a Decode array, or an indexed
    // image not at 8 bits.
    const std::size_t width = indexed ? 1 : image.bits / 8u;
    if (width == 0 || width > alpha_width || image.decode || (indexed && image.bits != 8)) {
        return std::nullopt;
    }
    const std::size_t in_channels = indexed ? 1 : components(image.color_space);
    const auto samples = parser::filters::flate_decode(image.data, pixels * in_channels * width);
    if (!samples || samples->size() != pixels * in_channels * width) return std::nullopt;

    const std::size_t channels = indexed ? components(*indexed->base) : in_channels;
    // max is 255 for one-byte samples and 65535 for two-byte samples.
    const std::uint32_t max = (1u << (8 * width)) - 1;
    cos::Bytes out(pixels * channels * width);
    for (std::size_t p = 0; p < pixels; ++p) {
        // A 16-bit alpha over 8-bit colour keeps only its high byte, so 0xABCD becomes 0xAB.
        const std::uint32_t a = sample(*alpha, p, alpha_width) >> (8 * (alpha_width - width));
        for (std::size_t c = 0; c < channels; ++c) {
            std::uint32_t v = 0;
            if (indexed) {
                // Each index selects `channels` consecutive palette bytes; an entry past the end
                // of the palette reads as 0.
                const std::size_t entry = std::size_t{(*samples)[p]} * channels + c;
                v = entry < indexed->palette.size() ? indexed->palette[entry] : 0;
            } else {
                v = sample(*samples, p * channels + c, width);
            }
            put_sample(out, p * channels + c, width, over_white(v, a, max));
        }
    }

    images::Image flat;
    flat.data = images::flate_encode(out);
    // An indexed image takes its base space, so the output needs no palette.
    flat.color_space = indexed ? ColorSpace(*indexed->base) : image.color_space;
    flat.width = image.width;
    flat.height = image.height;
    flat.bits = static_cast<std::uint8_t>(8 * width);
    flat.filter = images::Filter::FlateDecode;
    return flat;
}

}  // namespace folivant::pdf::image
