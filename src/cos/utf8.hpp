#pragma once
// UTF-8 checks and conversions used wherever bytes become text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace folivant::cos::utf8 {

// Strict UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// Decodes one character at `pos`, advancing it. Returns nothing (and
// advances past the maximal invalid subpart) for an ill-formed sequence.
std::optional<char32_t> decode_one(std::string_view bytes, std::size_t& pos);

// The bytes as text, each ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t c);

}  // namespace folivant::cos::utf8
