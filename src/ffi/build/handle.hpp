#pragma once
// The document handle of the C interface and the checks every document and
// page export starts with.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "ffi/status.hpp"
#include "pdf/document.hpp"

// What a host's PdfDocument pointer points at (declared opaque in folivant.h).
struct PdfDocument {
    folivant::pdf::Document document;
};

namespace folivant::pdf_ffi::build {

// The document behind the handle. NULL stores "{export_name}: null document".
std::expected<pdf::Document*, PdfStatus> document(PdfDocument* handle, std::string_view export_name);

// The page that drawing goes to: the last one added. A NULL handle fails as
// above; a document without pages stores "{export_name}: document has no
// pages".
std::expected<pdf::Page*, PdfStatus> last_page(PdfDocument* handle, std::string_view export_name);

// A host's 32-bit font or image id as the model's id, widened with its sign
// (so -1 names no font or image and serialisation reports it).
inline std::size_t model_id(std::int32_t id) { return static_cast<std::size_t>(static_cast<std::int64_t>(id)); }

// Clears the last-error slot and returns the success status.
std::int32_t done();

}  // namespace folivant::pdf_ffi::build
