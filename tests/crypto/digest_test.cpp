/*
 * Checks digest against known MD5 and SHA-256 answers for "abc", that a list of pieces hashes as
 * their concatenation, and one output size.
 */
#include <gtest/gtest.h>

#include "crypto/digest.hpp"
#include "support/hex.hpp"

using namespace folivant;
using fvtest::hex;

TEST(Digest, KnownVectorsOfAbc) {
    const auto abc = cos::as_bytes("abc");
    EXPECT_EQ(hex(crypto::digest(crypto::DigestKind::Md5, {abc})), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(crypto::digest(crypto::DigestKind::Sha256, {abc})),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Pieces hash as their concatenation.
    EXPECT_EQ(crypto::digest(crypto::DigestKind::Sha512, {cos::as_bytes("a"), cos::as_bytes("bc")}),
              crypto::digest(crypto::DigestKind::Sha512, {abc}));
    // SHA-384 gives 384 bits, which is 48 bytes.
    EXPECT_EQ(crypto::digest_size(crypto::DigestKind::Sha384), 48u);
}
