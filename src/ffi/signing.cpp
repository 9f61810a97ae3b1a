// Signing exports: one call with the host's key, two phases around an
// outside signer, and one call with the host's signing callback.

#include <vector>

#include "ffi/convert.hpp"
#include "ffi/guard.hpp"
#include "ffi/last_error.hpp"
#include "ffi/sign_options.hpp"
#include "ffi/sign_session.hpp"
#include "folivant.h"
#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/cms.hpp"
#include "pdf/sign/complete.hpp"
#include "pdf/sign/prepare.hpp"
#include "pdf/sign/signer.hpp"

namespace {

using namespace folivant;
using pdf_ffi::PdfStatus;

// The size of the buffer the host's callback gets for its signature. A length the host reports
// above this fails instead of being taken.
constexpr std::size_t external_capacity = 2048;

using pdf_ffi::signing::sign_failure;

// The host's callback as the signing code calls it: a fresh zero-filled
// buffer of 2048 bytes, and its answer checked before anything is taken.
pdf::sign::ValueSigner external_signer(pdf_external_signer signer, void* user) {
    // Each call runs the host's callback once on the bytes to be signed. The function pointer and
    // the user pointer are captured by value.
    return [signer, user](cos::ByteView data) -> pdf::sign::SignResult<cos::Bytes> {
        // A new zero-filled buffer on every call, so nothing from an earlier signature is left in
        // it.
        cos::Bytes buffer(external_capacity, 0);
        std::size_t len = 0;
        const std::int32_t rc = signer(user, data.data(), data.size(), buffer.data(), buffer.size(), &len);
        // Any nonzero return code is a failure that carries the number. A return of -3, for
        // example, becomes "external signer returned -3".
        if (rc != 0) {
            return std::unexpected(pdf::sign::SignError::key("external signer returned " + std::to_string(rc)));
        }
        // The reported length is checked before the buffer is resized. A length of 2048 is
        // accepted and 2049 fails.
        if (len > external_capacity) {
            return std::unexpected(pdf::sign::SignError::key("external signature exceeds buffer"));
        }
        // Cuts away the zero tail, so only the bytes the host said it wrote are used. A reported
        // length of 0 leaves an empty signature here.
        buffer.resize(len);
        return buffer;
    };
}

}  // namespace

extern "C" {

// Signs in one call with a PKCS#8 DER key and its DER certificate. The loose text and flag
// arguments are packed into a pdf_sign_options record, so they pass through the same conversion as
// the options given to the other exports.
PDF_API int32_t pdf_sign(const uint8_t* pdf, size_t pdf_len, const uint8_t* key, size_t key_len,
                         const uint8_t* cert, size_t cert_len, const char* reason, const char* location,
                         const char* name, int32_t pades, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto signer =
            pdf::sign::Signer::from_pkcs8_der(pdf_ffi::byte_view(key, key_len), pdf_ffi::byte_view(cert, cert_len));
        // A key or certificate that cannot be set up fails before the document is read.
        if (!signer) return sign_failure("signer setup failed: ", signer.error());
        // Value-initialised, so every field of the record not set below stays zero or null.
        pdf_sign_options record{};
        record.reason = reason;
        record.location = location;
        record.name = name;
        record.pades = pades;
        const auto signed_pdf =
            pdf::sign::sign(pdf_ffi::byte_view(pdf, pdf_len), *signer, pdf_ffi::signing::sign_options(&record));
        // The signing error is reported after the "sign failed: " prefix, and nothing is written
        // to out.
        if (!signed_pdf) return sign_failure("sign failed: ", signed_pdf.error());
        // The signed document reaches the host only through emit_buffer, into out and out_len.
        return pdf_ffi::emit_buffer(*signed_pdf, out, out_len);
    });
}

