#pragma once
// The one signature check the verifier makes: RSASSA-PKCS1-v1_5 with SHA-256
// under the certificate's RSA key.

#include "cos/bytes.hpp"
#include "pdf/verify/certificate.hpp"

namespace folivant::pdf::verify {

// False unless the certificate's key is an rsaEncryption key whose bit
// string has no unused bits, and `signature` verifies over `message`.
bool rsa_sha256_verifies(const Certificate& cert, cos::ByteView message, cos::ByteView signature);

}  // namespace folivant::pdf::verify
