#pragma once
// Image data made in the tests (JPEG frames by libjpeg, deflate data, PNG
// predictor rows) and pages drawn by us, pdftoppm and mutool alike, to be
// probed at the same pixels.

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render_fixture.hpp"
#include "support/tools.hpp"

namespace fvtest {

using folivant::cos::Bytes;

// A baseline JPEG written by libjpeg, sample(x, y, component) each; CMYK
// with or without the Adobe segment.
template <class Sample>
Bytes encode_jpeg(int width, int height, int components, bool adobe, const Sample& sample) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) row[static_cast<std::size_t>(x * components + c)] = sample(x, y, c);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Of solid colour.
inline Bytes make_jpeg(int width, int height, int components, std::vector<std::uint8_t> pixel, bool adobe = true) {
    return encode_jpeg(width, height, components, adobe,
                       [&](int, int, int c) { return pixel[static_cast<std::size_t>(c)]; });
}

// zlib data, or bare deflate data.
inline Bytes deflate(const Bytes& data, bool bare = false) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, bare ? -15 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Rows of `width` bytes as the PNG predictors store them: a filter type
// byte (0 to 4 in turn, row by row) and the row filtered by it.
inline Bytes png_rows(const Bytes& data, std::size_t width, std::size_t bpp) {
    Bytes out;
    for (std::size_t r = 0; r * width < data.size(); ++r) {
        const std::uint8_t* row = data.data() + r * width;
        const std::uint8_t* up = r > 0 ? row - width : nullptr;
        const int type = static_cast<int>(r % 5);
        out.push_back(static_cast<std::uint8_t>(type));
        for (std::size_t i = 0; i < width; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = up != nullptr && i >= bpp ? up[i - bpp] : 0;
            const int p = a + b - c;
            const int paeth = std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c) ? a
                              : std::abs(p - b) <= std::abs(p - c)                                  ? b
                                                                                                    : c;
            const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth : 0;
            out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
        }
    }
    return out;
}

// The pixels of a binary PPM file (P6, 8 bits), rows from the top.
struct Ppm {
    int width = 0, height = 0;
    Bytes data;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {data[i], data[i + 1], data[i + 2]};
    }
};

inline Ppm read_ppm(const std::filesystem::path& path) {
    const Bytes file = read_file(path);
    const std::string text(file.begin(), file.end());
    Ppm ppm;
    int max = 0, header = 0;
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &max, &header) != 3 || max != 255) return {};
    ppm.data.assign(file.begin() + header + 1, file.end());
    if (ppm.data.size() < static_cast<std::size_t>(ppm.width) * static_cast<std::size_t>(ppm.height) * 3) return {};
    return ppm;
}

// A page drawn at 72 dpi by us (on white), by pdftoppm and by mutool.
struct PeerRenderings {
    fr::canvas::Pixmap ours;
    Ppm poppler;
    Ppm mupdf;
};

inline PeerRenderings render_with_peers(const PageSpec& page) {
    TempDir dir;
    const auto pdf = dir.file("page.pdf");
    write_file(pdf, page_pdf(page));
    EXPECT_EQ(run(with_timeout("pdftoppm -r 72 -singlefile " + quote(pdf.string()) + " " +
                               quote(dir.file("poppler").string())))
                  .exit_code,
              0);
    EXPECT_EQ(run(with_timeout("mutool draw -q -r 72 -o " + quote(dir.file("mupdf.ppm").string()) + " " +
                               quote(pdf.string()) + " 1"))
                  .exit_code,
              0);
    const auto reader = open_pdf(page_pdf(page));
    fr::RenderOptions options;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    auto ours = fr::render_page(reader, reader.pages().at(0), options);
    EXPECT_TRUE(ours.has_value());
    return {std::move(*ours), read_ppm(dir.file("poppler.ppm")), read_ppm(dir.file("mupdf.ppm"))};
}

// Our pixel at (x, y) from the top against both peers': within 6 levels
// of mutool's in each channel, and within `poppler_tolerance` of
// pdftoppm's (which draws CMYK as a press prints it, up to 40 levels from
// plain DeviceCMYK in a pure colour).
inline void expect_like_peers(const PeerRenderings& r, int x, int y, int poppler_tolerance = 6) {
    ASSERT_GT(r.poppler.width, x);
    ASSERT_GT(r.mupdf.width, x);
    const Rgba got = r.ours.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], r.poppler.at(x, y)[k], poppler_tolerance) << "channel " << k << " against pdftoppm";
        EXPECT_NEAR(got[k], r.mupdf.at(x, y)[k], 6) << "channel " << k << " against mutool";
    }
}

}  // namespace fvtest
