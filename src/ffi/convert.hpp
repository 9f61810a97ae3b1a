#pragma once
// Conversion of C arguments and hand-over of results, shared by every export.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "cos/bytes.hpp"
#include "ffi/status.hpp"

namespace folivant::pdf_ffi {

// A required C string as UTF-8 text borrowed for the call. A failure has
// already stored "{label}: null string" or "{label}: not valid UTF-8".
std::expected<std::string_view, PdfStatus> cstr(const char* s, std::string_view label);

// An optional C string: NULL or invalid UTF-8 count as absent.
std::optional<std::string_view> optional_cstr(const char* s);

// A byte array borrowed for the call; a NULL pointer is the empty array
// whatever the length says.
cos::ByteView byte_view(const std::uint8_t* data, std::size_t len);
// The same bytes copied, for a document that keeps them.
cos::Bytes byte_copy(const std::uint8_t* data, std::size_t len);

// An array of byte strings passed as pointers, lengths and a count, copied;
// empty when either array is NULL. A NULL element is the empty string.
std::vector<cos::Bytes> byte_list(const std::uint8_t* const* items, const std::size_t* lens, std::size_t count);

// Hands a finished result to the host as an output buffer.
std::int32_t emit_buffer(cos::ByteView result, std::uint8_t** out, std::size_t* out_len);

namespace build {

// Reports a new font or image id through the id out-parameter.
std::int32_t write_id(std::int32_t* out_id, std::int32_t id);

}  // namespace build

}  // namespace folivant::pdf_ffi
