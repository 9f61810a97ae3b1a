// Embedded files and the Factur-X invoice of a new document.

#include <string>
#include <utility>

#include "ffi/build/facturx.hpp"
#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "folivant.h"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::guard;
namespace build = folivant::pdf_ffi::build;
extern "C" {

PDF_API int32_t pdf_document_attach_file(PdfDocument* doc, const char* name, const char* mime,
                                         const uint8_t* data, size_t len, int32_t relationship,
                                         const char* description) noexcept {
    return guard([&] {
        // The handle is checked first, then name, then MIME, so the first bad argument decides the
        // status and message.
        auto d = build::document(doc, "pdf_document_attach_file");
        if (!d) return code(d.error());
        auto file_name = folivant::pdf_ffi::cstr(name, "attach_file:name");
        if (!file_name) return code(file_name.error());
        auto mime_type = folivant::pdf_ffi::cstr(mime, "attach_file:mime");
        if (!mime_type) return code(mime_type.error());
        (*d)->attachments.push_back(folivant::pdf::Attachment{
            // The data is copied, so the host may free it once the call returns, and NULL data
            // gives an empty file. The description is optional and defaults to empty text.
            std::string(*file_name), std::string(*mime_type), folivant::pdf_ffi::byte_copy(data, len),
            std::string(folivant::pdf_ffi::optional_cstr(description).value_or("")),
            folivant::pdf::relationship_from_code(relationship)});
        return build::done();
    });
}

PDF_API int32_t pdf_document_facturx(PdfDocument* doc, const uint8_t* xml, size_t len, int32_t profile) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_facturx");
        // Forces PDF/A-3b whatever level was set before, though a later pdfa call can still change
        // it. Each call appends one more invoice attachment.
        if (!d) return code(d.error());
        (*d)->pdfa = folivant::PdfaLevel::A3b;
        (*d)->attachments.push_back(build::facturx_attachment(folivant::pdf_ffi::byte_copy(xml, len)));
        (*d)->zugferd = build::facturx_xmp(profile);
        return build::done();
    });
}

}  // extern "C"
