// Editable documents: the incremental update.

#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

extern "C" {

// Writes the document as an incremental update over the caller's loaded bytes and hands the result
// out through out and out_len.
PDF_API int32_t pdf_editable_to_bytes_incremental(PdfEditable* doc, const uint8_t* loaded, size_t loaded_len,
                                                  uint8_t** out, size_t* out_len) noexcept {
    using namespace folivant;
    return pdf_ffi::guard([&] {
        // A failed handle lookup returns its own status unchanged.
        auto d = pdf_ffi::editable::document(doc, "to_bytes_incremental");
        if (!d) return pdf_ffi::code(d.error());
        auto bytes = (*d)->to_bytes_incremental(pdf_ffi::byte_view(loaded, loaded_len));
        if (!bytes) {
            // A failed build is always reported as Build status, whatever the underlying reason.
            return pdf_ffi::fail(pdf_ffi::PdfStatus::Build, "incremental update failed: " + bytes.error().message());
        }
        return pdf_ffi::emit_buffer(*bytes, out, out_len);
    });
}

}  // extern "C"
