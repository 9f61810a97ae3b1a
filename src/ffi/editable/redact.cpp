// Editable documents: redaction.

#include <cmath>
#include <string>
#include <vector>

#include "ffi/editable/handle.hpp"
#include "ffi/editable/stamp_args.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "folivant.h"
#include "pdf/redact/redact.hpp"

namespace {

using namespace folivant;
using pdf_ffi::code;
using pdf_ffi::fail;
using pdf_ffi::PdfStatus;

int32_t redact(PdfEditable* handle, size_t page, const double* rects, size_t count, int32_t* placed) {
    // The placed flag is zeroed first, so every early return below leaves it at 0.
    if (placed != nullptr) *placed = 0;
    auto doc = pdf_ffi::editable::document(handle, "pdf_editable_redact");
    if (!doc) return code(doc.error());
    if (rects == nullptr && count > 0) return fail(PdfStatus::NullPointer, "redact: null rects");
    if (auto checked = pdf_ffi::editable::check_page(**doc, page, "pdf_editable_redact"); !checked) {
        return code(checked.error());
    }
    // Bounding count this way keeps 4 * count doubles from overflowing size_t when rects is
    // indexed.
    if (count > SIZE_MAX / 4 / sizeof(double)) return fail(PdfStatus::Unsupported, "redact: too many rects");
    std::vector<pdf::redact::Rect> list(count);
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < 4; ++k) {
            // Rectangle i takes the four doubles at 4*i to 4*i+3, so count 2 reads rects[0]
            // through rects[7].
            const double v = rects[4 * i + k];
            // A NaN or infinite corner would make the coverage test miss
            // glyphs that the black box is meant to hide.
            if (!std::isfinite(v)) return fail(PdfStatus::Unsupported, "redact: rectangle is not finite");
            list[i][k] = v;
        }
    }
    // Every rectangle is checked before redact runs, so a single non-finite value leaves the page
    // unchanged.
    const auto done = pdf::redact::redact(**doc, page, list);
    if (!done) {
        return fail(PdfStatus::Redact, "redact failed: " + std::string(pdf::redact::message(done.error())));
    }
    // The redaction's result becomes the placed flag, and the error slot is cleared.
    return pdf_ffi::editable::stamp::done(placed, *done);
}

}  // namespace

extern "C" {

PDF_API int32_t pdf_editable_redact(PdfEditable* doc, size_t page, const double* rects, size_t count,
                                    int32_t* placed) noexcept {
    return pdf_ffi::guard([&] { return redact(doc, page, rects, count, placed); });
}

}  // extern "C"
