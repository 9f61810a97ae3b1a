#pragma once
// The first phase of the two-phase roads at the C boundary: a prepared
// session handed out as two buffers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/sign/options.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf_ffi::signing {

// "{step}{error}" with the signing status.
std::int32_t sign_failure(std::string_view step, const pdf::sign::SignError& error);

// The pieces of begin_session.
std::int32_t emit_session(const pdf::sign::SigningSession& session, std::uint8_t** prepared,
                          std::size_t* prepared_len, std::uint8_t** to_sign, std::size_t* to_sign_len);
bool session_outputs_valid(const std::uint8_t* const* prepared, const std::size_t* prepared_len,
                           const std::uint8_t* const* to_sign, const std::size_t* to_sign_len);
std::int32_t null_out_parameter();

// Runs `begin` once all four out-parameters are known good, then hands out
// the bytes to sign first and the prepared file second; a failure on the
// second takes the first back. A failed phase stores "{step}{error}".
template <typename Begin>
std::int32_t begin_session(std::string_view step, Begin&& begin, std::uint8_t** prepared,
                           std::size_t* prepared_len, std::uint8_t** to_sign, std::size_t* to_sign_len) {
    // Checked first, so that a failure never leaves the host a buffer it
    // does not know about.
    if (!session_outputs_valid(prepared, prepared_len, to_sign, to_sign_len)) return null_out_parameter();
    const auto session = begin();
    if (!session) return sign_failure(step, session.error());
    return emit_session(*session, prepared, prepared_len, to_sign, to_sign_len);
}

}  // namespace folivant::pdf_ffi::signing
