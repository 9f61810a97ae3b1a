#pragma once
// The boundary guard: nothing thrown below an export crosses into the host.

#include <cstdint>
#include <exception>
#include <source_location>

#include "ffi/last_error.hpp"
#include "ffi/status.hpp"

namespace folivant::pdf_ffi {

// Writes the diagnostic line for a contained failure to standard error.
void report_internal_failure(std::exception_ptr failure, const std::source_location& where) noexcept;

// Runs the body of a status export; an internal failure becomes status 5.
template <typename Body>
std::int32_t guard(Body&& body,
                   const std::source_location where = std::source_location::current()) noexcept {
    try {
        return body();
    } catch (...) {
        report_internal_failure(std::current_exception(), where);
        try {
            set_last_error("panic caught at FFI boundary");
        } catch (...) {
            set_static_last_error("panic caught at FFI boundary");
        }
        return code(PdfStatus::Panic);
    }
}

// Runs the body of a constructor; an internal failure gives NULL and the
// constructor's own message, which must have static storage.
template <typename Body>
auto guard_handle(const char* panic_message, Body&& body,
                  const std::source_location where = std::source_location::current()) noexcept
    -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        report_internal_failure(std::current_exception(), where);
        try {
            set_last_error(panic_message);
        } catch (...) {
            set_static_last_error(panic_message);
        }
        return nullptr;
    }
}

// Runs a release; a failure is reported on standard error and nothing else.
template <typename Body>
void guard_release(Body&& body,
                   const std::source_location where = std::source_location::current()) noexcept {
    try {
        body();
    } catch (...) {
        report_internal_failure(std::current_exception(), where);
    }
}

}  // namespace folivant::pdf_ffi
