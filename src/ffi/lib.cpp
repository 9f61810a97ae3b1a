// The frame exports: version, last error, buffer release.

#include <cstdlib>

#include "ffi/last_error.hpp"
#include "folivant.h"

extern "C" {

PDF_API const char* pdf_version(void) noexcept { return "0.4.8"; }

PDF_API const char* pdf_last_error_message(void) noexcept { return folivant::pdf_ffi::last_error_cstr(); }

PDF_API void pdf_buffer_free(uint8_t* data, size_t len) noexcept {
    if (data == nullptr || len == 0) return;
    std::free(data);
}

}  // extern "C"
