#pragma once
// AES through OpenSSL's EVP interface. Each call owns its cipher context;
// nothing is shared between calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::crypto {

inline constexpr std::size_t aes_block_size = 16;

enum class Padding : std::uint8_t {
    None,   // the data must be a whole number of blocks
    Pkcs7,  // 1 to 16 bytes, each holding the pad length
};

// CBC decryption with a 16-, 24- or 32-byte key and a 16-byte initialisation
// vector; the data must be a whole number of blocks. With Pkcs7 the padding
// is checked and removed. Nothing comes back for a bad key, vector or data
// length, or for invalid padding.
std::optional<cos::Bytes> aes_cbc_decrypt(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                          Padding padding);

// CBC encryption; with Padding::None the data must be a whole number of
// blocks, with Pkcs7 any length is padded (a whole block when it already is).
std::optional<cos::Bytes> aes_cbc_encrypt(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                          Padding padding);

// One block encrypted on its own (ECB, no chaining, no padding).
std::optional<std::array<std::uint8_t, aes_block_size>> aes_encrypt_block(cos::ByteView key,
                                                                          cos::ByteView block);

}  // namespace folivant::crypto
