#pragma once
// RC4, written here because OpenSSL keeps it in its legacy provider, which
// this library never loads.

#include <cstdint>
#include <span>

#include "cos/bytes.hpp"

namespace folivant::crypto {

// XORs the key's keystream into the data in place. An empty key leaves the
// data unchanged; only the first 256 key bytes take part in the schedule.
void rc4_apply(cos::ByteView key, std::span<std::uint8_t> data);

// The RC4 transform of the data (encryption and decryption are the same).
cos::Bytes rc4(cos::ByteView key, cos::ByteView data);

}  // namespace folivant::crypto
