#pragma once

#include <cstdint>

namespace folivant {

// The version a written file declares in its header: 0 PDF 1.4, 1 PDF 1.5,
// 2 PDF 1.7, 3 PDF 2.0.
enum class HeaderVersion : std::uint8_t { Pdf14 = 0, Pdf15 = 1, Pdf17 = 2, Pdf20 = 3 };

// Maps a host's code to a version; unknown codes give PDF 1.7.
constexpr HeaderVersion header_version_from_code(std::int64_t code) {
    switch (code) {
        case 0: return HeaderVersion::Pdf14;
        case 1: return HeaderVersion::Pdf15;
        case 3: return HeaderVersion::Pdf20;
        default: return HeaderVersion::Pdf17;
    }
}

}  // namespace folivant
