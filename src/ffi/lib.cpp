// The frame exports: version, last error, buffer release.

#include <cstdlib>

#include "ffi/last_error.hpp"
#include "ffi/status.hpp"
#include "folivant.h"

namespace {

using folivant::pdf_ffi::code;
using folivant::pdf_ffi::PdfStatus;

// The header's status numbers and the library's are one table.
static_assert(PDF_STATUS_OK == code(PdfStatus::Ok));
// Each assertion stops the build if a status number in the C header no longer matches the
// library's enum, so hosts and library read codes alike.
static_assert(PDF_STATUS_NULL_POINTER == code(PdfStatus::NullPointer));
static_assert(PDF_STATUS_INVALID_UTF8 == code(PdfStatus::InvalidUtf8));
static_assert(PDF_STATUS_IO == code(PdfStatus::Io));
static_assert(PDF_STATUS_BUILD == code(PdfStatus::Build));
static_assert(PDF_STATUS_PANIC == code(PdfStatus::Panic));
static_assert(PDF_STATUS_PARSE == code(PdfStatus::Parse));
static_assert(PDF_STATUS_FONT == code(PdfStatus::Font));
static_assert(PDF_STATUS_IMAGE == code(PdfStatus::Image));
static_assert(PDF_STATUS_SIGN == code(PdfStatus::Sign));
static_assert(PDF_STATUS_UNSUPPORTED == code(PdfStatus::Unsupported));
static_assert(PDF_STATUS_REDACT == code(PdfStatus::Redact));

}  // namespace

extern "C" {

// A string literal with static storage; the host must not free it.
PDF_API const char* pdf_version(void) noexcept { return "0.4.8"; }

// The pointer stays valid only until the same thread next stores or clears an error, since either
// call replaces or resets the slot.
PDF_API const char* pdf_last_error_message(void) noexcept { return folivant::pdf_ffi::last_error_cstr(); }

PDF_API void pdf_buffer_free(uint8_t* data, size_t len) noexcept {
    // A null pointer or zero length returns at once; only a non-empty buffer reaches free.
    if (data == nullptr || len == 0) return;
    std::free(data);
}

}  // extern "C"
