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

using Outcome = std::expected<bool, pdf::edit::FormError>;

// A field not found is no error (placed 0); a request the field cannot take
// fails with the operation's name before the reason.
int32_t report(const Outcome& outcome, std::string_view operation, int32_t* placed) {
    // On success the bool result is passed on to stamp::done together with placed.
    if (outcome) return stamp::done(placed, *outcome);
    // On failure placed is zeroed when given, so the host never sees a stale value.
    if (placed != nullptr) *placed = 0;
    return pdf_ffi::fail(pdf_ffi::PdfStatus::Unsupported, std::string(operation) + ": " + outcome.error().text);
}

// The operations taking a field name and a text value.
using TextOperation = Outcome (pdf::edit::EditableDoc::*)(std::string_view, std::string_view);

// Shared body of the three name-and-value exports. The handle, name and value are checked in that
// order, and the member pointer act picks which EditableDoc operation runs.
int32_t fill(PdfEditable* doc, const char* export_name, std::string_view operation, const char* name,
             const char* name_label, const char* value, const char* value_label, int32_t* placed,
             TextOperation act) {
    auto d = editable::document(doc, export_name);
    if (!d) return code(d.error());
    const auto n = pdf_ffi::cstr(name, name_label);
    if (!n) return code(n.error());
    const auto v = pdf_ffi::cstr(value, value_label);
    if (!v) return code(v.error());
    // (**d).*act calls the chosen member on the document; the views borrow the host strings only
    // for this call.
    return report(((**d).*act)(*n, *v), operation, placed);
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_field_names(PdfEditable* doc, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // The label here is the short operation name, while the other exports pass the full export
        // name.
        auto d = editable::document(doc, "field_names");
        if (!d) return code(d.error());
        // One name a line, no line feed after the last.
        std::string listing;
        bool first = true;
        for (const std::string& name : (*d)->field_names()) {
            // The separator goes before every name but the first: three names give two line feeds,
            // and no names give an empty buffer.
            if (!first) listing += '\n';
            first = false;
            pdf_ffi::append_line_escaped(listing, name);
        }
        // An empty listing still hands out a non-NULL pointer with length 0.
        return pdf_ffi::emit_buffer(cos::as_bytes(listing), out, out_len);
    });
}

PDF_API int32_t pdf_editable_fill_text_field(PdfEditable* doc, const char* name, const char* value,
                                             int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        // fill_text_field, set_choice and set_radio share fill; only the labels and the member
        // pointer differ.
        return fill(doc, "pdf_editable_fill_text_field", "fill_text_field", name, "fill_text_field:name", value,
                    "fill_text_field:value", placed, &pdf::edit::EditableDoc::fill_text_field);
    });
}

PDF_API int32_t pdf_editable_set_choice(PdfEditable* doc, const char* name, const char* value,
                                        int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        return fill(doc, "pdf_editable_set_choice", "set_choice", name, "set_choice:name", value,
                    "set_choice:value", placed, &pdf::edit::EditableDoc::set_choice);
    });
}

PDF_API int32_t pdf_editable_set_radio(PdfEditable* doc, const char* name, const char* export_name,
                                       int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        // The radio button's export value is checked as the second string, under the
        // set_radio:export label.
        return fill(doc, "pdf_editable_set_radio", "set_radio", name, "set_radio:name", export_name,
                    "set_radio:export", placed, &pdf::edit::EditableDoc::set_radio);
    });
}

PDF_API int32_t pdf_editable_set_checkbox(PdfEditable* doc, const char* name, int32_t checked,
                                          int32_t* placed) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_set_checkbox");
        if (!d) return code(d.error());
        const auto n = pdf_ffi::cstr(name, "set_checkbox:name");
        if (!n) return code(n.error());
        // Any nonzero checked sets the box; a field not found reports placed 0, as with the text
        // operations.
        return report((*d)->set_checkbox(*n, checked != 0), "set_checkbox", placed);
    });
}

PDF_API int32_t pdf_editable_flatten_forms(PdfEditable* doc) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_flatten_forms");
        if (!d) return code(d.error());
        const auto flattened = (*d)->flatten_forms();
        // A flatten failure is Unsupported, with the reason after "flatten_forms: ".
        if (!flattened) {
            return pdf_ffi::fail(pdf_ffi::PdfStatus::Unsupported, "flatten_forms: " + flattened.error().text);
        }
        // This export has no placed out-parameter, so nullptr is passed along with success true.
        return stamp::done(nullptr, true);
    });
}

}  // extern "C"
