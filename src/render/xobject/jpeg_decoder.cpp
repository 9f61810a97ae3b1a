#include "render/xobject/jpeg_decoder.hpp"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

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

// Only objects without destructors live in this frame, so that the jump from
// libjpeg's error exit skips nothing that needs cleaning up; the sink lives
// in the caller's frame and is never running when libjpeg jumps.
bool decode(const unsigned char* data, std::size_t size, JpegSink* sink) {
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
    ok = ok && info.image_width > 0 && info.image_height > 0 && info.data_precision == 8;
    if (ok) {
        switch (info.num_components) {
            case 1: info.out_color_space = JCS_GRAYSCALE; break;
            case 3: info.out_color_space = JCS_RGB; break;
            case 4: info.out_color_space = JCS_CMYK; break;
            default: ok = false; break;
        }
    }
    if (ok) {
        const std::uint32_t reduction = sink->reduction(
            JpegFrame{info.image_width, info.image_height, static_cast<std::uint32_t>(info.num_components)});
        ok = reduction == 1 || reduction == 2 || reduction == 4 || reduction == 8;
        info.scale_num = 1;
        info.scale_denom = ok ? reduction : 1;
    }
    unsigned char* out = nullptr;
    if (ok) {
        jpeg_start_decompress(&info);
        ok = info.output_width > 0 && info.output_height > 0;
        if (ok) {
            out = sink->begin(JpegFrame{info.output_width, info.output_height,
                                        static_cast<std::uint32_t>(info.output_components)});
        }
        ok = ok && out != nullptr;
    }
    if (ok) {
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = out;
            if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
            sink->row();
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

}  // namespace

bool read_jpeg(cos::ByteView data, JpegSink& sink) {
    if (data.empty()) return false;
    return decode(data.data(), data.size(), &sink);
}

}  // namespace folivant::render::xobject
