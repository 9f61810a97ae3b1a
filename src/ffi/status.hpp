#pragma once

#include <cstdint>

namespace folivant::pdf_ffi {

// The result of every status export; the numbers are part of the C interface.
enum class PdfStatus : std::int32_t {
    Ok = 0,
    NullPointer = 1,
    InvalidUtf8 = 2,
    Io = 3,
    Build = 4,
    Panic = 5,
    Parse = 6,
    Font = 7,
    Image = 8,
    Sign = 10,
    Unsupported = 11,
    Redact = 13,
};

constexpr std::int32_t code(PdfStatus s) { return static_cast<std::int32_t>(s); }

}  // namespace folivant::pdf_ffi
