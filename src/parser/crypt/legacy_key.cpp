#include "parser/crypt/legacy_key.hpp"

#include <algorithm>
#include <array>

#include "crypto/digest.hpp"
#include "crypto/rc4.hpp"
#include "parser/crypt/password.hpp"

namespace folivant::parser::crypt {

namespace {

constexpr int rehash_rounds = 50;

// The key with every byte XORed with i.
void xor_key(cos::ByteView key, int i, cos::Bytes& out) {
    out.resize(key.size());
    for (std::size_t k = 0; k < key.size(); ++k) out[k] = static_cast<std::uint8_t>(key[k] ^ i);
}

// RC4 under the key, then under the key XORed with 1 to 19.
void rc4_twenty(cos::ByteView key, std::span<std::uint8_t> data) {
    crypto::rc4_apply(key, data);
    cos::Bytes round_key;
    for (int i = 1; i <= 19; ++i) {
        xor_key(key, i, round_key);
        crypto::rc4_apply(round_key, data);
    }
}

// The RC4 key that the owner password gives for /O. From revision 3 on
// the digest is hashed 50 times more, over all of its 16 bytes or, as
// most writers do, over the first n like the file key's own rounds; the
// two agree for 128-bit keys.
cos::Bytes owner_key(cos::ByteView owner_password, std::int64_t length_bits, std::int64_t revision,
                     OwnerRounds rounds) {
    const std::size_t n = key_length(length_bits, revision);
    cos::Bytes h = crypto::digest(crypto::DigestKind::Md5, {pad_password(owner_password)});
    if (revision >= 3) {
        const std::size_t hashed = rounds == OwnerRounds::KeyBytes ? n : h.size();
        for (int i = 0; i < rehash_rounds; ++i) {
            h = crypto::digest(crypto::DigestKind::Md5, {cos::ByteView(h).first(hashed)});
        }
    }
    h.resize(n);
    return h;
}

// The first 16 bytes of /U from revision 3 on.
cos::Bytes user_check(cos::ByteView key, cos::ByteView id0) {
    cos::Bytes x = crypto::digest(crypto::DigestKind::Md5, {password_padding, id0});
    rc4_twenty(key, x);
    return x;
}

}  // namespace

std::size_t key_length(std::int64_t length_bits, std::int64_t revision) {
    if (revision == 2) return 5;
    const std::uint64_t bytes = static_cast<std::uint64_t>(length_bits) >> 3;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, 5, 16));
}

cos::Bytes compute_key(cos::ByteView password, cos::ByteView o, std::uint32_t p, cos::ByteView id0,
                       std::int64_t length_bits, std::int64_t revision, bool encrypt_metadata) {
    const std::size_t n = key_length(length_bits, revision);
    const auto padded = pad_password(password);
    std::array<std::uint8_t, 32> owner{};
    std::copy_n(o.begin(), std::min(o.size(), owner.size()), owner.begin());
    const std::array<std::uint8_t, 4> p_bytes = {
        static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
        static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
    const std::array<std::uint8_t, 4> no_metadata = {0xFF, 0xFF, 0xFF, 0xFF};

    crypto::Digest md5(crypto::DigestKind::Md5);
    md5.update(padded).update(owner).update(p_bytes).update(id0);
    if (revision >= 4 && !encrypt_metadata) md5.update(no_metadata);
    cos::Bytes digest = md5.finish();
    if (revision >= 3) {
        for (int i = 0; i < rehash_rounds; ++i) {
            digest = crypto::digest(crypto::DigestKind::Md5, {cos::ByteView(digest).first(n)});
        }
    }
    digest.resize(n);
    return digest;
}

bool authenticate_user(cos::ByteView key, cos::ByteView id0, cos::ByteView u, std::int64_t revision) {
    if (revision == 2) {
        if (u.size() < 32) return false;
        const cos::Bytes expected = crypto::rc4(key, password_padding);
        return std::equal(expected.begin(), expected.end(), u.begin());
    }
    if (u.size() < 16) return false;
    const cos::Bytes x = user_check(key, id0);
    return std::equal(x.begin(), x.begin() + 16, u.begin());
}

cos::Bytes user_password_from_owner(cos::ByteView owner_password, cos::ByteView o,
                                    std::int64_t length_bits, std::int64_t revision, OwnerRounds rounds) {
    const cos::Bytes h = owner_key(owner_password, length_bits, revision, rounds);
    cos::Bytes x(o.begin(), o.begin() + 32);
    if (revision == 2) {
        crypto::rc4_apply(h, x);
    } else {
        // Undo the twenty rounds in reverse order: keys XORed with 19 down
        // to 1, then the plain key.
        cos::Bytes round_key;
        for (int i = 19; i >= 1; --i) {
            xor_key(h, i, round_key);
            crypto::rc4_apply(round_key, x);
        }
        crypto::rc4_apply(h, x);
    }
    return x;
}

cos::Bytes owner_entry(cos::ByteView owner_password, cos::ByteView user_password, std::int64_t length_bits,
                       std::int64_t revision) {
    const cos::Bytes h = owner_key(owner_password, length_bits, revision, OwnerRounds::AllBytes);
    const auto padded = pad_password(user_password);
    cos::Bytes x(padded.begin(), padded.end());
    if (revision == 2) {
        crypto::rc4_apply(h, x);
    } else {
        rc4_twenty(h, x);
    }
    return x;
}

cos::Bytes user_entry(cos::ByteView key, cos::ByteView id0) {
    cos::Bytes u = user_check(key, id0);
    u.resize(32, 0);
    return u;
}

}  // namespace folivant::parser::crypt
