#pragma once
// The revision 6 (AES-256) password hash and the AES-CBC step it and the
// key unwrapping need.

#include <array>
#include <cstdint>
#include <optional>

#include "cos/bytes.hpp"

namespace folivant::parser::crypt {

// The hardened password hash of revision 6: 32 bytes from the password, an
// 8-byte salt and the user data (empty, or the 48 bytes of /U for the owner).
std::array<std::uint8_t, 32> hash_2b(cos::ByteView password, cos::ByteView salt,
                                     cos::ByteView user_data);

// AES-CBC without padding, for exactly two uses: encryption with a 16-byte
// key (inside hash_2b) and decryption with a 32-byte key (unwrapping /UE and
// /OE). Any other use, a vector other than 16 bytes, or data that is not a
// whole number of blocks gives nothing.
std::optional<cos::Bytes> aes_cbc_nopad(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                        bool encrypt);

}  // namespace folivant::parser::crypt
