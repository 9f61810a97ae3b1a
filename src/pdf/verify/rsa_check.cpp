/*
 * Checks an RSASSA-PKCS1-v1_5 signature with SHA-256 over a message under a certificate's public
 * key, through OpenSSL's EVP interface. The key is parsed from the certificate's DER public key
 * info and kept only if it is RSA. The key and the digest context are freed by unique_ptr deleters
 * on every return path.
 */
#include "pdf/verify/rsa_check.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace folivant::pdf::verify {

namespace {

constexpr std::string_view rsa_encryption = "1.2.840.113549.1.1.1";

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

bool rsa_sha256_verifies(const Certificate& cert, cos::ByteView message, cos::ByteView signature) {
    // A first key_bits byte other than zero counts unused bits in the key's bit string, so such a
    // key is refused before any parsing.
    if (signature.empty() || cert.key_algorithm != rsa_encryption || cert.key_bits.empty() || cert.key_bits[0] != 0) {
        return false;
    }
    const unsigned char* p = cert.public_key.data();
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(cert.public_key.size())));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;

    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
    // PKCS #1 v1.5 is the default padding of an RSA key.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace folivant::pdf::verify
