#pragma once
// Message digests through OpenSSL's EVP interface.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "cos/bytes.hpp"

// OpenSSL's digest context (EVP_MD_CTX), kept out of this header.
struct evp_md_ctx_st;

namespace folivant::crypto {

enum class DigestKind : std::uint8_t { Md5, Sha1, Sha256, Sha384, Sha512 };

std::size_t digest_size(DigestKind kind);

// An incremental digest; feed it pieces, then take the result once. A
// failure of OpenSSL (a digest its configuration refuses, for one) throws
// std::runtime_error: no wrong digest ever comes back.
class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    Digest& update(cos::ByteView data);
    cos::Bytes finish();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* ctx) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> ctx_;
};

// The digest of the concatenation of the given pieces.
cos::Bytes digest(DigestKind kind, std::initializer_list<cos::ByteView> pieces);

std::array<std::uint8_t, 16> md5(cos::ByteView data);
std::array<std::uint8_t, 32> sha256(cos::ByteView data);

}  // namespace folivant::crypto
