// Editable documents: loading, releasing, page count and the settings of
// the complete save.

#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

namespace {

using namespace folivant;
using pdf_ffi::code;
using pdf_ffi::fail;
using pdf_ffi::PdfStatus;
namespace editable = pdf_ffi::editable;
namespace encrypt = pdf::encrypt;

// Maps the host's algorithm code: 0 is RC4 with 128-bit keys and 2 is AES-256. Anything else, 1
// included, falls back to AES-128.
encrypt::EncryptAlgorithm algorithm_from_code(int32_t algorithm) {
    switch (algorithm) {
        case 0: return encrypt::EncryptAlgorithm::Rc4_128;
        case 2: return encrypt::EncryptAlgorithm::Aes256;
        default: return encrypt::EncryptAlgorithm::Aes128;
    }
}

// Mirrors the shared editable ok(): the last-error slot is emptied before Ok is returned.
int32_t ok() {
    pdf_ffi::clear_last_error();
    return code(PdfStatus::Ok);
}

}  // namespace

extern "C" {

// The empty password is passed to load_impl, so this is the entry for documents that open with the
// empty password.
PDF_API PdfEditable* pdf_editable_load(const uint8_t* data, size_t len) noexcept {
    return pdf_ffi::guard_handle("panic while loading document",
                                 [&] { return editable::load_impl(pdf_ffi::byte_view(data, len), {}); });
}

PDF_API PdfEditable* pdf_editable_load_password(const uint8_t* data, size_t len, const char* password) noexcept {
    return pdf_ffi::guard_handle("panic while loading document", [&]() -> PdfEditable* {
        const auto text = pdf_ffi::cstr(password, "pdf_editable_load_password");
        // A NULL password stops before loading and returns NULL, so the data is never read.
        if (!text) return nullptr;
        return editable::load_impl(pdf_ffi::byte_view(data, len), cos::as_bytes(*text));
    });
}

PDF_API void pdf_editable_free(PdfEditable* doc) noexcept {
    // Deleting NULL is a no-op in C++, so freeing a NULL handle does nothing. A handle from a load
    // or from pdf_editable_extract_pages must be freed here exactly once.
    pdf_ffi::guard_release([&] { delete doc; });
}

PDF_API int32_t pdf_editable_page_count(const PdfEditable* doc) noexcept {
    // This export writes no error message: -1 marks a NULL handle. The count is cut to its low 32
    // bits, so 3 pages gives 3.
    if (doc == nullptr) return -1;
    // The low 32 bits, as the interface promises.
    return static_cast<int32_t>(static_cast<uint32_t>(doc->doc.pages.size()));
}

PDF_API int32_t pdf_editable_compact(PdfEditable* doc, int32_t on) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_compact");
        if (!d) return code(d.error());
        // Any nonzero on turns compaction on, so 2 and -1 act like 1.
        auto set = (*d)->set_compact(on != 0);
        if (!set) return fail(PdfStatus::Unsupported, "compact: " + set.error());
        return ok();
    });
}

PDF_API int32_t pdf_editable_encrypt(PdfEditable* doc, int32_t algorithm, const char* user, const char* owner,
                                     int32_t restrict_rights) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_encrypt");
        if (!d) return code(d.error());
        const auto user_text = pdf_ffi::cstr(user, "encrypt:user");
        if (!user_text) return code(user_text.error());
        const auto owner_text = pdf_ffi::cstr(owner, "encrypt:owner");
        if (!owner_text) return code(owner_text.error());
        // Any nonzero restrict_rights limits the permissions to accessibility only, and 0 grants
        // them all. The password views are copied into strings before encrypt_with takes them.
        const auto rights = restrict_rights != 0 ? encrypt::Permissions::accessibility_only()
                                                 : encrypt::Permissions::all();
        auto set = (*d)->encrypt_with(algorithm_from_code(algorithm), std::string(*user_text),
                                      std::string(*owner_text), rights);
        if (!set) return fail(PdfStatus::Unsupported, "encrypt: " + set.error());
        return ok();
    });
}

}  // extern "C"
