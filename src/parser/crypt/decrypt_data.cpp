/*
 * Decrypts one string's or stream's bytes in place. RC4 and AES-128 use a key derived per object
 * from the file key, while AES-256 uses the file key as it is. Data that AES cannot decrypt is
 * left untouched.
 */
#include "parser/crypt/decrypt_data.hpp"

#include "crypto/aes.hpp"
#include "crypto/rc4.hpp"
#include "parser/crypt/object_key.hpp"

namespace folivant::parser::crypt {

namespace {

// The first block is the initialisation vector, the rest the ciphertext.
void decrypt_aes(cos::ByteView key, std::size_t key_size, cos::Bytes& data) {
    constexpr std::size_t block = crypto::aes_block_size;
    // At least one ciphertext block must follow the 16-byte vector: 32 bytes gives one block,
    // while 40 bytes or 16 bytes is refused.
    if (key.size() != key_size || data.size() < 2 * block || data.size() % block != 0) return;
    const cos::ByteView all(data);
    auto plain = crypto::aes_cbc_decrypt(key, all.first(block), all.subspan(block), crypto::Padding::Pkcs7);
    // When decryption fails, for instance on bad padding, the data keeps both its vector and its
    // ciphertext.
    if (plain) data = std::move(*plain);
}

}  // namespace

void decrypt_data(CipherKind cipher, cos::ByteView file_key, std::uint32_t num, std::uint16_t gen,
                  cos::Bytes& data) {
    // Empty data returns before any key is derived.
    if (data.empty()) return;
    switch (cipher) {
        case CipherKind::Rc4:
            crypto::rc4_apply(object_key(file_key, num, gen, false), data);
            return;
        case CipherKind::AesV2:
            decrypt_aes(object_key(file_key, num, gen, true), 16, data);
            return;
        case CipherKind::AesV3:
            decrypt_aes(file_key, 32, data);
            return;
        case CipherKind::Identity:
            return;
    }
}

}  // namespace folivant::parser::crypt
