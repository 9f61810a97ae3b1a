// One-shot reading exports: page count and page measurement.

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/json.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "parser/reader/reader.hpp"
#include "pdf/geometry/measure.hpp"
#include "pdf/render/page_render_error.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

// Writes a rectangle as a JSON array of its numbers, in the order Rect iterates them.
void write_box(pdf_ffi::json::Writer& json, const pdf::geometry::Rect& box) {
    json.begin_array();
    for (const double v : box) json.number(v);
    json.end_array();
}

}  // namespace

extern "C" {

// Parses the bytes with an empty password. A failure of checked_pages is reported with the Parse
// status, just like a failure to parse the file.
PDF_API int32_t pdf_page_count(const uint8_t* data, size_t len, size_t* out_count) noexcept {
    return pdf_ffi::guard([&] {
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
        if (!reader) {
            // Both failures are wrapped as PageRenderError parse failures, so their text matches
            // what the render export reports.
            const auto error = pdf::render::PageRenderError::parse_failed(reader.error());
            return pdf_ffi::fail(PdfStatus::Parse, "page_count failed: " + error.message());
        }
        const auto pages = reader->checked_pages();
        if (!pages) {
            const auto error = pdf::render::PageRenderError::parse_failed(pages.error());
            return pdf_ffi::fail(PdfStatus::Parse, "page_count failed: " + error.message());
        }
        const std::size_t count = pages->size();
        // out_count may be NULL; the call then only tells whether the file and its page list can
        // be read.
        if (out_count != nullptr) *out_count = count;
        // Success clears any message left by an earlier call on this thread.
        pdf_ffi::clear_last_error();
        return pdf_ffi::code(PdfStatus::Ok);
    });
}

PDF_API int32_t pdf_measure_pages_json(const uint8_t* data, size_t len, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto reader = parser::reader::PdfReader::parse_with_password(pdf_ffi::byte_view(data, len), {});
        // Unlike page_count, these messages come straight from the parser errors, without the
        // PageRenderError wrapping.
        if (!reader) return pdf_ffi::fail(PdfStatus::Parse, "measure_pages failed: " + reader.error().message());
        const auto checked = reader->checked_pages();
        if (!checked) return pdf_ffi::fail(PdfStatus::Parse, "measure_pages failed: " + checked.error().message());
        const auto& pages = *checked;
        pdf_ffi::json::Writer json;
        json.begin_array();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // One object per page in file order, with the keys always in the order written below,
            // so the same file always gives the same text.
            const auto g = pdf::geometry::measure(*reader, *pages[i], i);
            json.begin_object();
            json.key("page").unsigned_number(g.page);
            json.key("width").number(g.width);
            json.key("height").number(g.height);
            json.key("rotation").integer(g.rotation);
            json.key("rotatedWidth").number(g.rotated_width);
            json.key("rotatedHeight").number(g.rotated_height);
            json.key("mediaBox");
            write_box(json, g.media_box);
            json.key("cropBox");
            write_box(json, g.crop_box);
            json.end_object();
        }
        json.end_array();
        // The finished JSON text goes to the host as bytes through emit_buffer.
        return pdf_ffi::emit_buffer(cos::as_bytes(json.text()), out, out_len);
    });
}

}  // extern "C"
