#pragma once
// The standard security handler on the reading side: authenticates a
// password against an encryption dictionary, keeps the file key, and
// decrypts the strings and stream data of any object.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/bytes.hpp"
#include "cos/object.hpp"
#include "parser/crypt/cipher.hpp"
#include "parser/error.hpp"

namespace folivant::parser::crypt {

// Which password opened the file. A file whose /U is empty opens with any
// password, as its user.
enum class PasswordRole : std::uint8_t { User, Owner };

// Strings and streams may use different crypt filters (/StrF, /StmF).
enum class DataKind : std::uint8_t { String, Stream };

class Decryptor {
public:
    // Authenticates `password` (raw bytes, cut to 127 bytes; for AES-256 a
    // password of 128 to 1024 bytes is also tried whole), first as the user
    // password, then as the owner password. `encrypt` is the encryption
    // dictionary, `id0` the first string of the trailer's /ID (empty when
    // there is none). Fails with PdfError::Encryption for a handler other
    // than /Standard and for a password that opens neither way.
    static error::Result<Decryptor> create(const cos::object::Dict& encrypt, cos::ByteView id0,
                                           cos::ByteView password);

    // One string's bytes or one stream's data of object (num, gen),
    // decrypted with the cipher of that kind of data. Never fails: what
    // cannot be decrypted comes back unchanged.
    cos::Bytes decrypt(std::uint32_t num, std::uint16_t gen, cos::ByteView data, DataKind kind) const;
    void decrypt_in_place(std::uint32_t num, std::uint16_t gen, cos::Bytes& data, DataKind kind) const;
    // The same in place with a given cipher, for a stream with a crypt
    // filter of its own.
    void decrypt_with(CipherKind cipher, std::uint32_t num, std::uint16_t gen, cos::Bytes& data) const;

    // The key of one object under a file key (revisions 2 to 4).
    static cos::Bytes object_key(cos::ByteView file_key, std::uint32_t num, std::uint16_t gen, bool aes);

    // The file encryption key.
    const cos::Bytes& key() const { return key_; }
    // The cipher of streams, which names the file's encryption.
    CipherKind cipher() const { return stream_cipher_; }
    CipherKind string_cipher() const { return string_cipher_; }
    // The cipher of a crypt filter named by a stream's own /Crypt filter
    // (none: the default, Identity).
    CipherKind filter_cipher(std::optional<std::string_view> name) const;

    PasswordRole opened_as() const { return role_; }
    // /P as a signed 32-bit value (its low 32 bits).
    std::int32_t permissions() const { return permissions_; }
    // False only when a version 4 or later dictionary says
    // /EncryptMetadata false: then /Type /Metadata streams are stored plain.
    bool metadata_encrypted() const { return metadata_encrypted_; }

private:
    Decryptor() = default;

    cos::Bytes key_;
    CipherKind stream_cipher_ = CipherKind::Rc4;
    CipherKind string_cipher_ = CipherKind::Rc4;
    cos::object::Dict filters_;  // a copy of /CF
    std::int64_t v_ = 0;  // /V, which decides how crypt filters are read
    std::int32_t permissions_ = 0;
    bool metadata_encrypted_ = true;
    PasswordRole role_ = PasswordRole::User;
};

}  // namespace folivant::parser::crypt
