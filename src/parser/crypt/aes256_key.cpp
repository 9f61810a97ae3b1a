#include "parser/crypt/aes256_key.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "crypto/aes.hpp"
#include "crypto/digest.hpp"

namespace folivant::parser::crypt {

namespace {

constexpr int min_rounds = 64;
constexpr int repetitions = 64;

crypto::DigestKind next_digest(cos::ByteView e) {
    const unsigned sum = std::accumulate(e.begin(), e.begin() + 16, 0u);
    switch (sum % 3) {
        case 0: return crypto::DigestKind::Sha256;
        case 1: return crypto::DigestKind::Sha384;
        default: return crypto::DigestKind::Sha512;
    }
}

}  // namespace

std::array<std::uint8_t, 32> hash_2b(cos::ByteView password, cos::ByteView salt,
                                     cos::ByteView user_data) {
    cos::Bytes k = crypto::digest(crypto::DigestKind::Sha256, {password, salt, user_data});
    cos::Bytes k1;
    // The round test lets the last byte of E reach at most 255, so the loop
    // ends by round 286 whatever the input.
    for (int round = 0;; ++round) {
        k1.clear();
        for (int i = 0; i < repetitions; ++i) {
            cos::append(k1, password);
            cos::append(k1, k);
            cos::append(k1, user_data);
        }
        const cos::ByteView kv(k);
        const auto e = aes_cbc_nopad(kv.first(16), kv.subspan(16, 16), k1, true);
        // k1 is 64 repetitions, always a whole number of blocks, and k has
        // at least 32 bytes, so encryption cannot be refused.
        if (!e) throw std::logic_error("hash_2b: AES step refused");
        k = crypto::digest(next_digest(*e), {*e});
        if (round >= min_rounds - 1 && static_cast<int>(e->back()) <= round - 31) break;
    }
    std::array<std::uint8_t, 32> out;
    std::copy_n(k.begin(), out.size(), out.begin());
    return out;
}

std::optional<cos::Bytes> aes_cbc_nopad(cos::ByteView key, cos::ByteView iv, cos::ByteView data,
                                        bool encrypt) {
    if (encrypt && key.size() == 16) {
        return crypto::aes_cbc_encrypt(key, iv, data, crypto::Padding::None);
    }
    if (!encrypt && key.size() == 32) {
        return crypto::aes_cbc_decrypt(key, iv, data, crypto::Padding::None);
    }
    return std::nullopt;
}

}  // namespace folivant::parser::crypt
