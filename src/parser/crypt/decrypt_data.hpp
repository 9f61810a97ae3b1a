#pragma once
// Decrypting one string's bytes or one stream's data.

#include <cstdint>

#include "cos/bytes.hpp"
#include "parser/crypt/cipher.hpp"

namespace folivant::parser::crypt {

// Decrypts the data of object (num, gen) in place with the cipher and the
// file key. Never fails: AES data that is shorter than 32 bytes, not a whole
// number of blocks, under a key of the wrong size, or with invalid padding
// stays exactly as it was, initialisation vector included.
void decrypt_data(CipherKind cipher, cos::ByteView file_key, std::uint32_t num, std::uint16_t gen,
                  cos::Bytes& data);

}  // namespace folivant::parser::crypt