// The first of two phases around an outside signer. It hands back the prepared document and the
// bytes to be signed. pdf_sign_complete then takes that prepared document together with the
// container the outside signer built.
PDF_API int32_t pdf_sign_begin(const uint8_t* pdf, size_t pdf_len, const pdf_sign_options* options,
                               uint8_t** prepared, size_t* prepared_len, uint8_t** to_sign,
                               size_t* to_sign_len) noexcept {
    return pdf_ffi::guard([&] {
        // The options are converted once, outside the lambda, and the lambda reads them by
        // reference.
        const auto options_value = pdf_ffi::signing::sign_options(options);
        return pdf_ffi::signing::begin_session(
            "sign prepare failed: ",
            [&] { return pdf::sign::begin_signing(pdf_ffi::byte_view(pdf, pdf_len), options_value); }, prepared,
            prepared_len, to_sign, to_sign_len);
    });
}

// The second phase: it embeds the host's signature container into the prepared document from
// pdf_sign_begin. Any error is reported after the prefix "sign embed failed: ".
PDF_API int32_t pdf_sign_complete(const uint8_t* prepared, size_t prepared_len, const uint8_t* container,
                                  size_t container_len, uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        const auto completed = pdf::sign::complete_signing(pdf_ffi::byte_view(prepared, prepared_len),
                                                           pdf_ffi::byte_view(container, container_len));
        if (!completed) return sign_failure("sign embed failed: ", completed.error());
        return pdf_ffi::emit_buffer(*completed, out, out_len);
    });
}

// Runs the begin, build-container and complete steps in one call. The host's callback makes the
// raw signature and the container is built here. The certificate and chain are parsed before the
// document is prepared, so bad input fails before the host's signer is ever called.
PDF_API int32_t pdf_sign_with(const uint8_t* pdf, size_t pdf_len, const uint8_t* cert, size_t cert_len,
                              const uint8_t* const* chain, const size_t* chain_lens, size_t chain_count,
                              const pdf_sign_options* options, pdf_external_signer signer, void* user,
                              uint8_t** out, size_t* out_len) noexcept {
    return pdf_ffi::guard([&] {
        // A null callback is refused with NullPointer before any input is read.
        if (signer == nullptr) return pdf_ffi::fail(PdfStatus::NullPointer, "pdf_sign_with: null signer");
        // The host's signer may be a card or a remote service: it is not
        // called for a signature that could not be handed out.
        if (out == nullptr || out_len == nullptr) return pdf_ffi::fail(PdfStatus::NullPointer, "null out parameter");
        // Every failure below carries this one prefix, so the host can't tell from the prefix
        // which step failed.
        constexpr std::string_view step = "external sign failed: ";
        // The certificate chain is passed as parallel arrays of pointers and lengths, chain_count
        // entries long.
        const auto chain_der = pdf_ffi::byte_list(chain, chain_lens, chain_count);
        const auto sign_options = pdf_ffi::signing::sign_options(options);
        auto certificate = pdf::sign::ossl::parse_certificate(pdf_ffi::byte_view(cert, cert_len));
        // The certificate's parse error is text. It is wrapped as a key error with a "certificate:
        // " prefix.
        if (!certificate) return sign_failure(step, pdf::sign::SignError::key("certificate: " + certificate.error()));
        const auto chain_certs = pdf::sign::parse_chain(chain_der);
        if (!chain_certs) return sign_failure(step, chain_certs.error());

        // The session holds the prepared document, and its to_sign bytes are what the container
        // signs.
        auto session = pdf::sign::begin_signing(pdf_ffi::byte_view(pdf, pdf_len), sign_options);
        if (!session) return sign_failure(step, session.error());
        // The PAdES flag and the policy from the options go into the container. The host's
        // callback runs inside this call, once per value that needs signing.
        const auto container =
            pdf::sign::build_pkcs7_with(session->to_sign, certificate->get(), *chain_certs, sign_options.pades,
                                        sign_options.policy, external_signer(signer, user));
        if (!container) return sign_failure(step, container.error());
        // The session is moved into complete and cannot be used after this line.
        const auto signed_pdf = pdf::sign::complete(std::move(*session), *container);
        if (!signed_pdf) return sign_failure(step, signed_pdf.error());
        // Only now, after every step has succeeded, is anything written to out.
        return pdf_ffi::emit_buffer(*signed_pdf, out, out_len);
    });
}

}  // extern "C"
