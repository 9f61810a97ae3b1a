/*
 * Computes message digests through OpenSSL EVP. A Digest owns one context, set up for the chosen
 * algorithm at construction; update feeds bytes in order, and finish returns the result, with any
 * OpenSSL failure thrown. digest, md5 and sha256 are one-shot wrappers that build a Digest, feed
 * it and finish.
 */
#include "crypto/digest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace folivant::crypto {

namespace {

const EVP_MD* md_of(DigestKind kind) {
    switch (kind) {
        case DigestKind::Md5: return EVP_md5();
        case DigestKind::Sha1: return EVP_sha1();
        case DigestKind::Sha256: return EVP_sha256();
        case DigestKind::Sha384: return EVP_sha384();
        case DigestKind::Sha512: return EVP_sha512();
    }
    // A value outside the enumeration falls back to SHA-256.
    return EVP_sha256();
}

}  // namespace

void Digest::ContextFree::operator()(evp_md_ctx_st* ctx) const noexcept { EVP_MD_CTX_free(ctx); }

std::size_t digest_size(DigestKind kind) { return static_cast<std::size_t>(EVP_MD_get_size(md_of(kind))); }

Digest::Digest(DigestKind kind) : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), md_of(kind), nullptr) != 1) {
        throw std::runtime_error("digest initialisation failed");
    }
}

Digest::~Digest() = default;

Digest& Digest::update(cos::ByteView data) {
    // Empty views are skipped, so OpenSSL never receives a call for zero bytes.
    if (!data.empty() && EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) != 1) {
        throw std::runtime_error("digest update failed");
    }
    return *this;
}

cos::Bytes Digest::finish() {
    // The buffer starts at the largest size OpenSSL can produce and shrinks to the length it
    // reports: 16 for MD5, 32 for SHA-256.
    cos::Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &len) != 1) {
        throw std::runtime_error("digest finalisation failed");
    }
    out.resize(len);
    return out;
}

cos::Bytes digest(DigestKind kind, std::initializer_list<cos::ByteView> pieces) {
    Digest d(kind);
    for (const auto& p : pieces) d.update(p);
    return d.finish();
}

std::array<std::uint8_t, 16> md5(cos::ByteView data) {
    std::array<std::uint8_t, 16> out;
    const cos::Bytes d = digest(DigestKind::Md5, {data});
    std::copy_n(d.begin(), out.size(), out.begin());
    return out;
}

std::array<std::uint8_t, 32> sha256(cos::ByteView data) {
    std::array<std::uint8_t, 32> out;
    const cos::Bytes d = digest(DigestKind::Sha256, {data});
    std::copy_n(d.begin(), out.size(), out.begin());
    return out;
}

}  // namespace folivant::crypto
