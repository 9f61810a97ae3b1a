// Editable documents: information entries, version, XMP metadata and
// PDF/A marking.

#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/editable/ok.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

namespace {

using namespace folivant;
using pdf_ffi::code;
using pdf_ffi::fail;
using pdf_ffi::PdfStatus;
using pdf_ffi::editable::ok;
namespace editable = pdf_ffi::editable;

// Runs `change` on the document behind the handle.
template <typename Change>
int32_t change_document(PdfEditable* doc, std::string_view label, Change&& change) {
    // The handle is resolved first, so a NULL one returns its code and change never runs. Whatever
    // change returns is discarded, so only changes that cannot fail go through here. Success
    // empties the last-error slot through ok().
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, label);
        if (!d) return code(d.error());
        change(**d);
        return ok();
    });
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_set_info(PdfEditable* doc, const char* key, const char* value) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_set_info");
        if (!d) return code(d.error());
        const auto key_text = pdf_ffi::cstr(key, "set_info:key");
        if (!key_text) return code(key_text.error());
        const auto value_text = pdf_ffi::cstr(value, "set_info:value");
        if (!value_text) return code(value_text.error());
        // Key and value are both read as text before set_info runs, so a bad value leaves the
        // document untouched. A refusal from set_info comes back as Unsupported with the
        // document's own message.
        auto set = (*d)->set_info(*key_text, *value_text);
        if (!set) return fail(PdfStatus::Unsupported, "set_info: " + set.error());
        return ok();
    });
}

PDF_API int32_t pdf_editable_get_info(const PdfEditable* doc, const char* key, uint8_t** out,
                                      size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        if (doc == nullptr) return fail(PdfStatus::NullPointer, "get_info: null handle");
        const auto key_text = pdf_ffi::cstr(key, "get_info:key");
        if (!key_text) return code(key_text.error());
        // A missing key is read as the empty string, so an absent entry and an empty one both come
        // back as a zero-length buffer.
        const std::string value = doc->doc.get_info(*key_text).value_or(std::string());
        return pdf_ffi::emit_buffer(cos::as_bytes(value), out, out_len);
    });
}

PDF_API int32_t pdf_editable_set_version(PdfEditable* doc, uint32_t version) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_set_version");
        if (!d) return code(d.error());
        // The numeric code is turned into a header version before the document sees it. A version
        // the document will not take comes back as Unsupported with its reason.
        auto set = (*d)->set_version(header_version_from_code(version));
        if (!set) return fail(PdfStatus::Unsupported, "set_version: " + set.error());
        return ok();
    });
}

PDF_API int32_t pdf_editable_normalize(PdfEditable* doc, uint32_t version) noexcept {
    // Normalising goes through change_document, so its only failure here is the null handle.
    return change_document(doc, "pdf_editable_normalize",
                           [&](pdf::edit::EditableDoc& d) { d.normalize(header_version_from_code(version)); });
}

PDF_API int32_t pdf_editable_set_xmp(PdfEditable* doc, const uint8_t* xmp, size_t len) noexcept {
    return change_document(doc, "pdf_editable_set_xmp",
                           [&](pdf::edit::EditableDoc& d) { d.set_xmp(pdf_ffi::byte_view(xmp, len)); });
}

PDF_API int32_t pdf_editable_strip_pdfa(PdfEditable* doc) noexcept {
    return change_document(doc, "pdf_editable_strip_pdfa", [](pdf::edit::EditableDoc& d) { d.strip_pdfa(); });
}

PDF_API int32_t pdf_editable_convert_to_pdfa(PdfEditable* doc, int32_t level) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_convert_to_pdfa");
        if (!d) return code(d.error());
        // Only 0 and 3 pick a level of their own: 0 gives A1b and 3 gives A3b. Every other value,
        // whether 1, 2 or -7, gives A2b.
        const PdfaLevel chosen = level == 0 ? PdfaLevel::A1b : level == 3 ? PdfaLevel::A3b : PdfaLevel::A2b;
        auto converted = (*d)->convert_to_pdfa(chosen);
        if (!converted) return fail(PdfStatus::Unsupported, "convert_to_pdfa: " + converted.error().message());
        return ok();
    });
}

}  // extern "C"
