#pragma once

#include <cstdint>

#include "cos/bytes.hpp"

namespace folivant::parser::crypt {

// The key of one object in revisions 2 to 4: MD5 over the file key, the low
// three bytes of the object number and the two bytes of the generation (low
// byte first), and "sAlT" for AES; its first min(key length + 5, 16) bytes.
cos::Bytes object_key(cos::ByteView file_key, std::uint32_t num, std::uint16_t gen, bool aes);

}  // namespace folivant::parser::crypt
