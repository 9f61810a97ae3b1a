/*
 * Wraps OpenSSL EVP for AES in CBC mode and single-block ECB. All three public calls go through
 * run_blocks, which checks key, vector and length, builds a fresh context per call and turns
 * OpenSSL's padding off. PKCS#7 padding is added by aes_cbc_encrypt before the call and checked by
 * strip_pkcs7 after decryption.
 */
#include "crypto/aes.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace folivant::crypto {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

enum class Mode : std::uint8_t { Cbc, Ecb };

// Key length alone picks the variant (16, 24 or 32 bytes); any other size yields nullptr and the
// call fails.
const EVP_CIPHER* cipher_for(std::size_t key_size, Mode mode) {
    const bool cbc = mode == Mode::Cbc;
    switch (key_size) {
        case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default: return nullptr;
    }
}

// Runs whole blocks through the cipher. OpenSSL's own padding stays off: we
// pad and check padding ourselves, so a bad pad never leaves an entry in
// OpenSSL's error queue.
std::optional<cos::Bytes> run_blocks(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                     Mode mode, bool encrypt) {
    const EVP_CIPHER* cipher = cipher_for(key.size(), mode);
    if (cipher == nullptr) return std::nullopt;
    if (mode == Mode::Cbc && iv.size() != aes_block_size) return std::nullopt;
    // EVP_CipherUpdate takes an int length, so inputs above INT_MAX are refused rather than
    // truncated.
    if (data.size() % aes_block_size != 0 || data.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    cos::Bytes out(data.size());
    // Empty input yields an empty result without creating a context.
    if (data.empty()) return out;

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    // ECB uses no vector, so any iv passed for it is ignored.
    const unsigned char* ivp = mode == Mode::Cbc ? iv.data() : nullptr;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), ivp, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return std::nullopt;
    }
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1) {
        return std::nullopt;
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return std::nullopt;
    // With padding off and whole blocks, Final adds nothing; this confirms each input byte
    // produced exactly one output byte.
    if (static_cast<std::size_t>(written) + static_cast<std::size_t>(tail) != out.size()) return std::nullopt;
    return out;
}

bool strip_pkcs7(cos::Bytes& data) {
    if (data.empty()) return false;
    const std::uint8_t n = data.back();
    // The pad length must be 1 to 16 and no more than the data length, and each of the last n
    // bytes must equal n: ... 03 03 03 strips three bytes, while a final 00 fails.
    if (n == 0 || n > aes_block_size || n > data.size()) return false;
    if (!std::all_of(data.end() - n, data.end(), [n](std::uint8_t b) { return b == n; })) return false;
    data.resize(data.size() - n);
    return true;
}

}  // namespace

std::optional<cos::Bytes> aes_cbc_decrypt(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                          Padding padding) {
    auto out = run_blocks(key, iv, data, Mode::Cbc, false);
    if (out && padding == Padding::Pkcs7 && !strip_pkcs7(*out)) return std::nullopt;
    return out;
}

std::optional<cos::Bytes> aes_cbc_encrypt(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                          Padding padding) {
    if (padding == Padding::None) return run_blocks(key, iv, data, Mode::Cbc, true);
    // A length already a multiple of 16 gets a whole block of 0x10 bytes; 5 bytes of data get
    // eleven bytes of 0x0B.
    const std::size_t pad = aes_block_size - data.size() % aes_block_size;
    cos::Bytes padded;
    padded.reserve(data.size() + pad);
    cos::append(padded, data);
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    return run_blocks(key, iv, padded, Mode::Cbc, true);
}

std::optional<std::array<std::uint8_t, aes_block_size>> aes_encrypt_block(cos::ByteView key,
                                                                          cos::ByteView block) {
    if (block.size() != aes_block_size) return std::nullopt;
    const auto out = run_blocks(key, {}, block, Mode::Ecb, true);
    if (!out) return std::nullopt;
    std::array<std::uint8_t, aes_block_size> result{};
    std::copy(out->begin(), out->end(), result.begin());
    return result;
}

}  // namespace folivant::crypto
