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

}  // namespace folivant::pdf_ffi::editable
