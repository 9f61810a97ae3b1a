#pragma once
// The calling thread's last-error slot: the only state the library keeps.

#include <string>
#include <string_view>

#include "ffi/status.hpp"

namespace folivant::pdf_ffi {

void set_last_error(std::string&& message);
void set_last_error(std::string_view message);
void set_last_error(const char* message);
// Stores a message with static storage without allocating, for when
// storing a copy fails: the slot then never keeps an earlier message.
void set_static_last_error(const char* message) noexcept;
void clear_last_error();
// The stored message, or NULL when the slot is empty.
const char* last_error_cstr();

// Stores the message and hands back the status, for `return fail(...)`.
std::int32_t fail(PdfStatus status, std::string_view message);

}  // namespace folivant::pdf_ffi
