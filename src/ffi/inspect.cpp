// The file inspection export.

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/json.hpp"
#include "folivant.h"
#include "pdf/inspect/overview.hpp"

extern "C" {

PDF_API int32_t pdf_inspect_json(const uint8_t* data, size_t len, uint8_t** out, size_t* out_len) noexcept {
    using namespace folivant;
    return pdf_ffi::guard([&] {
        // The overview has no failure branch, so whatever inspect_file reports becomes the JSON;
        // only a throw becomes Panic status through the guard.
        const auto overview = pdf::inspect::inspect_file(pdf_ffi::byte_view(data, len));
        pdf_ffi::json::Writer json;
        json.begin_object();
        json.key("version").string(overview.version);
        // pdfaLevel is the only field written through optional_string, as the overview's level is
        // optional.
        json.key("pdfaLevel").optional_string(overview.pdfa_level);
        json.key("encrypted").boolean(overview.encrypted);
        json.key("encryption").string(overview.encryption);
        json.key("requiresPassword").boolean(overview.requires_password);
        json.key("pageCount").unsigned_number(overview.page_count);
        json.end_object();
        // The object is closed before its text is emitted, so the output is always one complete
        // JSON object.
        return pdf_ffi::emit_buffer(cos::as_bytes(json.text()), out, out_len);
    });
}

}  // extern "C"
