/*
 * Opens and checks editable document handles. load_impl parses the bytes with the password, loads
 * an EditableDoc from the reader and wraps it in a new handle. It clears the last error only on
 * success, and each failure returns NULL after storing a message. document and check_page guard
 * later calls, returning a status with a labelled message.
 */
#include "ffi/editable/handle.hpp"

#include <memory>
#include <string>

#include "ffi/last_error.hpp"

namespace folivant::pdf_ffi::editable {

PdfEditable* load_impl(cos::ByteView data, cos::ByteView password) {
    auto reader = parser::reader::PdfReader::parse_with_password(data, password);
    if (!reader) {
        set_last_error("load failed: " + reader.error().message());
        return nullptr;
    }
    auto doc = pdf::edit::EditableDoc::load(std::move(*reader));
    if (!doc) {
        set_last_error("load failed: " + doc.error().message());
        return nullptr;
    }
    auto* handle = new PdfEditable{std::move(*doc)};
    clear_last_error();
    return handle;
}

std::expected<pdf::edit::EditableDoc*, PdfStatus> document(PdfEditable* handle, std::string_view label) {
    if (handle == nullptr) {
        set_last_error(std::string(label) + ": null handle");
        return std::unexpected(PdfStatus::NullPointer);
    }
    return &handle->doc;
}

std::expected<void, PdfStatus> check_page(const pdf::edit::EditableDoc& doc, std::size_t index,
                                          std::string_view label) {
    // Example: index 3 with 3 pages fails with "page 3 out of range (3 pages)"; with one page the
    // text ends "(1 page)".
    if (index < doc.pages.size()) return {};
    set_last_error(std::string(label) + ": page " + std::to_string(index) + " out of range (" +
                   std::to_string(doc.pages.size()) + (doc.pages.size() == 1 ? " page)" : " pages)"));
    return std::unexpected(PdfStatus::Unsupported);
}

}  // namespace folivant::pdf_ffi::editable
