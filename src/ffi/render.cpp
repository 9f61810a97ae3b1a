// Rendering one page of a file given as bytes to a PNG image.

#include <charconv>
#include <cmath>
#include <variant>

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/render/page_render_error.hpp"
#include "render/numbers.hpp"
#include "render/page.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

// The largest width or height, in pixels, of a rendered page.
constexpr std::uint32_t max_render_dim = 20000;

// The dots per inch as written, shortest form.
std::string dpi_text(double dpi) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, dpi).ptr;
    return std::string(buf, end);
}

// The PNG bytes, or the display text of the page render error.
std::expected<cos::Bytes, std::string> render_png(cos::ByteView input, std::size_t page_index, double dpi) {
    const auto reader = parser::reader::PdfReader::parse_with_password(input, {});
    if (!reader) return std::unexpected(pdf::render::PageRenderError::parse_failed(reader.error()).message());
    const auto pages = reader->pages();
    if (page_index >= pages.size()) {
        return std::unexpected(
            pdf::render::PageRenderError{pdf::render::PageRenderError::PageOutOfRange{page_index}}.message());
    }
    render::RenderOptions options;
    options.scale = render::narrow(dpi) / 72.0f;
    options.max_dim = max_render_dim;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    auto png = render::render_page_to_png(*reader, pages[page_index], options);
    if (!png) {
        // A refusal names the page, as the text exports do.
        if (auto* refused = std::get_if<render::RenderError::ContentRefused>(&png.error().value)) {
            refused->refusal.page = page_index;
        }
        return std::unexpected(pdf::render::PageRenderError{png.error()}.message());
    }
    return std::move(*png);
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_render_page_to_png(const uint8_t* data, size_t len, size_t page_index, double dpi, uint8_t** out,
                                       size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // A scale of zero, below zero or undefined would still give a
        // one-pixel image, which says nothing of the page.
        if (!(dpi > 0.0) || !std::isfinite(dpi)) {
            return pdf_ffi::fail(PdfStatus::NullPointer, "render_page_to_png failed: dpi " + dpi_text(dpi) +
                                                             " is not a positive finite number");
        }
        const auto png = render_png(pdf_ffi::byte_view(data, len), page_index, dpi);
        if (!png) return pdf_ffi::fail(PdfStatus::Parse, "render_page_to_png failed: " + png.error());
        return pdf_ffi::emit_buffer(*png, out, out_len);
    });
}

}  // extern "C"
