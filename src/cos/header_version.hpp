#pragma once

#include <cstdint>

namespace folivant {

// The version a written file declares in its header: 0 PDF 1.4, 1 PDF 1.5,
// 2 PDF 1.7, 3 PDF 2.0.
enum class HeaderVersion : std::uint8_t { V1_4 = 0, V1_5 = 1, V1_7 = 2, V2_0 = 3 };

// Maps a host's code to a version; unknown codes give PDF 1.7.
constexpr HeaderVersion header_version_from_code(std::int64_t code) {
    switch (code) {
        case 0: return HeaderVersion::V1_4;
        case 1: return HeaderVersion::V1_5;
        case 3: return HeaderVersion::V2_0;
        default: return HeaderVersion::V1_7;
    }
}

}  // namespace folivant
