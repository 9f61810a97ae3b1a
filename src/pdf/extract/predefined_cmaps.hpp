#pragma once
// The predefined CMaps composite fonts may name without embedding them
// (GB-EUC-H, UniJIS-UCS2-H, ...: all but Identity-H and Identity-V, which
// need no data), as Adobe publishes them, built into the library
// (cmake/PredefinedCMaps.cmake).

#include <optional>
#include <span>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf::extract {

// One CMap program as stored: gzip data.
struct StoredCMap {
    std::string_view name;
    const unsigned char* begin;
    const unsigned char* end;
};

// Sorted by name (bytewise).
std::span<const StoredCMap> stored_cmaps();

// The program of the predefined CMap of that name; none for any other name.
std::optional<cos::Bytes> predefined_cmap(std::string_view name);

}  // namespace folivant::pdf::extract
