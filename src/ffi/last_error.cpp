#include "ffi/last_error.hpp"

#include <optional>

namespace folivant::pdf_ffi {

namespace {

// Destroyed with the thread, which frees its message. A static message
// stands in when the slot is empty.
thread_local std::optional<std::string> slot;
thread_local const char* static_slot = nullptr;

}  // namespace

void set_last_error(std::string&& message) {
    if (message.find('\0') != std::string::npos) message = "error";
    slot = std::move(message);
    static_slot = nullptr;
}

void set_last_error(std::string_view message) { set_last_error(std::string(message)); }

void set_last_error(const char* message) { set_last_error(std::string_view(message)); }

void set_static_last_error(const char* message) noexcept {
    slot.reset();
    static_slot = message;
}

void clear_last_error() {
    slot.reset();
    static_slot = nullptr;
}

const char* last_error_cstr() { return slot ? slot->c_str() : static_slot; }

std::int32_t fail(PdfStatus status, std::string_view message) {
    set_last_error(message);
    return code(status);
}

}  // namespace folivant::pdf_ffi
