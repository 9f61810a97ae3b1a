/*
 * Turns the OpenSSL error queue into text and decodes DER certificates into owning Cert handles.
 */
#include "pdf/sign/ossl.hpp"

#include <openssl/err.h>

#include <climits>

namespace folivant::pdf::sign::ossl {

std::string last_error(std::string_view fallback) {
    const unsigned long code = ERR_peek_last_error();
    // Emptied after the peek, so a stale error cannot be reported for a later failure.
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? std::string(reason) : std::string(fallback);
}

std::expected<Cert, std::string> parse_certificate(cos::ByteView der) {
    // Cleared first, so last_error reports only this decode's failure.
    ERR_clear_error();
    if (der.empty()) return std::unexpected("empty certificate");
    // d2i_X509 takes its length as a long.
    if (der.size() > static_cast<std::size_t>(LONG_MAX)) return std::unexpected("certificate too large");
    const unsigned char* p = der.data();
    Cert cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert) return std::unexpected(last_error("not a DER X.509 certificate"));
    return cert;
}

}  // namespace folivant::pdf::sign::ossl
