#pragma once
// The signing identity of the roads where the library holds the key: an
// RSA private key, its certificate and further certificates to embed.

#include <vector>

#include "cos/bytes.hpp"
#include "pdf/sign/ossl.hpp"
#include "pdf/sign/sign_error.hpp"

namespace folivant::pdf::sign {

struct Signer {
    ossl::Pkey key;
    ossl::Cert cert;
    std::vector<ossl::Cert> chain;

    // The key from PKCS #8 DER (RSA only), the certificate from DER; the key
    // must belong to the certificate.
    static SignResult<Signer> from_pkcs8_der(cos::ByteView key, cos::ByteView cert);
    static SignResult<Signer> from_pkcs8_der_with_chain(cos::ByteView key, cos::ByteView cert,
                                                        const std::vector<cos::Bytes>& chain);
};

// Certificates from DER, in order; the first failure is Key "chain: {}".
SignResult<std::vector<ossl::Cert>> parse_chain(const std::vector<cos::Bytes>& chain);

// RSASSA-PKCS1-v1_5 with SHA-256.
SignResult<cos::Bytes> rsa_sha256_sign(EVP_PKEY* key, cos::ByteView data);

// True when `signature` is a valid RSASSA-PKCS1-v1_5 SHA-256 signature of
// `data` under the certificate's public key; else the reason.
std::expected<void, std::string> rsa_sha256_verify(const X509* cert, cos::ByteView data, cos::ByteView signature);

}  // namespace folivant::pdf::sign
