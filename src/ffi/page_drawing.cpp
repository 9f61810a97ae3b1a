// Path, colour and image operators on the last page of a new document.

#include "ffi/build/handle.hpp"
#include "ffi/guard.hpp"
#include "folivant.h"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::guard;
namespace build = folivant::pdf_ffi::build;

extern "C" {

// Adds a rectangle path to the last page's content. Like every export here, it runs its body
// inside guard and returns the status from last_page's error when no page can be had; otherwise it
// returns what build::done() gives.
PDF_API int32_t pdf_page_rect(PdfDocument* doc, double x, double y, double width, double height) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_rect");
        if (!page) return code(page.error());
        (*page)->content().rect(x, y, width, height);
        return build::done();
    });
}

// Fills the path built by earlier calls on this page, such as pdf_page_rect, so the order of calls
// decides what is drawn.
PDF_API int32_t pdf_page_fill(PdfDocument* doc) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_fill");
        if (!page) return code(page.error());
        (*page)->content().fill();
        return build::done();
    });
}

// Strokes the current path, just as pdf_page_fill fills it.
PDF_API int32_t pdf_page_stroke(PdfDocument* doc) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_stroke");
        if (!page) return code(page.error());
        (*page)->content().stroke();
        return build::done();
    });
}

// The three components go to the content unchanged; this function checks no range.
PDF_API int32_t pdf_page_set_fill_rgb(PdfDocument* doc, double r, double g, double b) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_set_fill_rgb");
        if (!page) return code(page.error());
        (*page)->content().set_fill_rgb(r, g, b);
        return build::done();
    });
}

PDF_API int32_t pdf_page_set_stroke_rgb(PdfDocument* doc, double r, double g, double b) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_set_stroke_rgb");
        if (!page) return code(page.error());
        (*page)->content().set_stroke_rgb(r, g, b);
        return build::done();
    });
}

// The width passes through unchanged and affects later strokes.
PDF_API int32_t pdf_page_set_line_width(PdfDocument* doc, double width) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_set_line_width");
        if (!page) return code(page.error());
        (*page)->content().set_line_width(width);
        return build::done();
    });
}

// Unlike the operators above, this draws through the page rather than its content stream; image_id
// is turned into a model id first.
PDF_API int32_t pdf_page_draw_image(PdfDocument* doc, int32_t image_id, double x, double y, double width,
                                    double height) noexcept {
    return guard([&] {
        auto page = build::last_page(doc, "pdf_page_draw_image");
        if (!page) return code(page.error());
        (*page)->draw_image(build::model_id(image_id), x, y, width, height);
        return build::done();
    });
}

}  // extern "C"
