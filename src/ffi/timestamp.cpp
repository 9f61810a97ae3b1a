// Timestamp and security-store exports: a self-issued document timestamp
// in one call, the pieces of the road through an outside authority, and
// the document security store.

#include <optional>
#include <string>

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "ffi/sign_session.hpp"
#include "folivant.h"
#include "pdf/sign/dss.hpp"
#include "pdf/sign/timestamp.hpp"

using namespace folivant;
using pdf_ffi::PdfStatus;
using pdf_ffi::signing::sign_failure;

extern "C" {

// Makes a document timestamp in one call, with the given key and certificate acting as the time
// authority. A null gen_time passes no time to pdf::sign::timestamp. A time that is given is
// checked before the key is parsed, so a badly formed time fails first.
PDF_API int32_t pdf_timestamp(const uint8_t* pdf, size_t pdf_len, const uint8_t* key, size_t key_len,
                              const uint8_t* cert, size_t cert_len, const char* gen_time, uint8_t** out,
                              size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // The time goes into the token as given, once it reads as a
        // GeneralizedTime.
        const auto time = gen_time != nullptr ? std::optional<std::string>(gen_time) : std::nullopt;
        // With no time given, the check is skipped and the time is left for the timestamp code to
        // decide.
        if (time) {
            if (const auto checked = pdf::sign::check_gen_time(*time); !checked) {
                return sign_failure("timestamp failed: ", checked.error());
            }
        }
        const auto signer =
            pdf::sign::Signer::from_pkcs8_der(pdf_ffi::byte_view(key, key_len), pdf_ffi::byte_view(cert, cert_len));
        // A key or certificate that cannot be loaded fails with the prefix "TSA setup failed: ",
        // which sets it apart from failures of the stamping itself.
        if (!signer) return sign_failure("TSA setup failed: ", signer.error());
        // The document, the authority and the optional time go in together, and the stamped
        // document comes out.
        const auto stamped = pdf::sign::timestamp(pdf_ffi::byte_view(pdf, pdf_len), *signer, time);
        if (!stamped) return sign_failure("timestamp failed: ", stamped.error());
        return pdf_ffi::emit_buffer(*stamped, out, out_len);
    });
}

// Prepares a document for a timestamp from an outside authority. Like pdf_sign_begin, it hands
// back the prepared document and the bytes to be stamped through begin_session.
PDF_API int32_t pdf_timestamp_begin(const uint8_t* pdf, size_t pdf_len, uint8_t** prepared, size_t* prepared_len,
                                    uint8_t** to_sign, size_t* to_sign_len) noexcept {
    return pdf_ffi::guard([&] {
        return pdf_ffi::signing::begin_session(
            "timestamp prepare failed: ", [&] { return pdf::sign::begin_timestamp(pdf_ffi::byte_view(pdf, pdf_len)); },
            prepared, prepared_len, to_sign, to_sign_len);
    });
}

// Builds a timestamp request from a digest the host has already computed. Only a null digest fails
// here; this path has no other failure.
PDF_API int32_t pdf_timestamp_request(const uint8_t* digest, size_t digest_len, const uint8_t* nonce,
                                      size_t nonce_len, int32_t cert_req, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // The digest pointer is checked even when digest_len is 0.
        if (digest == nullptr) return pdf_ffi::fail(PdfStatus::NullPointer, "pdf_timestamp_request: null digest");
        // A null nonce and a nonce of length 0 both mean no nonce in the request.
        const auto nonce_bytes =
            nonce != nullptr && nonce_len > 0 ? std::optional<cos::ByteView>(cos::ByteView(nonce, nonce_len))
                                              : std::nullopt;
        const cos::Bytes request =
            pdf::sign::timestamp_request(pdf_ffi::byte_view(digest, digest_len), nonce_bytes, cert_req != 0);
        return pdf_ffi::emit_buffer(request, out, out_len);
    });
}

// Takes the authority's response and hands back the timestamp token inside it. A response that
// cannot be parsed fails with the prefix "timestamp response parse failed: ".
PDF_API int32_t pdf_timestamp_token_from_response(const uint8_t* response, size_t response_len, uint8_t** out,
                                                  size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto token = pdf::sign::timestamp_token_from_response(pdf_ffi::byte_view(response, response_len));
        if (!token) return sign_failure("timestamp response parse failed: ", token.error());
        return pdf_ffi::emit_buffer(*token, out, out_len);
    });
}

// Adds a document security store to the document, from lists of certificates and revocation lists.
// Each list is given as parallel pointer and length arrays with a count.
PDF_API int32_t pdf_add_dss(const uint8_t* pdf, size_t pdf_len, const uint8_t* const* certs,
                            const size_t* cert_lens, size_t cert_count, const uint8_t* const* crls,
                            const size_t* crl_lens, size_t crl_count, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // A count with nothing to count is the host's mistake, not a store
        // without entries.
        if ((certs == nullptr || cert_lens == nullptr) && cert_count > 0) {
            return pdf_ffi::fail(PdfStatus::NullPointer, "pdf_add_dss: null certificate array with a count above 0");
        }
        // The same rule holds for the revocation list arrays. A null array with a count of 0 is
        // let through to byte_list.
        if ((crls == nullptr || crl_lens == nullptr) && crl_count > 0) {
            return pdf_ffi::fail(PdfStatus::NullPointer,
                                 "pdf_add_dss: null revocation list array with a count above 0");
        }
        // Both lists are built before add_dss, and any failure of add_dss is reported after the
        // prefix "add_dss failed: ".
        const auto stored = pdf::sign::add_dss(pdf_ffi::byte_view(pdf, pdf_len),
                                               pdf_ffi::byte_list(certs, cert_lens, cert_count),
                                               pdf_ffi::byte_list(crls, crl_lens, crl_count));
        if (!stored) return sign_failure("add_dss failed: ", stored.error());
        return pdf_ffi::emit_buffer(*stored, out, out_len);
    });
}

}  // extern "C"
