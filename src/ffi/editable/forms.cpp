// Editable documents: listing, filling and flattening form fields.

#include <string>

#include "ffi/convert.hpp"
#include "ffi/editable/handle.hpp"
#include "ffi/editable/stamp_args.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "ffi/line_escape.hpp"
#include "folivant.h"

namespace {

using namespace folivant;
using pdf_ffi::code;
namespace editable = pdf_ffi::editable;
namespace stamp = pdf_ffi::editable::stamp;

// The operations taking a field name and a text value.
using TextOperation = bool (pdf::edit::EditableDoc::*)(std::string_view, std::string_view);

int32_t fill(PdfEditable* doc, const char* export_name, const char* name, const char* name_label,
             const char* value, const char* value_label, int32_t* placed, TextOperation operation) {
    auto d = editable::document(doc, export_name);
    if (!d) return code(d.error());
    const auto n = pdf_ffi::cstr(name, name_label);
    if (!n) return code(n.error());
    const auto v = pdf_ffi::cstr(value, value_label);
    if (!v) return code(v.error());
    return stamp::done(placed, ((**d).*operation)(*n, *v));
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_field_names(PdfEditable* doc, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "field_names");
        if (!d) return code(d.error());
        // One name a line, no line feed after the last.
        std::string listing;
        bool first = true;
        for (const std::string& name : (*d)->field_names()) {
            if (!first) listing += '\n';
            first = false;
            pdf_ffi::append_line_escaped(listing, name);
        }
        return pdf_ffi::emit_buffer(cos::as_bytes(listing), out, out_len);
    });
}

PDF_API int32_t pdf_editable_fill_text_field(PdfEditable* doc, const char* name, const char* value,
                                             int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        return fill(doc, "pdf_editable_fill_text_field", name, "fill_text_field:name", value,
                    "fill_text_field:value", placed, &pdf::edit::EditableDoc::fill_text_field);
    });
}

PDF_API int32_t pdf_editable_set_choice(PdfEditable* doc, const char* name, const char* value,
                                        int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        return fill(doc, "pdf_editable_set_choice", name, "set_choice:name", value, "set_choice:value", placed,
                    &pdf::edit::EditableDoc::set_choice);
    });
}

PDF_API int32_t pdf_editable_set_radio(PdfEditable* doc, const char* name, const char* export_name,
                                       int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        return fill(doc, "pdf_editable_set_radio", name, "set_radio:name", export_name, "set_radio:export", placed,
                    &pdf::edit::EditableDoc::set_radio);
    });
}

PDF_API int32_t pdf_editable_set_checkbox(PdfEditable* doc, const char* name, int32_t checked,
                                          int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_set_checkbox");
        if (!d) return code(d.error());
        const auto n = pdf_ffi::cstr(name, "set_checkbox:name");
        if (!n) return code(n.error());
        return stamp::done(placed, (*d)->set_checkbox(*n, checked != 0));
    });
}

PDF_API int32_t pdf_editable_flatten_forms(PdfEditable* doc) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_flatten_forms");
        if (!d) return code(d.error());
        (*d)->flatten_forms();
        return stamp::done(nullptr, true);
    });
}

}  // extern "C"
