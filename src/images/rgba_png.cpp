#include "images/rgba_png.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include "images/png_filter.hpp"

namespace folivant::images {

namespace {

// The largest IDAT chunk written; the zlib stream is split at this size.
constexpr std::size_t idat_chunk_bytes = std::size_t{1} << 18;
// zlib takes its input in pieces counted in 32 bits.
constexpr std::size_t deflate_piece_bytes = std::size_t{1} << 30;
// PNG limits widths and heights to 31 bits.
constexpr std::uint32_t max_side = 0x7FFFFFFF;
// The most filtered bytes encoded, 16 GiB: far beyond any page the renderer
// allows, and far below what an allocator refuses outright.
constexpr std::size_t max_filtered_bytes = std::size_t{1} << 34;

void put_u32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24), at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8), at[3] = static_cast<std::uint8_t>(v);
}

// Closes the chunk whose length field starts at `start` and whose data runs
// to the end of `out`: its length, then its CRC.
void close_chunk(cos::Bytes& out, std::size_t start) {
    put_u32(out.data() + start, static_cast<std::uint32_t>(out.size() - start - 8));
    const uLong crc = crc32_z(crc32(0, nullptr, 0), out.data() + start + 4, out.size() - start - 4);
    out.resize(out.size() + 4);
    put_u32(out.data() + out.size() - 4, static_cast<std::uint32_t>(crc));
}

void put_chunk(cos::Bytes& out, std::string_view type, cos::ByteView data) {
    const std::size_t start = out.size();
    out.resize(start + 4);
    cos::append(out, type);
    cos::append(out, data);
    close_chunk(out, start);
}

// Memory that may be refused: null then, never an exception.
std::unique_ptr<std::uint8_t[]> try_allocate(std::size_t n) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

ImageError out_of_memory(std::size_t n) {
    return ImageError::format("cannot allocate " + std::to_string(n) + " bytes for the PNG");
}

struct Deflater {
    z_stream stream{};
    bool open = false;
    ~Deflater() {
        if (open) deflateEnd(&stream);
    }
};

// The filtered rows as one zlib stream in IDAT chunks appended to `out`.
// Run-length matching only: filtered page rows are mostly runs (flat areas
// and rows equal to the one above), which it finds in one pass without the
// hash chains of the general matcher.
std::expected<void, ImageError> put_idat(cos::Bytes& out, const std::uint8_t* filtered, std::size_t size) {
    Deflater deflater;
    z_stream& z = deflater.stream;
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) {
        return std::unexpected(ImageError::format("cannot start the deflate stream"));
    }
    deflater.open = true;
    std::size_t left = size;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const std::size_t start = out.size();
        out.resize(start + 8 + idat_chunk_bytes);
        std::copy_n("IDAT", 4, out.begin() + static_cast<std::ptrdiff_t>(start) + 4);
        z.next_out = out.data() + start + 8;
        z.avail_out = static_cast<uInt>(idat_chunk_bytes);
        while (z.avail_out > 0 && status != Z_STREAM_END) {
            if (z.avail_in == 0 && left > 0) {
                const std::size_t piece = std::min(left, deflate_piece_bytes);
                z.next_in = const_cast<Bytef*>(filtered + (size - left));  // zlib does not write its input
                z.avail_in = static_cast<uInt>(piece);
                left -= piece;
            }
            status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                return std::unexpected(ImageError::format("deflate failed with status " + std::to_string(status)));
            }
        }
        const std::size_t produced = idat_chunk_bytes - z.avail_out;
        if (produced == 0) {
            out.resize(start);
            continue;
        }
        out.resize(start + 8 + produced);
        close_chunk(out, start);
    }
    return {};
}

}  // namespace

ImageResult<cos::Bytes> encode_rgba_png(std::uint32_t width, std::uint32_t height, const RgbaRows& rows,
                                        std::span<std::uint8_t> work) {
    const std::size_t row_bytes = std::size_t{width} * 4;
    std::size_t filtered_size = 0;
    if (width == 0 || height == 0 || width > max_side || height > max_side ||
        __builtin_mul_overflow(row_bytes + 1, std::size_t{height}, &filtered_size) ||
        filtered_size > max_filtered_bytes) {
        return std::unexpected(ImageError::format("a PNG cannot be " + std::to_string(width) + "x" +
                                                  std::to_string(height) + " pixels"));
    }

    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* filtered = work.data();
    if (work.size() < filtered_size) {
        own = try_allocate(filtered_size);
        if (!own) return std::unexpected(out_of_memory(filtered_size));
        filtered = own.get();
    }
    {
        // The row being filtered and the one above it.
        const auto two_rows = try_allocate(2 * row_bytes);
        if (!two_rows) return std::unexpected(out_of_memory(2 * row_bytes));
        std::span<std::uint8_t> current(two_rows.get(), row_bytes);
        std::span<std::uint8_t> above(two_rows.get() + row_bytes, row_bytes);
        rows(height - 1, current);
        for (std::uint32_t y = height; y-- > 0;) {
            if (y > 0) {
                rows(y - 1, above);
            } else {
                std::fill(above.begin(), above.end(), 0);  // zeros above the first row
            }
            png_filter::filter_row(current, above, {filtered + std::size_t{y} * (row_bytes + 1), row_bytes + 1});
            std::swap(current, above);
        }
    }

    cos::Bytes out;
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    cos::append(out, cos::ByteView(signature));
    std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};  // depth, RGBA, deflate, filters, no interlace
    put_u32(header, width);
    put_u32(header + 4, height);
    put_chunk(out, "IHDR", cos::ByteView(header));
    if (auto idat = put_idat(out, filtered, filtered_size); !idat) return std::unexpected(idat.error());
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace folivant::images
