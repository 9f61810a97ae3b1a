#pragma once
// The editable-document handle of the C interface and the loader behind
// its constructors.

#include <expected>
#include <string_view>

#include "cos/bytes.hpp"
#include "ffi/status.hpp"
#include "pdf/edit/editable_doc.hpp"

// What a host's PdfEditable pointer points at (declared opaque in folivant.h).
struct PdfEditable {
    folivant::pdf::edit::EditableDoc doc;
};

namespace folivant::pdf_ffi::editable {

// Opens the file with the password. Success clears the last-error slot;
// failure returns NULL with "load failed: {}" in it.
PdfEditable* load_impl(cos::ByteView data, cos::ByteView password);

// The document behind the handle; NULL stores "{label}: null handle".
std::expected<pdf::edit::EditableDoc*, PdfStatus> document(PdfEditable* handle, std::string_view label);

// Whether `index` names a page of the document; otherwise stores
// "{label}: page {index} out of range ({count} pages)" and fails with
// PdfStatus::Unsupported. Editing a page that is not there is a wrong
// request, never a quiet success.
std::expected<void, PdfStatus> check_page(const pdf::edit::EditableDoc& doc, std::size_t index,
                                          std::string_view label);

}  // namespace folivant::pdf_ffi::editable
