#include "render/xobject/jpeg_decoder.hpp"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>

namespace folivant::render::xobject {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return; ours jumps back into decode() below.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

extern "C" void jump_back(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
extern "C" void ignore_message(j_common_ptr, int) {}
extern "C" void ignore_output(j_common_ptr) {}

struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
};

// Hands out the output buffer once the frame size is known; null refuses.
using Allocate = unsigned char* (*)(void* context, std::size_t size);

// Only objects without destructors live in this frame, so that the jump from
// libjpeg's error exit skips nothing that needs cleaning up; the caller's
// buffer is reached through `allocate` and outlives the jump.
bool decode(const unsigned char* data, std::size_t size, std::uint64_t max_pixels, Allocate allocate, void* context,
            Frame* frame) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jump_back;
    errors.base.emit_message = ignore_message;
    errors.base.output_message = ignore_output;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    ok = ok && pixels > 0 && pixels <= max_pixels && info.data_precision == 8;
    if (ok) {
        switch (info.num_components) {
            case 1: info.out_color_space = JCS_GRAYSCALE; break;
            case 3: info.out_color_space = JCS_RGB; break;
            case 4: info.out_color_space = JCS_CMYK; break;
            default: ok = false; break;
        }
    }
    unsigned char* out = nullptr;
    std::size_t row_bytes = 0;
    if (ok) {
        jpeg_start_decompress(&info);
        row_bytes = std::size_t{info.output_width} * static_cast<std::size_t>(info.output_components);
        const std::uint64_t out_pixels = std::uint64_t{info.output_width} * info.output_height;
        ok = out_pixels > 0 && out_pixels <= max_pixels;
        if (ok) out = allocate(context, row_bytes * info.output_height);
        ok = ok && out != nullptr;
    }
    if (ok) {
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = out + std::size_t{info.output_scanline} * row_bytes;
            if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        }
        frame->width = info.output_width;
        frame->height = info.output_height;
        frame->components = static_cast<std::uint32_t>(info.output_components);
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

unsigned char* allocate_bytes(void* context, std::size_t size) {
    auto* bytes = static_cast<cos::Bytes*>(context);
    try {
        bytes->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return bytes->data();
}

}  // namespace

std::optional<JpegSamples> decode_jpeg_samples(cos::ByteView data, std::uint64_t max_pixels) {
    if (data.empty()) return std::nullopt;
    JpegSamples out;
    Frame frame;
    if (!decode(data.data(), data.size(), max_pixels, allocate_bytes, &out.samples, &frame)) return std::nullopt;
    out.width = frame.width;
    out.height = frame.height;
    out.components = frame.components;
    return out;
}

}  // namespace folivant::render::xobject
