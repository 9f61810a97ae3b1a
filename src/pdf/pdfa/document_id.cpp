/*
 * Hashes a fixed prefix and then the info entries in their given order into a 16-byte identifier,
 * so reordering the entries changes the result.
 */
#include "pdf/pdfa/document_id.hpp"

#include <algorithm>

#include "crypto/digest.hpp"

namespace folivant::pdf::pdfa {

std::array<std::uint8_t, 16> document_id(std::span<const InfoEntry> entries) {
    crypto::Digest md5(crypto::DigestKind::Md5);
    md5.update(cos::as_bytes("folivant-pdfa"));
    for (const InfoEntry& e : entries) {
        md5.update(cos::as_bytes(e.key));
        md5.update(cos::as_bytes(e.value));
    }
    const cos::Bytes digest = md5.finish();
    std::array<std::uint8_t, 16> id{};
    // An MD5 digest is 16 bytes, so this copies it whole.
    std::copy_n(digest.begin(), id.size(), id.begin());
    return id;
}

}  // namespace folivant::pdf::pdfa
