/*
 * Builds the RSA signing identity from DER inputs and performs the raw RSASSA-PKCS1-v1_5 SHA-256
 * operations with it. from_pkcs8_der delegates to the chain variant with an empty chain. The chain
 * variant parses key, certificate and chain in that order, stops at the first failure, and only
 * then checks that key and certificate pair up. The key parse and the sign and verify steps clear
 * OpenSSL's error queue first, so last_error reports only their own failure.
 */
#include "pdf/sign/signer.hpp"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <climits>

namespace folivant::pdf::sign {

namespace {

SignResult<ossl::Pkey> parse_private_key(cos::ByteView der) {
    ERR_clear_error();
    // d2i takes the length as a long, so a buffer longer than LONG_MAX cannot be passed; an empty
    // one is refused before OpenSSL sees it.
    if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX)) {
        return std::unexpected(SignError::key("private key: empty or oversized key"));
    }
    const unsigned char* p = der.data();
    const ossl::Pkcs8 info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
    if (!info) return std::unexpected(SignError::key("private key: " + ossl::last_error("not PKCS #8 DER")));
    ossl::Pkey key(EVP_PKCS82PKEY(info.get()));
    if (!key) return std::unexpected(SignError::key("private key: " + ossl::last_error("unusable key")));
    // Non-RSA keys are refused here because rsa_sha256_sign forces PKCS #1 padding on whatever key
    // it is given.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        return std::unexpected(SignError::key("private key: not an RSA key"));
    }
    return key;
}

}  // namespace

SignResult<Signer> Signer::from_pkcs8_der(cos::ByteView key, cos::ByteView cert) {
    return from_pkcs8_der_with_chain(key, cert, {});
}

SignResult<Signer> Signer::from_pkcs8_der_with_chain(cos::ByteView key, cos::ByteView cert,
                                                     const std::vector<cos::Bytes>& chain) {
    Signer signer;
    auto parsed_key = parse_private_key(key);
    if (!parsed_key) return std::unexpected(parsed_key.error());
    signer.key = std::move(*parsed_key);
    auto parsed_cert = ossl::parse_certificate(cert);
    if (!parsed_cert) return std::unexpected(SignError::key("certificate: " + parsed_cert.error()));
    signer.cert = std::move(*parsed_cert);
    auto parsed_chain = parse_chain(chain);
    if (!parsed_chain) return std::unexpected(parsed_chain.error());
    signer.chain = std::move(*parsed_chain);
    // A key that does not belong to the certificate makes a signature that
    // can never verify.
    if (X509_check_private_key(signer.cert.get(), signer.key.get()) != 1) {
        // The failed check can leave entries in the error queue; they are cleared so they do not
        // leak into later last_error texts.
        ERR_clear_error();
        return std::unexpected(SignError::key("private key does not match the certificate"));
    }
    return signer;
}

SignResult<std::vector<ossl::Cert>> parse_chain(const std::vector<cos::Bytes>& chain) {
    std::vector<ossl::Cert> out;
    out.reserve(chain.size());
    for (const auto& der : chain) {
        auto cert = ossl::parse_certificate(der);
        // The error names the failing certificate only by the prefix, not by its position in the
        // chain.
        if (!cert) return std::unexpected(SignError::key("chain: " + cert.error()));
        out.push_back(std::move(*cert));
    }
    return out;
}

SignResult<cos::Bytes> rsa_sha256_sign(EVP_PKEY* key, cos::ByteView data) {
    ERR_clear_error();
    const ossl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
    std::size_t len = 0;
    // The first EVP_DigestSign call, with a null buffer, only reports an upper bound for the
    // signature length.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, data.data(), data.size()) != 1) {
        return std::unexpected(SignError::cms("signing: " + ossl::last_error("RSA signing failed")));
    }
    cos::Bytes signature(len);
    if (EVP_DigestSign(ctx.get(), signature.data(), &len, data.data(), data.size()) != 1) {
        return std::unexpected(SignError::cms("signing: " + ossl::last_error("RSA signing failed")));
    }
    // The second call sets len to the bytes actually written, so the buffer is trimmed to that.
    signature.resize(len);
    return signature;
}

std::expected<void, std::string> rsa_sha256_verify(const X509* cert, cos::ByteView data, cos::ByteView signature) {
    if (signature.empty()) return std::unexpected("empty signature value");
    ERR_clear_error();
    EVP_PKEY* key = X509_get0_pubkey(cert);  // owned by the certificate
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        ERR_clear_error();
        return std::unexpected("the certificate's key is not an RSA key");
    }
    const ossl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
        return std::unexpected(ossl::last_error("cannot set up verification"));
    }
    // EVP_DigestVerify returns 1 on a match, 0 on a mismatch and a negative value on other errors;
    // everything but 1 is reported as not verifying, and the queue is cleared either way.
    const int ok = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size());
    ERR_clear_error();
    if (ok != 1) return std::unexpected("the value does not verify with the certificate's key");
    return {};
}

}  // namespace folivant::pdf::sign
