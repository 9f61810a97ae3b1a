// Serialising a new document into a buffer or a file.

#include <string>

#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/file_io.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::fail;
using folivant::pdf_ffi::guard;
using folivant::pdf_ffi::PdfStatus;
namespace build = folivant::pdf_ffi::build;

extern "C" {

PDF_API int32_t pdf_document_write(PdfDocument* doc, uint8_t** out, size_t* out_len) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_write");
        if (!d) return code(d.error());
        // Checked before the work, which may be long.
        if (out == nullptr || out_len == nullptr) {
            return fail(PdfStatus::NullPointer, "pdf_document_write: null out parameter");
        }
        auto bytes = (*d)->to_bytes();
        if (!bytes) return fail(PdfStatus::Build, "serialize failed: " + bytes.error().message());
        return folivant::pdf_ffi::emit_buffer(*bytes, out, out_len);
    });
}

PDF_API int32_t pdf_document_save(PdfDocument* doc, const char* path) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_save");
        if (!d) return code(d.error());
        if (path == nullptr) return fail(PdfStatus::NullPointer, "pdf_document_save: null path");
        if (!folivant::pdf_ffi::optional_cstr(path)) {
            return fail(PdfStatus::InvalidUtf8, "pdf_document_save: path is not valid UTF-8");
        }
        auto bytes = (*d)->to_bytes();
        if (!bytes) return fail(PdfStatus::Io, "save failed: " + bytes.error().message());
        auto written = folivant::pdf_ffi::replace_file(path, *bytes);
        if (!written) return fail(PdfStatus::Io, "save failed: " + written.error());
        return build::done();
    });
}

}  // extern "C"
