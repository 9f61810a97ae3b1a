#pragma once
// The PDF/A level a file claims in the XMP metadata of its catalog, read by
// a plain text scan (attribute and element forms alike). A claim, not a
// conformance check.

#include <optional>
#include <string>
#include <string_view>

#include "parser/reader/reader.hpp"

namespace folivant::pdf::inspect {

// The value written after the first occurrence of `key`: from the first
// "=" or ">" after it, quotes and blanks skipped, up to a quote or "<".
// None when the key is missing or the value empty.
std::optional<std::string> scan_value(std::string_view text, std::string_view key);

// "1b", "2a", "3u", "4", "4e", "4f" and the like; none without a readable
// claim.
std::optional<std::string> detect_pdfa(const parser::reader::PdfReader& reader);

// The same, of a metadata packet's text.
std::optional<std::string> claim_of_packet(std::string_view text);

}  // namespace folivant::pdf::inspect
