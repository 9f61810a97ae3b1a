#pragma once
// The success of an editable-document export: the last-error slot emptied.

#include <cstdint>

#include "ffi/last_error.hpp"
#include "ffi/status.hpp"

namespace folivant::pdf_ffi::editable {

inline std::int32_t ok() {
    clear_last_error();
    return code(PdfStatus::Ok);
}

}  // namespace folivant::pdf_ffi::editable
