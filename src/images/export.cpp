/*
 * Encodes raw image samples as a PNG file in memory with libpng. encode_png picks the path by
 * colour: gray and RGB go to encode_plane, 8-bit CMYK is first turned into RGB, and indexed images
 * go to encode_indexed with their palette. Every path ends in write, which checks that the samples
 * fill width by height exactly, then runs write_png under setjmp with a Sink that gathers the
 * output bytes. A libpng error jumps back there and becomes a format error carrying the collected
 * message.
 */
#include "images/export.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <string>

#include "images/png_handle.hpp"

namespace folivant::images::export_ {

namespace {

// Everything below that runs between setjmp and a possible longjmp uses
// only trivially destructible objects.

struct Sink {
    // The buffer the encoded file is appended to.
    cos::Bytes* out;
    // Set when appending threw, so that the libpng error is raised only after the catch block has
    // been left.
    bool failed;
};

void write_to_memory(png_structp png, png_bytep data, std::size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    // An allocation failure must not unwind through libpng's C frames: it is
    // caught here and reported as a libpng error after the handler is left.
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (...) {
        sink->failed = true;
    }
    // png_error does not return to this callback; the write ends through the setjmp in write_png.
    if (sink->failed) png_error(png, "out of memory while writing PNG");
}

// The output is a memory buffer, so there is nothing to flush.
void flush_nothing(png_structp) {}

// The IHDR values and, for palette images, the PLTE entries, handed to write_png by pointer.
struct Layout {
    png_uint_32 width;
    png_uint_32 height;
    int depth;
    int color_type;
    const png_color* palette;  // indexed only
    int palette_len;
};

bool write_png(png_structp png, png_infop info, Sink* sink, const Layout* layout,
               const std::uint8_t* samples, std::size_t rowbytes) {
    // setjmp returns nonzero when a libpng error jumps back; false then tells write to report the
    // collected message.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, sink, write_to_memory, flush_nothing);
    png_set_IHDR(png, info, layout->width, layout->height, layout->depth, layout->color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout->palette != nullptr) png_set_PLTE(png, info, layout->palette, layout->palette_len);
    png_write_info(png, info);
    // Each row starts rowbytes after the previous one, with no padding between rows.
    for (png_uint_32 y = 0; y < layout->height; ++y) {
        png_write_row(png, samples + y * rowbytes);
    }
    png_write_end(png, nullptr);
    return true;
}

// Gray and palette images have one sample per pixel.
int channels_of(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

bool valid_depth(std::uint8_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

ImageError unsupported_depth(std::uint8_t bits) {
    return ImageError::format("unsupported bit depth " + std::to_string(bits));
}

// Writes one complete file, or fails with libpng's message (or ours, for
// samples that do not fill the image exactly).
ImageResult<cos::Bytes> write(const Layout& layout, const cos::Bytes& samples) {
    // Rows are padded to whole bytes: a 5-pixel gray row at depth 1 is 5 bits, so 1 byte; a
    // 3-pixel RGB row at depth 16 is 144 bits, so 18 bytes. The factors are widened to 64 bits
    // first so the products cannot wrap.
    const std::uint64_t row_bits = std::uint64_t{layout.width} *
                                   static_cast<std::uint64_t>(channels_of(layout.color_type)) *
                                   static_cast<std::uint64_t>(layout.depth);
    const std::uint64_t rowbytes = (row_bits + 7) / 8;
    std::uint64_t expected = 0;
    // A row size times height that overflows 64 bits also counts as a mismatch.
    if (__builtin_mul_overflow(rowbytes, std::uint64_t{layout.height}, &expected) ||
        expected != samples.size()) {
        return std::unexpected(fmt_err("image data has " + std::to_string(samples.size()) +
                                       " bytes where the size calls for " +
                                       std::to_string(expected)));
    }
    png::Messages messages{};
    png::WriteHandle handle(messages);
    if (!handle.ok()) return std::unexpected(fmt_err("cannot create PNG encoder"));
    cos::Bytes out;
    Sink sink{&out, false};
    if (!write_png(handle.png(), handle.info(), &sink, &layout, samples.data(),
                   static_cast<std::size_t>(rowbytes))) {
        return std::unexpected(fmt_err(png::describe(messages, true)));
    }
    return out;
}

std::uint8_t cmyk_component(std::uint8_t ink, std::uint8_t black) {
    // Each channel is (1 − ink/255) × (1 − black/255) × 255, so ink 128 with black 0 gives 127,
    // and black 255 gives 0 whatever the ink.
    const float v = (1.0f - static_cast<float>(ink) / 255.0f) * 255.0f *
                    (1.0f - static_cast<float>(black) / 255.0f);
    const float r = std::round(v);  // halves away from zero
    return static_cast<std::uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Bytes after the last whole group of four are dropped.
cos::Bytes cmyk_to_rgb(const cos::Bytes& cmyk) {
    const std::size_t pixels = cmyk.size() / 4;
    cos::Bytes rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = cmyk.data() + 4 * i;
        rgb[3 * i] = cmyk_component(p[0], p[3]);
        rgb[3 * i + 1] = cmyk_component(p[1], p[3]);
        rgb[3 * i + 2] = cmyk_component(p[2], p[3]);
    }
    return rgb;
}

ImageResult<cos::Bytes> encode_indexed(std::uint32_t width, std::uint32_t height, std::uint8_t bits,
                                       const cos::Bytes& palette_bytes, const cos::Bytes& samples) {
    if (!valid_depth(bits)) return std::unexpected(unsupported_depth(bits));
    // Trailing bytes that do not make a whole entry are dropped.
    std::vector<png_color> palette(palette_bytes.size() / 3);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {palette_bytes[3 * i], palette_bytes[3 * i + 1], palette_bytes[3 * i + 2]};
    }
    // More entries than PNG allows: libpng's own check reports it.
    const int count = static_cast<int>(std::min<std::size_t>(palette.size(), 65536));
    const Layout layout{width, height, bits, PNG_COLOR_TYPE_PALETTE, palette.data(), count};
    return write(layout, samples);
}

}  // namespace

ImageError fmt_err(std::string_view encoder_message) {
    return ImageError::format(std::string(encoder_message));
}

ImageResult<cos::Bytes> encode_plane(std::uint32_t width, std::uint32_t height, std::uint8_t bits,
                                     PlaneBase base, cos::Bytes samples,
                                     std::optional<SoftMask> mask) {
    if (!valid_depth(bits)) return std::unexpected(unsupported_depth(bits));
    const std::size_t n = base == PlaneBase::Gray ? 1 : 3;
    // An alpha channel is added only when image and mask are both 8-bit and of the same size;
    // otherwise the samples are written alone and the mask is not used.
    const bool merge = bits == 8 && mask && mask->bits == 8 && mask->width == width &&
                       mask->height == height;
    if (!merge) {
        const int type = base == PlaneBase::Gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
        return write(Layout{width, height, bits, type, nullptr, 0}, samples);
    }
    // The shorter of the two sets the pixel count; if either holds fewer than width times height
    // pixels, the merged buffer is short and write rejects it.
    const std::size_t pixels = std::min(samples.size() / n, mask->data.size());
    cos::Bytes merged(pixels * (n + 1));
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* out = merged.data() + i * (n + 1);
        std::copy_n(samples.data() + i * n, n, out);
        out[n] = mask->data[i];
    }
    const int type = base == PlaneBase::Gray ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA;
    // Depth 8 is given directly since the merge happens only at 8 bits.
    return write(Layout{width, height, 8, type, nullptr, 0}, merged);
}

ImageResult<cos::Bytes> encode_png(std::uint32_t width, std::uint32_t height, std::uint8_t bits,
                                   PngColor color, cos::Bytes samples,
                                   std::optional<SoftMask> mask) {
    return std::visit(
        [&](auto& c) -> ImageResult<cos::Bytes> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, PngColor::Gray>) {
                return encode_plane(width, height, bits, PlaneBase::Gray, std::move(samples),
                                    std::move(mask));
            } else if constexpr (std::is_same_v<C, PngColor::Rgb>) {
                return encode_plane(width, height, bits, PlaneBase::Rgb, std::move(samples),
                                    std::move(mask));
            } else if constexpr (std::is_same_v<C, PngColor::Cmyk>) {
                // The converted samples are 8-bit RGB, so an 8-bit mask of the same size can still
                // be merged.
                if (bits != 8) return std::unexpected(fmt_err("only 8-bit CMYK images can be exported"));
                return encode_plane(width, height, 8, PlaneBase::Rgb, cmyk_to_rgb(samples),
                                    std::move(mask));
            } else {
                // The mask is not passed on for indexed images.
                return encode_indexed(width, height, bits, c.palette, samples);
            }
        },
        color.value);
}

}  // namespace folivant::images::export_
