// Fonts and images registered with a new document; each gets the next id.

#include <string>
#include <utility>

#include "ffi/build/handle.hpp"
#include "ffi/build/image_file.hpp"
#include "ffi/convert.hpp"
#include "ffi/file_io.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "fonts/font.hpp"
#include "images/jpeg.hpp"
#include "images/png_decode.hpp"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::fail;
using folivant::pdf_ffi::guard;
using folivant::pdf_ffi::PdfStatus;
namespace build = folivant::pdf_ffi::build;
namespace fonts = folivant::fonts;
namespace images = folivant::images;

namespace {

// Appends to the font list and reports the new index, e.g. 0 for the first font. The font stays
// registered even when out_id is NULL and the call returns NullPointer.
std::int32_t add_font(folivant::pdf::Document& doc, fonts::font::Font font, int32_t* out_id) {
    doc.fonts.push_back(folivant::pdf::font::RegisteredFont{std::move(font)});
    return build::write_id(out_id, static_cast<std::int32_t>(doc.fonts.size() - 1));
}

// Reports whatever id add_image returns, cast to int32. As with fonts, the image is kept if
// writing the id fails.
std::int32_t add_image(folivant::pdf::Document& doc, images::Image image, int32_t* out_id) {
    const auto id = doc.add_image(std::move(image));
    return build::write_id(out_id, static_cast<std::int32_t>(id));
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_document_add_font(PdfDocument* doc, const uint8_t* data, size_t len,
                                      int32_t* out_id) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_font");
        if (!d) return code(d.error());
        // The bytes are copied because the document keeps the font; a failed load leaves the
        // document unchanged.
        auto font = fonts::font::Font::from_bytes(folivant::pdf_ffi::byte_copy(data, len));
        if (!font) return fail(PdfStatus::Font, "font load failed: " + font.error().message());
        return add_font(**d, std::move(*font), out_id);
    });
}

PDF_API int32_t pdf_document_add_font_file(PdfDocument* doc, const char* path, int32_t* out_id) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_font_file");
        if (!d) return code(d.error());
        auto p = folivant::pdf_ffi::cstr(path, "pdf_document_add_font_file");
        if (!p) return code(p.error());
        // Copied once so the failure message can quote the path.
        const std::string file(*p);
        auto font = build::font_from_file(file);
        if (!font) {
            return fail(PdfStatus::Font, "font load failed for '" + file + "': " + font.error().message());
        }
        return add_font(**d, std::move(*font), out_id);
    });
}

PDF_API int32_t pdf_document_add_image_jpeg(PdfDocument* doc, const uint8_t* data, size_t len,
                                            int32_t* out_id) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_image_jpeg");
        if (!d) return code(d.error());
        // JPEG data is copied into the image, whereas the PNG export decodes from a borrowed view.
        auto image = images::jpeg::from_jpeg(folivant::pdf_ffi::byte_copy(data, len));
        if (!image) return fail(PdfStatus::Image, "jpeg parse failed: " + image.error().message());
        return add_image(**d, std::move(*image), out_id);
    });
}

PDF_API int32_t pdf_document_add_image_png(PdfDocument* doc, const uint8_t* data, size_t len,
                                           int32_t* out_id) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_image_png");
        if (!d) return code(d.error());
        // Decoded from the host's bytes during the call, so they need not outlive it.
        auto image = images::png_decode::from_png(folivant::pdf_ffi::byte_view(data, len));
        if (!image) return fail(PdfStatus::Image, "png decode failed: " + image.error().message());
        return add_image(**d, std::move(*image), out_id);
    });
}

PDF_API int32_t pdf_document_add_image_file(PdfDocument* doc, const char* path, int32_t* out_id) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_image_file");
        if (!d) return code(d.error());
        auto p = folivant::pdf_ffi::cstr(path, "pdf_document_add_image_file");
        if (!p) return code(p.error());
        // JPEG or PNG is chosen from the file's leading bytes, not its name. An unreadable file
        // also fails with the Image status, carrying the Io message.
        auto image = build::image_from_file(std::string(*p));
        if (!image) return fail(PdfStatus::Image, "image load failed: " + image.error().message());
        return add_image(**d, std::move(*image), out_id);
    });
}

}  // extern "C"
