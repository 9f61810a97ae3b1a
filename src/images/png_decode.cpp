/*
 * Decodes a PNG held in memory into an Image whose samples keep the file's depth and packing, then
 * recompresses them with zlib. from_png calls read_header and read_rows, each setting its own
 * setjmp target, and sizes the sample buffer from the header, checking for overflow and against
 * SAMPLE_LIMIT before allocating. The colour type then shapes the result: a palette becomes an
 * Indexed space over RGB, an alpha channel is split off into a soft mask, and gray and RGB pass
 * through. Source is the cursor that read_from_memory advances for libpng.
 */
#include "images/png_decode.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "images/flate.hpp"
#include "images/png_handle.hpp"

namespace folivant::images::png_decode {

namespace {

// Everything below that runs between setjmp and a possible longjmp uses
// only trivially destructible objects.

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    // Bytes already handed to libpng; kept at most size by read_from_memory.
    std::size_t pos;
};

struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int depth;
    int color_type;
    int interlace;
    // Returned by png_set_interlace_handling: 1 for a plain image, 7 for Adam7; read_rows reads
    // every row once per pass.
    int passes;
    // libpng's own row size, compared with the computed one before any row is read.
    std::size_t libpng_rowbytes;
    png_colorp palette;  // owned by libpng's info struct
    int palette_len;
    png_bytep trans;     // owned by libpng's info struct
    int trans_len;
};

void read_from_memory(png_structp png, png_bytep out, std::size_t length) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    // Compares against the remaining count so the test cannot wrap; png_error longjmps to the
    // active setjmp and does not return.
    if (length > src->size - src->pos) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

bool read_header(png_structp png, png_infop info, Source* src, Header* h) {
    // Yields false when any libpng call below jumps back here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, src, read_from_memory);
    png_read_info(png, info);
    png_get_IHDR(png, info, &h->width, &h->height, &h->depth, &h->color_type, &h->interlace,
                 nullptr, nullptr);
    h->libpng_rowbytes = png_get_rowbytes(png, info);
    if (png_get_valid(png, info, PNG_INFO_PLTE) != 0) {
        png_get_PLTE(png, info, &h->palette, &h->palette_len);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_get_tRNS(png, info, &h->trans, &h->trans_len, nullptr);
    }
    // De-interlacing only rearranges rows; it changes no sample.
    h->passes = png_set_interlace_handling(png);
    return true;
}

// Each pass fills its pixels into the full-size rows.
bool read_rows(png_structp png, std::uint8_t* buffer, std::size_t rowbytes, png_uint_32 height,
               int passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_start_read_image(png);
    for (int pass = 0; pass < passes; ++pass) {
        // libpng merges each pass into the full rows, so the buffer keeps the earlier passes'
        // pixels between passes.
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, buffer + y * rowbytes, nullptr);
    }
    return true;
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// libpng names a missing palette only as a chunk-order problem; a walk over
// the chunk headers tells the real cause.
bool palette_missing(cos::ByteView data) {
    // The colour-type byte follows the 8-byte signature, the IHDR length and type (8) and then
    // width, height and depth (4 + 4 + 1), giving 25.
    constexpr std::size_t ihdr_color_type = 8 + 8 + 9;
    if (data.size() <= ihdr_color_type || data[ihdr_color_type] != PNG_COLOR_TYPE_PALETTE) return false;
    std::size_t pos = 8;
    // Each chunk is a 4-byte length, 4-byte type, the data and a 4-byte CRC, so at least 12 bytes.
    while (data.size() - pos >= 12) {
        const std::uint32_t length = be32(data.data() + pos);
        const std::string_view type = cos::as_text(data.subspan(pos + 4, 4));
        if (type == "PLTE") return false;
        if (type == "IDAT") return true;
        // A length running past the end stops the walk without an answer.
        if (length > data.size() - pos - 12) break;
        pos += 12 + std::size_t{length};
    }
    return false;
}

int samples_per_pixel(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // gray, palette
    }
}

ImageError format(std::string message) { return ImageError::format(std::move(message)); }

// Indexed colour space from the palette, and at depth 8 the mask that tRNS
// gives each pixel.
Image indexed_image(const Header& h, const cos::Bytes& samples) {
    Image image;
    cos::Bytes palette;
    palette.reserve(static_cast<std::size_t>(h.palette_len) * 3);
    for (int i = 0; i < h.palette_len; ++i) {
        palette.push_back(h.palette[i].red);
        palette.push_back(h.palette[i].green);
        palette.push_back(h.palette[i].blue);
    }
    // An empty palette still yields hival 0, and hival never exceeds 255.
    const int entries = std::max(h.palette_len, 1);
    const auto hival = static_cast<std::uint8_t>(std::min(entries - 1, 255));
    image.color_space = ColorSpace::indexed(std::move(palette), ColorSpace::rgb(), hival);
    // Only at depth 8 does each byte hold exactly one index; lower depths pack several indices per
    // byte and get no mask.
    if (h.depth == 8 && h.trans != nullptr) {
        cos::Bytes mask(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const int index = samples[i];
            // Indices beyond the tRNS table are opaque: with trans_len 2, index 5 gets alpha 255.
            mask[i] = index < h.trans_len ? h.trans[index] : 255;
        }
        image.alpha = SoftMask{flate_encode(mask), h.width, h.height, 8};
    }
    image.data = flate_encode(samples);
    return image;
}

