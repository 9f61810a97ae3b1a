// Editable documents: images, rectangles, watermarks and raw content.

#include <string>

#include "ffi/build/image_file.hpp"
#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/editable/stamp_args.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "images/jpeg.hpp"
#include "images/png_decode.hpp"

namespace {

using namespace folivant;
using pdf_ffi::code;
using pdf_ffi::fail;
using pdf_ffi::PdfStatus;
namespace editable = pdf_ffi::editable;
namespace stamp = pdf_ffi::editable::stamp;

// Bytes starting FF D8 are JPEG; everything else is tried as PNG.
images::ImageResult<images::Image> decode_image(const uint8_t* data, size_t len) {
    // Only the first two bytes pick the decoder. FF D8 goes to the JPEG reader, which is given its
    // own copy of the bytes. Everything else, including empty input, goes to the PNG decoder,
    // which reports its own failure.
    const cos::ByteView bytes = pdf_ffi::byte_view(data, len);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return images::jpeg::from_jpeg(cos::Bytes(bytes.begin(), bytes.end()));
    }
    return images::png_decode::from_png(bytes);
}

// Shared by both image exports; anchor is passed through to draw_image_anchored as given.
int32_t draw(PdfEditable* doc, const char* label, int32_t page, const uint8_t* data, size_t len, bool anchor,
             double x, double y, double w, double h, double rotation, int32_t* placed) {
    auto d = editable::document(doc, label);
    if (!d) return code(d.error());
    // A negative page means the first page. An out-of-range page fails here with placed set to 0,
    // before the image is decoded.
    const auto p = stamp::page(**d, page, label, placed);
    if (!p) return p.error();
    auto image = decode_image(data, len);
    // A decode failure returns Image and leaves placed as the caller set it.
    if (!image) return fail(PdfStatus::Image, "draw_image load failed: " + image.error().message());
    // image_fault lets the document refuse an image it cannot take. That refusal is reported as
    // Unsupported with placed set to 0.
    if (auto fault = (*d)->image_fault(*image)) return stamp::refused(placed, "draw_image", *fault);
    return stamp::done(placed, (*d)->draw_image_anchored(*p, *image, anchor, x, y, w, h, rotation));
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_draw_image(PdfEditable* doc, int32_t page, const uint8_t* data, size_t len, double x,
                                        double y, double w, double h, double rotation, int32_t* placed) noexcept {
    return pdf_ffi::guard(
        [&] { return draw(doc, "pdf_editable_draw_image", page, data, len, false, x, y, w, h, rotation, placed); });
}

PDF_API int32_t pdf_editable_draw_image_anchored(PdfEditable* doc, int32_t page, const uint8_t* data, size_t len,
                                                 int32_t anchor, double x, double y, double w, double h,
                                                 double rotation, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        // Only anchor code 1 turns anchoring on. Codes 0, 2 and -1 all behave like
        // pdf_editable_draw_image.
        return draw(doc, "pdf_editable_draw_image_anchored", page, data, len, anchor == 1, x, y, w, h, rotation,
                    placed);
    });
}

PDF_API int32_t pdf_editable_fill_rect(PdfEditable* doc, int32_t page, double x, double y, double w, double h,
                                       double r, double g, double b, double opacity, int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_fill_rect");
        if (!d) return code(d.error());
        const auto p = stamp::page(**d, page, "pdf_editable_fill_rect", placed);
        if (!p) return p.error();
        // An opacity the document refuses stops the call before anything is drawn.
        if (auto fault = (*d)->opacity_fault(opacity)) return stamp::refused(placed, "fill_rect", *fault);
        // fill_rect's own result becomes the placed flag, and drawing nothing still returns Ok.
        return stamp::done(placed, (*d)->fill_rect(*p, {r, g, b}, x, y, w, h, opacity));
    });
}

PDF_API int32_t pdf_editable_watermark_text(PdfEditable* doc, const char* text, int32_t white_box, double size,
                                            double r, double g, double b, double opacity, double rotation) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_watermark_text");
        if (!d) return code(d.error());
        const auto t = pdf_ffi::cstr(text, "watermark_text:text");
        if (!t) return code(t.error());
        if (auto fault = (*d)->opacity_fault(opacity)) return stamp::refused(nullptr, "watermark_text", *fault);
        if (auto stand_in = (*d)->helvetica_stand_in(*t); !stand_in) {
            return stamp::refused(nullptr, "watermark_text", stand_in.error());
        }
        (*d)->watermark_text(*t, pdf::edit::WatermarkStyle{size, {r, g, b}, opacity, rotation, white_box != 0});
        return stamp::done(nullptr, true);
    });
}

PDF_API int32_t pdf_editable_watermark_image_file(PdfEditable* doc, const char* path, double width, double height,
                                                  double opacity, double rotation) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_watermark_image_file");
        if (!d) return code(d.error());
        const auto p = pdf_ffi::cstr(path, "watermark_image_file:path");
        if (!p) return code(p.error());
        // The image is read from the path, and image_from_file chooses its format rather than the
        // FF D8 test used by draw.
        auto image = pdf_ffi::build::image_from_file(std::string(*p));
        if (!image) return fail(PdfStatus::Image, "watermark image load failed: " + image.error().message());
        // The image is checked before the opacity, so a refused image is the reason reported when
        // both fail.
        if (auto fault = (*d)->image_fault(*image)) return stamp::refused(nullptr, "watermark_image", *fault);
        if (auto fault = (*d)->opacity_fault(opacity)) return stamp::refused(nullptr, "watermark_image", *fault);
        (*d)->watermark_image(*image, width, height, opacity, rotation);
        return stamp::done(nullptr, true);
    });
}

PDF_API int32_t pdf_editable_overlay_page(PdfEditable* doc, size_t page, const uint8_t* content,
                                          size_t len) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_overlay_page");
        if (!d) return code(d.error());
        // Content is overlaid only on an existing page, and the bytes are handed to overlay_page
        // as they are.
        if (auto checked = editable::check_page(**d, page, "pdf_editable_overlay_page"); !checked) {
            return code(checked.error());
        }
        (*d)->overlay_page(page, pdf_ffi::byte_view(content, len));
        // done gets NULL, so it only clears the slot and returns Ok.
        return stamp::done(nullptr, true);
    });
}

}  // extern "C"
