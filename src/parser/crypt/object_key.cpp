/*
 * Each object gets its own key: MD5 over the file key and the object's position, with the AES salt
 * appended for AES objects, cut to at most 16 bytes.
 */
#include "parser/crypt/object_key.hpp"

#include <algorithm>
#include <array>

#include "crypto/digest.hpp"

namespace folivant::parser::crypt {

cos::Bytes object_key(cos::ByteView file_key, std::uint32_t num, std::uint16_t gen, bool aes) {
    const std::array<std::uint8_t, 5> id = {
        static_cast<std::uint8_t>(num), static_cast<std::uint8_t>(num >> 8),
        static_cast<std::uint8_t>(num >> 16), static_cast<std::uint8_t>(gen),
        static_cast<std::uint8_t>(gen >> 8)};
    static constexpr std::array<std::uint8_t, 4> salt = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"
    cos::Bytes key = aes ? crypto::digest(crypto::DigestKind::Md5, {file_key, id, salt})
                         : crypto::digest(crypto::DigestKind::Md5, {file_key, id});
    // A 5-byte file key gives a 10-byte object key, while a 16-byte file key stays at 16, all the
    // digest has.
    key.resize(std::min<std::size_t>(file_key.size() + 5, 16));
    return key;
}

}  // namespace folivant::parser::crypt
