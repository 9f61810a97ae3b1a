/*
 * Checks the ciphers and randomness that encryption builds on. RC4 and AES are compared against
 * fixed known answers, and AES PKCS#7 padding against the openssl tool. The tests also cover the
 * inputs each function refuses and random_bytes giving fresh output on each call.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/aes.hpp"
#include "crypto/random.hpp"
#include "crypto/rc4.hpp"
#include "support/hex.hpp"
#include "support/tools.hpp"

using namespace folivant;
using fvtest::hex;
using fvtest::unhex;

// RC4 XORs the data with a keystream taken from the key alone, so each case also decrypts its
// cipher back to the plain text with the same call.
TEST(Rc4, KnownAnswers) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(crypto::rc4(cos::as_bytes(c.key), cos::as_bytes(c.plain))), c.cipher) << c.key;
        EXPECT_EQ(crypto::rc4(cos::as_bytes(c.key), unhex(c.cipher)), cos::to_bytes(c.plain));
    }
    // RFC 6229, 40-bit key 0102030405, keystream at offsets 0 and 256.
    cos::Bytes zeros(272, 0);
    // XOR with zeros leaves the keystream itself. 272 bytes reach the second window, 16 bytes at
    // offset 256.
    const auto stream = crypto::rc4(unhex("0102030405"), zeros);
    EXPECT_EQ(hex(cos::ByteView(stream).first(16)), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(hex(cos::ByteView(stream).subspan(256, 16)), "1cfcf62b03eddb641d77dfcf7f8d8c93");
    // An empty key leaves the data alone.
    EXPECT_EQ(crypto::rc4({}, cos::as_bytes("abc")), cos::to_bytes("abc"));
}

// With Padding::None the input must be whole 16-byte blocks. The same IV serves both key sizes,
// and aes_encrypt_block enciphers one block with no chaining, returning nothing on failure.
TEST(Aes, NistCbcAndEcbVectors) {
    // SP 800-38A F.2.1, F.2.5 (CBC) and F.1.1 (ECB), two blocks.
    const auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    const auto plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const auto k128 = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto k256 = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const auto c128 = unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    const auto c256 = unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");

    EXPECT_EQ(crypto::aes_cbc_encrypt(k128, iv, plain, crypto::Padding::None), c128);
    EXPECT_EQ(crypto::aes_cbc_decrypt(k128, iv, c128, crypto::Padding::None), plain);
    EXPECT_EQ(crypto::aes_cbc_encrypt(k256, iv, plain, crypto::Padding::None), c256);
    EXPECT_EQ(crypto::aes_cbc_decrypt(k256, iv, c256, crypto::Padding::None), plain);
    const auto block = crypto::aes_encrypt_block(k128, cos::ByteView(plain).first(16));
    ASSERT_TRUE(block);
    EXPECT_EQ(hex(*block), "3ad77bb40d7a3660a89ecaf32466ef97");

    // Refused: partial blocks, bad key and vector sizes.
    EXPECT_FALSE(crypto::aes_cbc_encrypt(k128, iv, cos::ByteView(plain).first(20), crypto::Padding::None));
    EXPECT_FALSE(crypto::aes_cbc_decrypt(cos::ByteView(k128).first(15), iv, c128, crypto::Padding::None));
    EXPECT_FALSE(crypto::aes_cbc_decrypt(k128, cos::ByteView(iv).first(8), c128, crypto::Padding::None));
    // The single-block call takes exactly 16 bytes, so 15 is refused.
    EXPECT_FALSE(crypto::aes_encrypt_block(k128, cos::ByteView(plain).first(15)));
}

// The test is skipped without openssl. openssl enc pads with PKCS#7 by default, so 0 bytes become
// one full block of padding and 16 become two blocks; the sizes 15, 16 and 17 sit around that
// block edge.
TEST(Aes, Pkcs7PaddingMatchesOpenssl) {
    FV_REQUIRE_TOOL("openssl");
    const auto key = unhex("000102030405060708090a0b0c0d0e0f");
    const auto iv = unhex("f0e0d0c0b0a090807060504030201000");
    fvtest::TempDir dir;
    for (const std::size_t n : {0, 1, 15, 16, 17, 40}) {
        cos::Bytes plain(n);
        // A fixed byte pattern makes every size reproducible.
        for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
        fvtest::write_file(dir.file("plain"), plain);
        const auto r = fvtest::run("openssl enc -aes-128-cbc -K " + hex(key) + " -iv " + hex(iv) + " -in " +
                                   fvtest::quote(dir.file("plain").string()) + " -out " +
                                   fvtest::quote(dir.file("cipher").string()));
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const auto expected = fvtest::read_file(dir.file("cipher"));

        EXPECT_EQ(crypto::aes_cbc_encrypt(key, iv, plain, crypto::Padding::Pkcs7), expected) << n;
        EXPECT_EQ(crypto::aes_cbc_decrypt(key, iv, expected, crypto::Padding::Pkcs7), plain) << n;
    }
    // A last block whose padding bytes disagree, or claim 0 or 17, is refused.
    for (const std::uint8_t last : {0, 17}) {
        // Sixteen 3s whose last byte claims a pad of 0 or 17. Both lie outside 1..16, and
        // encrypting without padding hands decryption exactly these bytes.
        cos::Bytes block(16, 3);
        block.back() = last;
        const auto c = crypto::aes_cbc_encrypt(key, iv, block, crypto::Padding::None);
        EXPECT_FALSE(crypto::aes_cbc_decrypt(key, iv, *c, crypto::Padding::Pkcs7)) << int(last);
    }
    // The last byte claims four bytes of 4, but index 13 falls among the last four (12 to 15) and
    // holds 5.
    cos::Bytes uneven(16, 4);
    uneven[13] = 5;
    const auto c = crypto::aes_cbc_encrypt(key, iv, uneven, crypto::Padding::None);
    EXPECT_FALSE(crypto::aes_cbc_decrypt(key, iv, *c, crypto::Padding::Pkcs7));
}

// Two 32-byte draws matching would be all but impossible. A zero-length draw succeeds with an
// empty result rather than failing.
TEST(Random, DrawsFreshBytes) {
    const auto a = crypto::random_bytes(32);
    const auto b = crypto::random_bytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(crypto::random_bytes(0)->size(), 0u);
}
