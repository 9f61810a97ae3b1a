#include "parser/crypt/decryptor.hpp"

#include <algorithm>
#include <array>

#include "parser/crypt/aes256_key.hpp"
#include "parser/crypt/decrypt_data.hpp"
#include "parser/crypt/legacy_key.hpp"
#include "parser/crypt/object_key.hpp"
#include "parser/crypt/params.hpp"
#include "parser/crypt/password.hpp"
#include "parser/object.hpp"

namespace folivant::parser::crypt {

using cos::ByteView;
using cos::object::Dict;
using error::PdfError;

namespace {

struct Opened {
    cos::Bytes key;
    PasswordRole role;
};

constexpr const char* aes256_failure = "AES-256: wrong password or malformed /U/UE";
constexpr const char* legacy_failure = "wrong password (user or owner) for RC4/AES-128 document";

ByteView bytes_of(const std::string& s) { return cos::as_bytes(s); }

// The handler name in a debug form: None, or Some("name") quoted as
// messages quote keywords.
std::string handler_debug(const cos::object::Object* filter) {
    const auto* name = filter != nullptr ? filter->as_name() : nullptr;
    if (name == nullptr) return "None";
    return "Some(" + object::quote_keyword(name->text) + ")";
}

template <std::size_t N>
bool starts_with(ByteView data, const std::array<std::uint8_t, N>& prefix) {
    return data.size() >= N && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Revision 6 rules: hash_2b checks the password against /U, then /O, and
// unwraps /UE or /OE into the file key.
error::Result<Opened> open_aes256(const EncryptionParams& p, ByteView password) {
    const ByteView u = bytes_of(p.u);
    const ByteView o = bytes_of(p.o);
    if (u.size() < 48) return std::unexpected(PdfError::encryption(aes256_failure));
    static constexpr std::array<std::uint8_t, 16> zero_iv{};

    if (starts_with(u, hash_2b(password, u.subspan(32, 8), {}))) {
        const auto wrap = hash_2b(password, u.subspan(40, 8), {});
        auto key = aes_cbc_nopad(wrap, zero_iv, bytes_of(p.ue), false);
        if (!key) return std::unexpected(PdfError::encryption(aes256_failure));
        return Opened{std::move(*key), PasswordRole::User};
    }
    const ByteView u48 = u.first(48);
    if (o.size() >= 48 && starts_with(o, hash_2b(password, o.subspan(32, 8), u48))) {
        const auto wrap = hash_2b(password, o.subspan(40, 8), u48);
        auto key = aes_cbc_nopad(wrap, zero_iv, bytes_of(p.oe), false);
        if (!key) return std::unexpected(PdfError::encryption(aes256_failure));
        return Opened{std::move(*key), PasswordRole::Owner};
    }
    return std::unexpected(PdfError::encryption(aes256_failure));
}

// Revisions 2 to 4: the password as user password, then as owner password
// (which wraps the user password in /O).
error::Result<Opened> open_legacy(const EncryptionParams& p, ByteView id0, ByteView password) {
    const ByteView o = bytes_of(p.o);
    const ByteView u = bytes_of(p.u);
    const auto key_of = [&](ByteView user_password) {
        return compute_key(user_password, o, p.p, id0, p.length, p.r, p.encrypt_metadata);
    };
    cos::Bytes key = key_of(password);
    if (authenticate_user(key, id0, u, p.r)) return Opened{std::move(key), PasswordRole::User};
    if (o.size() >= 32) {
        // The owner key's further rounds hash the key's bytes (as most
        // writers do) or all 16; for keys shorter than 128 bits the two
        // differ, and both are tried.
        const auto as_owner = [&](OwnerRounds rounds) {
            return key_of(user_password_from_owner(password, o, p.length, p.r, rounds));
        };
        cos::Bytes owner_key = as_owner(OwnerRounds::KeyBytes);
        if (!authenticate_user(owner_key, id0, u, p.r) && p.r >= 3 && key_length(p.length, p.r) < 16) {
            owner_key = as_owner(OwnerRounds::AllBytes);
        }
        if (authenticate_user(owner_key, id0, u, p.r)) return Opened{std::move(owner_key), PasswordRole::Owner};
    }
    // Nothing to check against: any password opens the file.
    if (u.empty()) return Opened{std::move(key), PasswordRole::User};
    return std::unexpected(PdfError::encryption(legacy_failure));
}

}  // namespace

error::Result<Decryptor> Decryptor::create(const Dict& encrypt, ByteView id0, ByteView password) {
    const auto* filter = encrypt.get("Filter");
    if (filter == nullptr || !filter->is_name("Standard")) {
        return std::unexpected(PdfError::encryption("unsupported security handler " + handler_debug(filter)));
    }
    const EncryptionParams p = read_params(encrypt);
    const bool aes256 = p.v >= 5 || p.r >= 5;
    const auto open = [&](ByteView pw) { return aes256 ? open_aes256(p, pw) : open_legacy(p, id0, pw); };
    auto opened = open(cut_password(password));
    // Some writers hash an overlong password whole instead of cutting it;
    // accept their files too, up to a size that keeps the 64 repetitions of
    // the revision 6 hash small. (Revisions 2 to 4 use 32 bytes at most.)
    if (!opened && aes256 && password.size() > max_password_length &&
        password.size() <= max_whole_password_length) {
        opened = open(password);
    }
    // Revisions 3 and 4 without a /Length: most such files use 128-bit keys,
    // not the 40 bits the default gives, and other readers try both.
    if (!opened && !aes256 && p.r >= 3 && encrypt.get("Length") == nullptr) {
        EncryptionParams wide = p;
        wide.length = 128;
        if (auto retried = open_legacy(wide, id0, cut_password(password))) opened = std::move(retried);
    }
    // Revision 5, a draft of AES-256 that some writers still offer, hashes
    // passwords otherwise: such a file that revision 6 does not open is
    // refused by name rather than for a wrong password.
    if (!opened && p.r == 5) {
        return std::unexpected(PdfError::encryption("AES-256 revision 5 encryption is not supported (revision 6 is)"));
    }
    if (!opened) return std::unexpected(std::move(opened.error()));

    Decryptor d;
    d.key_ = std::move(opened->key);
    d.role_ = opened->role;
    d.stream_cipher_ = detect_cipher(encrypt, p.v);
    d.string_cipher_ = detect_string_cipher(encrypt, p.v);
    if (const Dict* cf = crypt_filters(encrypt)) d.filters_ = *cf;
    d.v_ = p.v;
    d.permissions_ = static_cast<std::int32_t>(p.p);
    d.metadata_encrypted_ = p.v < 4 || p.encrypt_metadata;
    return d;
}

cos::Bytes Decryptor::decrypt(std::uint32_t num, std::uint16_t gen, ByteView data, DataKind kind) const {
    cos::Bytes out(data.begin(), data.end());
    decrypt_in_place(num, gen, out, kind);
    return out;
}

void Decryptor::decrypt_in_place(std::uint32_t num, std::uint16_t gen, cos::Bytes& data, DataKind kind) const {
    decrypt_with(kind == DataKind::String ? string_cipher_ : stream_cipher_, num, gen, data);
}

void Decryptor::decrypt_with(CipherKind cipher, std::uint32_t num, std::uint16_t gen, cos::Bytes& data) const {
    decrypt_data(cipher, key_, num, gen, data);
}

cos::Bytes Decryptor::object_key(ByteView file_key, std::uint32_t num, std::uint16_t gen, bool aes) {
    return crypt::object_key(file_key, num, gen, aes);
}

CipherKind Decryptor::filter_cipher(std::optional<std::string_view> name) const {
    return crypt_filter_cipher(&filters_, v_, name);
}

}  // namespace folivant::parser::crypt