Image split_image(const Header& h, const cos::Bytes& samples, std::size_t channels) {
    // Alpha colour types come at depths 8 or 16, so a sample takes one or two bytes.
    const std::size_t n = h.depth == 16 ? 2 : 1;
    auto [color, alpha] = split_alpha(samples, channels, n);
    Image image;
    image.color_space = channels == 1 ? ColorSpace::gray() : ColorSpace::rgb();
    image.data = flate_encode(color);
    // The mask keeps the image's own depth.
    image.alpha = SoftMask{flate_encode(alpha), h.width, h.height, static_cast<std::uint8_t>(h.depth)};
    return image;
}

}  // namespace

ImageResult<Image> from_png(cos::ByteView data) {
    png::Messages messages{};
    png::ReadHandle handle(messages);
    if (!handle.ok()) return std::unexpected(format("cannot create PNG decoder"));

    Source source{data.data(), data.size(), 0};
    Header h{};
    if (!read_header(handle.png(), handle.info(), &source, &h)) {
        // A palette image whose IDAT precedes any PLTE gets a specific message instead of
        // libpng's.
        if (palette_missing(data)) return std::unexpected(format("indexed PNG without a palette"));
        return std::unexpected(format(png::describe(messages, false)));
    }
    // Also checked after a successful header read, since h.palette stays null whenever no valid
    // PLTE was seen.
    if (h.color_type == PNG_COLOR_TYPE_PALETTE && h.palette == nullptr) {
        return std::unexpected(format("indexed PNG without a palette"));
    }

    // Computed in 64 bits from the header: width 1000, RGBA at depth 16 gives 1000 × 4 × 16 =
    // 64000 bits, 8000 bytes per row.
    const std::uint64_t row_bits = std::uint64_t{h.width} *
                                   static_cast<std::uint64_t>(samples_per_pixel(h.color_type)) *
                                   static_cast<std::uint64_t>(h.depth);
    // Rounds up for sub-byte samples: 5 gray pixels at depth 1 make 5 bits, 1 byte.
    const std::uint64_t rowbytes = (row_bits + 7) / 8;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(rowbytes, std::uint64_t{h.height}, &total)) {
        return std::unexpected(format("png output buffer size overflow"));
    }
    if (total > SAMPLE_LIMIT) {
        return std::unexpected(format("png image too large (" + std::to_string(total) +
                                      " bytes of samples)"));
    }
    // Rows are laid out with this size; a different size from libpng would make png_read_row write
    // across row boundaries.
    if (rowbytes != h.libpng_rowbytes) {
        return std::unexpected(format("png row size mismatch"));
    }

    // The cast cannot truncate once total is at most SAMPLE_LIMIT.
    cos::Bytes samples(static_cast<std::size_t>(total));
    if (!read_rows(handle.png(), samples.data(), static_cast<std::size_t>(rowbytes), h.height,
                   h.passes)) {
        return std::unexpected(format(png::describe(messages, false)));
    }

    Image image;
    switch (h.color_type) {
        case PNG_COLOR_TYPE_PALETTE: image = indexed_image(h, samples); break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: image = split_image(h, samples, 1); break;
        case PNG_COLOR_TYPE_RGB_ALPHA: image = split_image(h, samples, 3); break;
        case PNG_COLOR_TYPE_RGB:
            image.color_space = ColorSpace::rgb();
            image.data = flate_encode(samples);
            break;
        // Gray, and any colour type not listed above.
        default:
            image.color_space = ColorSpace::gray();
            image.data = flate_encode(samples);
            break;
    }
    image.width = h.width;
    image.height = h.height;
    image.bits = static_cast<std::uint8_t>(h.depth);
    image.filter = Filter::FlateDecode;
    return image;
}

std::pair<cos::Bytes, cos::Bytes> split_alpha(cos::ByteView samples, std::size_t channels,
                                              std::size_t bytes_per_sample) {
    const std::size_t color_bytes = channels * bytes_per_sample;
    const std::size_t pixel = color_bytes + bytes_per_sample;
    // pixel is zero only when bytes_per_sample is zero; the guard avoids dividing by it. With 3
    // channels of 2 bytes a pixel is 8 bytes: 6 colour, 2 alpha.
    const std::size_t count = pixel == 0 ? 0 : samples.size() / pixel;
    cos::Bytes color(count * color_bytes);
    cos::Bytes alpha(count * bytes_per_sample);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = samples.data() + i * pixel;
        std::memcpy(color.data() + i * color_bytes, p, color_bytes);
        std::memcpy(alpha.data() + i * bytes_per_sample, p + color_bytes, bytes_per_sample);
    }
    return {std::move(color), std::move(alpha)};
}

}  // namespace folivant::images::png_decode
