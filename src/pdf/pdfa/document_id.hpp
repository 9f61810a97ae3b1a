#pragma once
// The file identifier of a PDF/A document: derived from its information, so
// equal information gives equal identifiers and no clock or randomness is
// involved.

#include <array>
#include <cstdint>
#include <span>

#include "pdf/info.hpp"

namespace folivant::pdf::pdfa {

// MD5 over "folivant-pdfa" followed by each entry's key and value (UTF-8),
// with nothing between them.
std::array<std::uint8_t, 16> document_id(std::span<const InfoEntry> entries);

}  // namespace folivant::pdf::pdfa
