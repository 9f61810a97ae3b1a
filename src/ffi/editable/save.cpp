// Editable documents: the complete save, into a buffer or to a file.

#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/file_io.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

namespace {

using namespace folivant;
using pdf_ffi::code;
using pdf_ffi::fail;
using pdf_ffi::PdfStatus;
namespace editable = pdf_ffi::editable;

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_to_bytes(PdfEditable* doc, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "to_bytes");
        if (!d) return code(d.error());
        auto bytes = (*d)->to_bytes();
        if (!bytes) return fail(PdfStatus::Build, "serialize failed: " + bytes.error().message());
        return pdf_ffi::emit_buffer(*bytes, out, out_len);
    });
}

PDF_API int32_t pdf_editable_save(PdfEditable* doc, const char* path) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "save");
        if (!d) return code(d.error());
        const auto target = pdf_ffi::cstr(path, "pdf_editable_save");
        if (!target) return code(target.error());
        // Whatever can fail before writing fails before the file is touched;
        // the file is then written as it is made, never held whole.
        const auto plan = (*d)->plan_save();
        if (!plan) return fail(PdfStatus::Io, "save failed: " + plan.error().message());
        auto written = pdf_ffi::replace_file(std::string(*target),
                                             [&](const pdf_ffi::PieceSink& sink) { return plan->write(sink); });
        if (!written) return fail(PdfStatus::Io, "save failed: " + written.error());
        pdf_ffi::clear_last_error();
        return code(PdfStatus::Ok);
    });
}

}  // extern "C"
