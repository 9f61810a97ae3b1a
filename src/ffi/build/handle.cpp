/*
 * Resolves host document handles for the C exports. Each failed check records "{export_name}:
 * reason" in the last-error slot and returns a status; done clears the slot on success.
 */
#include "ffi/build/handle.hpp"

#include <string>

#include "ffi/last_error.hpp"

namespace folivant::pdf_ffi::build {

std::expected<pdf::Document*, PdfStatus> document(PdfDocument* handle, std::string_view export_name) {
    if (handle == nullptr) {
        set_last_error(std::string(export_name) + ": null document");
        return std::unexpected(PdfStatus::NullPointer);
    }
    return &handle->document;
}

std::expected<pdf::Page*, PdfStatus> last_page(PdfDocument* handle, std::string_view export_name) {
    auto doc = document(handle, export_name);
    if (!doc) return std::unexpected(doc.error());
    if ((*doc)->pages.empty()) {
        set_last_error(std::string(export_name) + ": document has no pages");
        // An empty document also reports NullPointer, so callers cannot tell it from a null handle
        // by status alone.
        return std::unexpected(PdfStatus::NullPointer);
    }
    return &(*doc)->pages.back();
}

std::int32_t done() {
    clear_last_error();
    return code(PdfStatus::Ok);
}

}  // namespace folivant::pdf_ffi::build
