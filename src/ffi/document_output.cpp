// Serialising a new document into a buffer or a file.

#include <optional>
#include <string>

#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/file_io.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "ffi/output_buffer.hpp"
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
        // A failure to gather the file objects is reported as a Build error.
        auto objects = (*d)->file_objects();
        if (!objects) return fail(PdfStatus::Build, "serialize failed: " + objects.error().message());
        // Written straight into the buffer the host gets.
        folivant::pdf_ffi::OutputBuffer buffer;
        // The objects are moved into write. The sink always returns true, so only the writer
        // itself can end early.
        auto written = std::move(*objects).write([&buffer](folivant::cos::ByteView piece) {
            buffer.append(piece);
            return true;
        });
        if (!written) return fail(PdfStatus::Build, "serialize failed: " + written.error().message());
        // hand_out gives the collected bytes to the host through out and out_len.
        return buffer.hand_out(out, out_len);
    });
}

PDF_API int32_t pdf_document_save(PdfDocument* doc, const char* path) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_save");
        if (!d) return code(d.error());
        // NULL is checked on its own so it reports NullPointer rather than InvalidUtf8.
        if (path == nullptr) return fail(PdfStatus::NullPointer, "pdf_document_save: null path");
        // Only validity is checked here; replace_file receives the original pointer.
        if (!folivant::pdf_ffi::optional_cstr(path)) {
            return fail(PdfStatus::InvalidUtf8, "pdf_document_save: path is not valid UTF-8");
        }
        auto objects = (*d)->file_objects();
        if (!objects) return fail(PdfStatus::Io, "save failed: " + objects.error().message());
        // Written to the file as it is made, never held whole.
        std::optional<folivant::writer::WriteError> write_error;
        // produce reports success to replace_file through its return value. A Refused error is not
        // recorded, so its message comes from replace_file's result instead.
        const auto produce = [&](const folivant::pdf_ffi::PieceSink& sink) {
            auto done = std::move(*objects).write(sink);
            if (!done && done.error().kind != folivant::writer::WriteError::Kind::Refused) {
                write_error = done.error();
            }
            return done.has_value();
        };
        auto written = folivant::pdf_ffi::replace_file(path, produce);
        // A writer error takes precedence over replace_file's own text when both exist.
        if (write_error) return fail(PdfStatus::Io, "save failed: " + write_error->message());
        if (!written) return fail(PdfStatus::Io, "save failed: " + written.error());
        return build::done();
    });
}

}  // extern "C"
