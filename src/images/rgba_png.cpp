#include "images/rgba_png.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <string>

#include "images/png_filter.hpp"

namespace folivant::images {

namespace {

constexpr int deflate_level = 6;
// The largest IDAT chunk written; the zlib stream is split at this size.
constexpr std::size_t idat_chunk_bytes = std::size_t{1} << 18;
// PNG limits widths and heights to 31 bits.
constexpr std::uint32_t max_side = 0x7FFFFFFF;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put_u32(cos::Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void put_chunk(cos::Bytes& out, std::string_view type, cos::ByteView data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    cos::append(out, type);
    cos::append(out, data);
    put_u32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

}  // namespace

ImageResult<cos::Bytes> encode_rgba_png(std::uint32_t width, std::uint32_t height, const RgbaRows& rows,
                                        std::span<std::uint8_t> work) {
    const std::size_t row_bytes = std::size_t{width} * 4;
    std::size_t filtered_size = 0;
    if (width == 0 || height == 0 || width > max_side || height > max_side ||
        __builtin_mul_overflow(row_bytes + 1, std::size_t{height}, &filtered_size)) {
        return std::unexpected(ImageError::format("a PNG cannot be " + std::to_string(width) + "x" +
                                                  std::to_string(height) + " pixels"));
    }

    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* filtered = work.data();
    if (work.size() < filtered_size) {
        own = std::make_unique_for_overwrite<std::uint8_t[]>(filtered_size);
        filtered = own.get();
    }
    {
        cos::Bytes current(row_bytes);
        cos::Bytes above(row_bytes);
        rows(height - 1, current);
        for (std::uint32_t y = height; y-- > 0;) {
            if (y > 0) {
                rows(y - 1, above);
            } else {
                std::fill(above.begin(), above.end(), 0);  // zeros above the first row
            }
            png_filter::filter_row(current, above, {filtered + std::size_t{y} * (row_bytes + 1), row_bytes + 1});
            current.swap(above);
        }
    }

    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(deflate_level));
    if (!compressor) return std::unexpected(ImageError::format("cannot create the deflate compressor"));
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered_size);
    auto zlib = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    const std::size_t zlib_size =
        libdeflate_zlib_compress(compressor.get(), filtered, filtered_size, zlib.get(), bound);
    if (zlib_size == 0) return std::unexpected(ImageError::format("deflate output does not fit its bound"));
    own.reset();

    cos::Bytes out;
    out.reserve(8 + 25 + zlib_size + (zlib_size / idat_chunk_bytes + 1) * 12 + 12);
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    cos::append(out, cos::ByteView(signature));
    cos::Bytes header;
    put_u32(header, width);
    put_u32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", header);
    for (std::size_t at = 0; at < zlib_size; at += idat_chunk_bytes) {
        put_chunk(out, "IDAT", {zlib.get() + at, std::min(idat_chunk_bytes, zlib_size - at)});
    }
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace folivant::images
