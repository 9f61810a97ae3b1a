/*
 * Writes PNG files through libpng, collecting the output into a byte vector, and splits or
 * rebuilds files chunk by chunk. make_png turns the spec's flat palette and row bytes into the
 * arrays libpng wants, then hands them to write_all, whose setjmp catches libpng errors. The write
 * struct is destroyed afterwards in either case. png_chunks and png_from_chunks read and write the
 * same chunk layout of length, type, data and CRC.
 */
#include "support/png_fixture.hpp"

#include <png.h>
#include <zlib.h>

namespace fvtest {

namespace {

void append_be32(cos::Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// This is libpng's write callback: it appends each block to the Bytes passed as the io pointer.
void collect(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<cos::Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void ignore_warning(png_structp, png_const_charp) {}

// Only plain objects live here: libpng may longjmp back to the setjmp.
bool write_all(png_structp png, png_infop info, const PngSpec* spec, cos::Bytes* out,
               const png_color* palette, int palette_len, png_bytep* rows) {
    // libpng jumps back here on an error, and the function returns false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, collect, nullptr);
    png_set_IHDR(png, info, spec->width, spec->height, spec->depth, spec->color_type,
                 spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette_len > 0) png_set_PLTE(png, info, palette, palette_len);
    if (!spec->trns.empty()) {
        png_set_tRNS(png, info, spec->trns.data(), static_cast<int>(spec->trns.size()), nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

cos::Bytes make_png(const PngSpec& spec) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    // Groups the flat palette into RGB triples; a trailing one or two bytes are ignored.
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    // Each row takes an equal share of the row bytes: 2 rows over 6 bytes gives 3 bytes per row.
    const std::size_t rowbytes = spec.height == 0 ? 0 : spec.rows.size() / spec.height;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        rows.push_back(const_cast<png_bytep>(spec.rows.data() + y * rowbytes));
    }
    cos::Bytes out;
    const bool ok = write_all(png, info, &spec, &out, palette.data(),
                              static_cast<int>(palette.size()), rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

std::vector<PngChunk> png_chunks(const cos::Bytes& png) {
    std::vector<PngChunk> chunks;
    // Starts past the eight-byte signature. Each chunk takes 12 bytes besides its data (length,
    // type and CRC), and the CRC is skipped without being checked.
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::uint32_t length = (std::uint32_t{png[pos]} << 24) | (std::uint32_t{png[pos + 1]} << 16) |
                                     (std::uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        // Stops when the declared length runs past the end.
        if (length > png.size() - pos - 12) break;
        PngChunk chunk;
        chunk.type.assign(png.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                          png.begin() + static_cast<std::ptrdiff_t>(pos + 8));
        chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
        chunks.push_back(std::move(chunk));
        pos += 12 + length;
    }
    return chunks;
}

cos::Bytes png_from_chunks(const std::vector<PngChunk>& chunks) {
    cos::Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& c : chunks) {
        append_be32(out, static_cast<std::uint32_t>(c.data.size()));
        const std::size_t start = out.size();
        cos::append(out, c.type);
        cos::append(out, c.data);
        // The CRC covers the type and data but not the length, as PNG defines it.
        const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
        append_be32(out, static_cast<std::uint32_t>(crc));
    }
    return out;
}

}  // namespace fvtest
