// Editable documents: deleting, rotating, reordering, extracting and
// merging pages, and optimising the whole.

#include <span>
#include <string>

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

// A NULL list is the empty one when count is 0, a fault otherwise.
std::span<const size_t> list(const size_t* items, size_t count) {
    // With a NULL pointer the span is empty whatever count says. Callers therefore reject NULL
    // with a nonzero count themselves before relying on this.
    return items != nullptr ? std::span<const size_t>(items, count) : std::span<const size_t>();
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_delete_page(PdfEditable* doc, size_t index) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_delete_page");
        if (!d) return code(d.error());
        // The index is checked before delete_page, so an out-of-range page fails with Unsupported
        // and leaves the document unchanged.
        if (auto checked = editable::check_page(**d, index, "pdf_editable_delete_page"); !checked) {
            return code(checked.error());
        }
        (*d)->delete_page(index);
        return ok();
    });
}

PDF_API int32_t pdf_editable_rotate_page(PdfEditable* doc, size_t index, int32_t degrees) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_rotate_page");
        if (!d) return code(d.error());
        if (auto checked = editable::check_page(**d, index, "pdf_editable_rotate_page"); !checked) {
            return code(checked.error());
        }
        // Pages turn by quarter turns only; readers disagree on any other
        // /Rotate.
        if (degrees % 90 != 0) {
            // The page is checked before the angle, so a bad page is reported first. Values such
            // as 180, -90 and 450 pass this test and reach rotate_page, while 45 is refused.
            return fail(PdfStatus::NullPointer,
                        "pdf_editable_rotate_page: " + std::to_string(degrees) + " degrees is not a multiple of 90");
        }
        (*d)->rotate_page(index, degrees);
        return ok();
    });
}

PDF_API int32_t pdf_editable_reorder_pages(PdfEditable* doc, const size_t* order, size_t count) noexcept {
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_reorder_pages");
        if (!d) return code(d.error());
        // NULL with count 0 is an empty order and is handed on. reorder_pages alone decides
        // whether an order is acceptable, and its message comes back as Unsupported.
        if (order == nullptr && count > 0) return fail(PdfStatus::NullPointer, "reorder: null order");
        if (auto reordered = (*d)->reorder_pages(list(order, count)); !reordered) {
            return fail(PdfStatus::Unsupported, "pdf_editable_reorder_pages: " + reordered.error());
        }
        return ok();
    });
}

PDF_API int32_t pdf_editable_extract_pages(const PdfEditable* doc, const size_t* indexes, size_t count,
                                           PdfEditable** out) noexcept {
    return pdf_ffi::guard([&] {
        if (doc == nullptr) return fail(PdfStatus::NullPointer, "extract_pages: null handle");
        if (out == nullptr || (indexes == nullptr && count > 0)) {
            return fail(PdfStatus::NullPointer, "extract_pages: null argument");
        }
        // Every index is checked before any extraction, so one out-of-range index fails the whole
        // call and leaves out unwritten.
        for (const size_t index : list(indexes, count)) {
            if (auto checked = editable::check_page(doc->doc, index, "pdf_editable_extract_pages"); !checked) {
                return code(checked.error());
            }
        }
        auto extracted = doc->doc.extract_pages(list(indexes, count));
        if (!extracted) return fail(PdfStatus::Build, "extract_pages failed: " + extracted.error().message());
        *out = new PdfEditable{std::move(*extracted)};
        // On success out receives a new handle that the caller owns and releases with
        // pdf_editable_free. On every failure out is left as it was.
        return ok();
    });
}

PDF_API int32_t pdf_editable_merge(PdfEditable* doc, const PdfEditable* other) noexcept {
    return pdf_ffi::guard([&] {
        if (doc == nullptr || other == nullptr) return fail(PdfStatus::NullPointer, "pdf_editable_merge: null handle");
        // other is only read and its pages are merged into doc. A failed merge is reported as
        // Build.
        auto merged = doc->doc.merge(other->doc);
        if (!merged) return fail(PdfStatus::Build, "merge failed: " + merged.error().message());
        return ok();
    });
}

PDF_API int32_t pdf_editable_optimize(PdfEditable* doc) noexcept {
    // Optimising has no failure of its own here; only a NULL handle returns an error.
    return pdf_ffi::guard([&] {
        auto d = editable::document(doc, "pdf_editable_optimize");
        if (!d) return code(d.error());
        (*d)->optimize();
        return ok();
    });
}

}  // extern "C"
