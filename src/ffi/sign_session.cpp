/*
 * Helpers for begin_session. They check the four out-parameters, turn a signing error into the
 * Sign status with a step prefix, and hand a session out as two buffers.
 */
#include "ffi/sign_session.hpp"

#include <cstdlib>
#include <string>

#include "ffi/convert.hpp"
#include "ffi/last_error.hpp"

namespace folivant::pdf_ffi::signing {

std::int32_t sign_failure(std::string_view step, const pdf::sign::SignError& error) {
    // Step and message are joined with nothing between them, so any separator has to be part of
    // step.
    return fail(PdfStatus::Sign, std::string(step) + error.message());
}

bool session_outputs_valid(const std::uint8_t* const* prepared, const std::size_t* prepared_len,
                           const std::uint8_t* const* to_sign, const std::size_t* to_sign_len) {
    return prepared != nullptr && prepared_len != nullptr && to_sign != nullptr && to_sign_len != nullptr;
}

std::int32_t null_out_parameter() { return fail(PdfStatus::NullPointer, "null out parameter"); }

std::int32_t emit_session(const pdf::sign::SigningSession& session, std::uint8_t** prepared,
                          std::size_t* prepared_len, std::uint8_t** to_sign, std::size_t* to_sign_len) {
    // to_sign goes out first. If emitting prepared throws, the to_sign buffer is freed and zeroed
    // before the exception goes on, so the host never gets half a session.
    emit_buffer(session.to_sign, to_sign, to_sign_len);
    try {
        return emit_buffer(session.prepared, prepared, prepared_len);
    } catch (...) {
        // Only a non-empty buffer is freed, as in pdf_buffer_free.
        if (*to_sign_len > 0) std::free(*to_sign);
        *to_sign = nullptr;
        *to_sign_len = 0;
        throw;
    }
}

}  // namespace folivant::pdf_ffi::signing
