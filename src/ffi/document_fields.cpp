// Form fields of a new document.

#include <string>
#include <utility>
#include <vector>

#include "ffi/build/field_values.hpp"
#include "ffi/build/handle.hpp"
#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::fail;
using folivant::pdf_ffi::guard;
using folivant::pdf_ffi::PdfStatus;
namespace build = folivant::pdf_ffi::build;
namespace form = folivant::pdf::form;

namespace {

// Shared tail of every field export: appends a FormField with kind, name, page index and font
// size, then returns build::done. Fields keep call order, and a repeated name is appended again
// rather than merged.
std::int32_t add_field(folivant::pdf::Document& doc, form::FieldKind kind, std::string_view name,
                       size_t page, double font_size) {
    doc.fields.push_back(form::FormField{std::move(kind), std::string(name), page, font_size});
    return build::done();
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_document_text_field(PdfDocument* doc, const char* name, size_t page, const char* value,
                                        double x0, double y0, double x1, double y1,
                                        double font_size) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_text_field");
        if (!d) return code(d.error());
        // Checked after the handle, so a NULL handle is reported even when the name is also
        // missing.
        auto field_name = folivant::pdf_ffi::cstr(name, "text_field:name");
        if (!field_name) return code(field_name.error());
        // A NULL or invalid value gives empty starting text. The rectangle is stored as x0, y0,
        // x1, y1 with no ordering or range check, and the page index is not checked here either.
        form::FieldKind::Text text{std::string(folivant::pdf_ffi::optional_cstr(value).value_or("")),
                                   {x0, y0, x1, y1}, false};
        return add_field(**d, std::move(text), *field_name, page, font_size);
    });
}

PDF_API int32_t pdf_document_checkbox(PdfDocument* doc, const char* name, size_t page, int32_t checked,
                                      double x0, double y0, double x1, double y1) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_checkbox");
        if (!d) return code(d.error());
        auto field_name = folivant::pdf_ffi::cstr(name, "checkbox:name");
        if (!field_name) return code(field_name.error());
        // Any nonzero checked counts as ticked, so 1, 2 and -1 all tick the box; checkboxes pass
        // font size 0.
        return add_field(**d, form::FieldKind::Checkbox{{x0, y0, x1, y1}, checked != 0}, *field_name, page, 0);
    });
}

PDF_API int32_t pdf_document_radio_group(PdfDocument* doc, const char* name, size_t page, size_t count,
                                         const double* rects, const char* const* exports,
                                         int32_t selected) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_radio_group");
        if (!d) return code(d.error());
        auto field_name = folivant::pdf_ffi::cstr(name, "radio_group:name");
        if (!field_name) return code(field_name.error());
        // With count 0 the arrays may be NULL, and the group is added with no buttons.
        if (count != 0 && (rects == nullptr || exports == nullptr)) {
            return fail(PdfStatus::NullPointer, "radio_group: null buttons");
        }
        // selected is converted by build::selected_index and is not compared with count here.
        form::FieldKind::RadioGroup group{{}, build::selected_index(selected)};
        for (size_t i = 0; i < count; ++i) {
            // A bad export name returns before add_field, so no partial group reaches the
            // document.
            auto export_name = folivant::pdf_ffi::cstr(exports[i], "radio_group:export");
            if (!export_name) return code(export_name.error());
            // rects holds four doubles per button: button 1 reads rects[4] through rects[7], so
            // the array needs 4 × count entries.
            group.buttons.push_back(form::RadioButton{
                {rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]}, std::string(*export_name)});
        }
        return add_field(**d, std::move(group), *field_name, page, 0);
    });
}

PDF_API int32_t pdf_document_dropdown(PdfDocument* doc, const char* name, size_t page, const char* options,
                                      int32_t selected, double x0, double y0, double x1, double y1,
                                      double font_size) noexcept {
    return guard([&] {
        auto d = build::document(doc, "pdf_document_dropdown");
        if (!d) return code(d.error());
        auto field_name = folivant::pdf_ffi::cstr(name, "dropdown:name");
        if (!field_name) return code(field_name.error());
        // options is one string split by build::split_options; NULL or invalid UTF-8 splits empty
        // text.
        form::FieldKind::Dropdown dropdown{build::selected_index(selected),
                                           build::split_options(folivant::pdf_ffi::optional_cstr(options).value_or("")),
                                           {x0, y0, x1, y1}, true};
        return add_field(**d, std::move(dropdown), *field_name, page, font_size);
    });
}

}  // extern "C"
