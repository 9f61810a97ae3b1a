/*
 * Fills the buffer in chunks of at most INT_MAX bytes because RAND_bytes takes an int count; an n
 * of 0 returns an empty buffer without calling it.
 */
#include "crypto/random.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace folivant::crypto {

std::optional<cos::Bytes> random_bytes(std::size_t n) {
    cos::Bytes out(n);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t chunk = std::min<std::size_t>(n - done, INT_MAX);
        if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) return std::nullopt;
        done += chunk;
    }
    return out;
}

}  // namespace folivant::crypto
