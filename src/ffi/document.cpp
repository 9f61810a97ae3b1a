// Document handle, page list and settings exports.

#include <utility>

#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::guard;
namespace build = folivant::pdf_ffi::build;

namespace {

// Turns an optional C string into owned text for Info; NULL or invalid UTF-8 gives an absent entry
// rather than failing the call.
std::optional<std::string> optional_text(const char* s) {
    auto text = folivant::pdf_ffi::optional_cstr(s);
    if (!text) return std::nullopt;
    return std::string(*text);
}

}  // namespace

extern "C" {

PDF_API PdfDocument* pdf_document_new(void) noexcept {
    return folivant::pdf_ffi::guard_handle("panic while creating document", [] {
        auto* handle = new PdfDocument{};
        // Cleared only once new has succeeded.
        folivant::pdf_ffi::clear_last_error();
        return handle;
    });
}

PDF_API void pdf_document_free(PdfDocument* doc) noexcept {
    // delete on NULL does nothing, so freeing a null handle is a no-op; a handle must not be freed
    // twice.
    folivant::pdf_ffi::guard_release([&] { delete doc; });
}

PDF_API int32_t pdf_document_page_count(const PdfDocument* doc) noexcept {
    // A null handle gives -1 without touching the last error. Otherwise the count is cut to its
    // low 32 bits, so 2^32 + 5 pages would read as 5, and counts from 2^31 up come out negative.
    if (doc == nullptr) return -1;
    // The low 32 bits, as the interface promises.
    return static_cast<int32_t>(static_cast<uint32_t>(doc->document.pages.size()));
}

PDF_API int32_t pdf_document_add_page(PdfDocument* doc) noexcept {
    return guard([&] {
        // build::document gets the export's name as its label; each setter here returns its error
        // status unchanged.
        auto d = build::document(doc, "pdf_document_add_page");
        if (!d) return code(d.error());
        (*d)->add_page();
        return build::done();
    });
}

PDF_API int32_t pdf_document_add_page_sized(PdfDocument* doc, double width, double height) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_add_page_sized");
        // Width and height are passed on as given, with no range check here.
        if (!d) return code(d.error());
        (*d)->add_page_sized(width, height);
        return build::done();
    });
}

PDF_API int32_t pdf_document_set_default_size(PdfDocument* doc, double width, double height) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_set_default_size");
        // Only the stored default changes here; pages already added are not touched.
        if (!d) return code(d.error());
        (*d)->default_size = folivant::pdf::Size{width, height};
        return build::done();
    });
}

PDF_API int32_t pdf_document_set_version(PdfDocument* doc, uint32_t version) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_set_version");
        // The host's number is mapped by header_version_from_code, with no check in this export.
        if (!d) return code(d.error());
        (*d)->version = folivant::header_version_from_code(version);
        return build::done();
    });
}

PDF_API int32_t pdf_document_tagged(PdfDocument* doc) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_tagged");
        // Only turns tagging on; no export in this file turns it off.
        if (!d) return code(d.error());
        (*d)->tagged = true;
        return build::done();
    });
}

PDF_API int32_t pdf_document_pdfa(PdfDocument* doc) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_pdfa");
        // Fixed to A2b; unlike pdf_document_pdfa_level, this leaves the tagged flag as it is.
        if (!d) return code(d.error());
        (*d)->pdfa = folivant::PdfaLevel::A2b;
        return build::done();
    });
}

PDF_API int32_t pdf_document_pdfa_level(PdfDocument* doc, uint32_t level) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_pdfa_level");
        // Tagging is switched on for accessible levels but not off when a later call picks another
        // level, so the flag can outlive the level that needed it.
        if (!d) return code(d.error());
        (*d)->pdfa = folivant::pdfa_level_from_host(level);
        // The accessible levels need a structure tree.
        if (folivant::pdfa_is_accessible((*d)->pdfa)) (*d)->tagged = true;
        return build::done();
    });
}

PDF_API int32_t pdf_document_set_info(PdfDocument* doc, const char* title, const char* author,
                                      const char* subject, const char* keywords,
                                      const char* creator) noexcept {
    return guard([&] {
        // set_info always receives all five entries, with each NULL or non-UTF-8 string passed as
        // absent.
        auto d = build::document(doc, "pdf_document_set_info");
        if (!d) return code(d.error());
        (*d)->set_info(folivant::pdf::Info{optional_text(title), optional_text(author),
                                           optional_text(subject), optional_text(keywords),
                                           optional_text(creator)});
        return build::done();
    });
}

}  // extern "C"
