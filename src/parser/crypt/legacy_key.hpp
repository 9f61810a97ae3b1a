#pragma once
// File keys of revisions 2 to 4 (RC4 and AES-128): MD5 over the padded
// password and the dictionary's values, checked against /U.

#include <cstddef>
#include <cstdint>

#include "cos/bytes.hpp"
#include "crypto/rc4.hpp"

namespace folivant::parser::crypt {

// RC4 itself lives with the other ciphers.
using crypto::rc4;

// The file key length in bytes: 5 for revision 2, else /Length in bits
// divided by 8, kept within 5 to 16 (a negative /Length gives 16).
std::size_t key_length(std::int64_t length_bits, std::int64_t revision);

// The file key of a user password. `o` is /O, `p` the low 32 bits of /P,
// `id0` the first /ID string.
cos::Bytes compute_key(cos::ByteView password, cos::ByteView o, std::uint32_t p, cos::ByteView id0,
                       std::int64_t length_bits, std::int64_t revision, bool encrypt_metadata);

// Whether the key reproduces /U: revision 2 compares all 32 bytes of the
// RC4-encrypted padding, every other revision the first 16 bytes of the
// twenty-fold RC4 of MD5(padding ‖ id0).
bool authenticate_user(cos::ByteView key, cos::ByteView id0, cos::ByteView u, std::int64_t revision);

// What the 50 further MD5 rounds of the owner key hash from revision 3 on:
// the first n bytes of the digest, n the key length (as most writers do),
// or all 16 (as the standard's text reads). For 128-bit keys they agree.
enum class OwnerRounds { KeyBytes, AllBytes };

// Decrypts /O with a key made from the owner password, giving the user
// password it wraps. `o` must have at least 32 bytes.
cos::Bytes user_password_from_owner(cos::ByteView owner_password, cos::ByteView o,
                                    std::int64_t length_bits, std::int64_t revision, OwnerRounds rounds);

// The writing side of the same handler.

// /O: the padded user password encrypted with RC4 under the key that the
// owner password gives (twenty rounds from revision 3 on), its rounds over
// all 16 bytes (the same as over the key bytes for the 128-bit keys we
// write).
cos::Bytes owner_entry(cos::ByteView owner_password, cos::ByteView user_password, std::int64_t length_bits,
                       std::int64_t revision);

// /U from revision 3 on: the sixteen bytes authenticate_user checks,
// followed by sixteen zero bytes.
cos::Bytes user_entry(cos::ByteView key, cos::ByteView id0);

}  // namespace folivant::parser::crypt
