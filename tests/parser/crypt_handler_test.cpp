// The security handler's rules on crafted encryption dictionaries: handler
// messages, key lengths, cipher choice, the AES data rules and what
// decrypt_object leaves as stored.

#include <gtest/gtest.h>

#include <string>

#include "crypto/aes.hpp"
#include "crypto/digest.hpp"
#include "parser/crypt/aes256_key.hpp"
#include "parser/crypt/cipher.hpp"
#include "parser/crypt/decrypt_object.hpp"
#include "parser/crypt/decryptor.hpp"
#include "parser/crypt/legacy_key.hpp"

using namespace folivant;
using namespace folivant::cos::object;
using folivant::parser::crypt::CipherKind;
using folivant::parser::crypt::DataKind;
using folivant::parser::crypt::Decryptor;

namespace {

std::string str(cos::ByteView b) { return std::string(cos::as_text(b)); }

// An encryption dictionary with an empty /U, which any password opens.
Dict open_dict(std::int64_t v, std::int64_t r, std::int64_t length) {
    return Dict()
        .with("Filter", Name("Standard"))
        .with("V", v)
        .with("R", r)
        .with("Length", length)
        .with("O", PdfString(std::string(32, 'o')))
        .with("U", PdfString(""))
        .with("P", -4);
}

Dict crypt_filters(const char* method) {
    return Dict().with("StdCF", Dict().with("CFM", Name(method)).with("Length", 16));
}

Decryptor open(const Dict& d) {
    auto opened = Decryptor::create(d, cos::as_bytes("id"), cos::as_bytes("any"));
    EXPECT_TRUE(opened) << opened.error().message();
    return std::move(opened.value());
}

// AES data as a writer lays it out: the vector, then the padded ciphertext.
cos::Bytes aes_encrypt(cos::ByteView key, std::string_view plain) {
    const cos::Bytes iv(16, 0x5A);
    cos::Bytes out = iv;
    cos::append(out, *crypto::aes_cbc_encrypt(key, iv, cos::as_bytes(plain), crypto::Padding::Pkcs7));
    return out;
}

}  // namespace

TEST(CryptHandler, UnsupportedHandlerMessages) {
    struct Case {
        Dict dict;
        const char* message;
    };
    const Case cases[] = {
        {Dict(), "encryption error: unsupported security handler None"},
        {Dict().with("Filter", Reference{5, 0}), "encryption error: unsupported security handler None"},
        {Dict().with("Filter", Name("Adobe.PubSec")),
         "encryption error: unsupported security handler Some(\"Adobe.PubSec\")"},
        {Dict().with("Filter", Name(std::string("q\"b\\t\tn\x01", 8))),
         "encryption error: unsupported security handler Some(\"q\\\"b\\\\t\\tn\\u{1}\")"},
    };
    for (const auto& c : cases) {
        auto r = Decryptor::create(c.dict, {}, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(CryptHandler, KeyLengths) {
    struct Case {
        std::int64_t revision, bits;
        std::size_t bytes;
    };
    const Case cases[] = {{2, 128, 5}, {3, 40, 5}, {3, 44, 5}, {3, 52, 6}, {3, 128, 16}, {3, 256, 16},
                          {3, -8, 16}, {4, 0, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(parser::crypt::key_length(c.bits, c.revision), c.bytes) << c.revision << " " << c.bits;
        EXPECT_EQ(open(open_dict(2, c.revision, c.bits)).key().size(), c.bytes);
    }
    // /P is read as its low 32 bits.
    Dict wide = open_dict(2, 3, 128);
    wide.set("P", std::int64_t{4294967292});
    EXPECT_EQ(open(wide).key(), open(open_dict(2, 3, 128)).key());
    EXPECT_EQ(open(wide).permissions(), -4);
}

// From version 4 on, strings and streams take their own crypt filters; a
// missing /StmF or /StrF and the name Identity mean no encryption.
TEST(CryptHandler, CipherChoice) {
    struct Case {
        const char* label;
        std::int64_t v;
        std::optional<Object> cf, stmf, strf;
        CipherKind stream, string;
    };
    const Name std_cf("StdCF");
    const Case cases[] = {
        {"V2 ignores crypt filters", 2, crypt_filters("AESV2"), std_cf, std_cf, CipherKind::Rc4, CipherKind::Rc4},
        {"AESV2 both", 4, crypt_filters("AESV2"), std_cf, std_cf, CipherKind::AesV2, CipherKind::AesV2},
        {"AESV3 both", 5, crypt_filters("AESV3"), std_cf, std_cf, CipherKind::AesV3, CipherKind::AesV3},
        {"V2 method", 4, crypt_filters("V2"), std_cf, std_cf, CipherKind::Rc4, CipherKind::Rc4},
        {"None method", 4, crypt_filters("None"), std_cf, std_cf, CipherKind::Rc4, CipherKind::Rc4},
        {"Identity method", 4, crypt_filters("Identity"), std_cf, std_cf, CipherKind::Identity,
         CipherKind::Identity},
        {"no StmF nor StrF", 4, crypt_filters("AESV2"), std::nullopt, std::nullopt, CipherKind::Identity,
         CipherKind::Identity},
        {"StmF Identity", 4, crypt_filters("AESV2"), Name("Identity"), std_cf, CipherKind::Identity,
         CipherKind::AesV2},
        {"StrF Identity", 4, crypt_filters("AESV2"), std_cf, Name("Identity"), CipherKind::AesV2,
         CipherKind::Identity},
        {"undefined filter", 4, crypt_filters("AESV2"), Name("Other"), Name("Other"), CipherKind::Rc4,
         CipherKind::Rc4},
        {"StmF not a name", 4, crypt_filters("AESV2"), Object(5), std_cf, CipherKind::Rc4, CipherKind::AesV2},
        {"no CF", 4, std::nullopt, std_cf, std_cf, CipherKind::Rc4, CipherKind::Rc4},
    };
    for (const auto& c : cases) {
        Dict d = open_dict(c.v, 4, 128);
        if (c.cf) d.set("CF", *c.cf);
        if (c.stmf) d.set("StmF", *c.stmf);
        if (c.strf) d.set("StrF", *c.strf);
        EXPECT_EQ(parser::crypt::detect_cipher(d, c.v), c.stream) << c.label;
        EXPECT_EQ(parser::crypt::detect_string_cipher(d, c.v), c.string) << c.label;
        if (c.v >= 5) continue;  // AES-256 needs a real /U to open
        const Decryptor dec = open(d);
        EXPECT_EQ(dec.cipher(), c.stream) << c.label;
        EXPECT_EQ(dec.string_cipher(), c.string) << c.label;
    }
}

TEST(CryptHandler, AesDataRules) {
    Dict d = open_dict(4, 4, 128);
    d.set("CF", crypt_filters("AESV2"));
    d.set("StmF", Name("StdCF"));
    d.set("StrF", Name("StdCF"));
    const Decryptor dec = open(d);
    const cos::Bytes key = Decryptor::object_key(dec.key(), 7, 0, true);
    ASSERT_EQ(key.size(), 16u);

    const cos::Bytes good = aes_encrypt(key, "plain text");
    EXPECT_EQ(str(dec.decrypt(7, 0, good, DataKind::Stream)), "plain text");
    EXPECT_EQ(str(dec.decrypt(7, 0, aes_encrypt(key, ""), DataKind::String)), "");

    // Left exactly as stored: a lone vector, a partial block, bad padding.
    const cos::Bytes lone(16, 9);
    cos::Bytes partial = good;
    partial.pop_back();
    const cos::Bytes iv(16, 1);
    cos::Bytes bad_pad = iv;
    cos::Bytes pad_block(16, 3);
    pad_block.back() = 7;
    cos::append(bad_pad, *crypto::aes_cbc_encrypt(key, iv, pad_block, crypto::Padding::None));
    for (const auto& data : {lone, partial, bad_pad, cos::Bytes()}) {
        EXPECT_EQ(dec.decrypt(7, 0, data, DataKind::Stream), data);
    }

    // A 5-byte file key gives a 10-byte object key: AES data stays as is.
    Dict short_key = d;
    short_key.set("Length", 40);
    const Decryptor weak = open(short_key);
    EXPECT_EQ(weak.key().size(), 5u);
    EXPECT_EQ(Decryptor::object_key(weak.key(), 7, 0, true).size(), 10u);
    EXPECT_EQ(weak.decrypt(7, 0, good, DataKind::Stream), good);
}

TEST(CryptHandler, Aes256Rules) {
    const std::string password = "pw";
    const cos::Bytes vsalt(8, 1), ksalt(8, 2);
    const auto make = [&](cos::ByteView check) {
        std::string u = str(check) + str(vsalt) + str(ksalt);
        return Dict()
            .with("Filter", Name("Standard"))
            .with("V", 5)
            .with("R", 5)
            .with("U", PdfString(u))
            .with("O", PdfString(""))
            .with("UE", PdfString(""))
            .with("CF", crypt_filters("AESV3"))
            .with("StmF", Name("StdCF"));
    };
    // Revision 5's plain SHA-256 check is not accepted: R 5 follows revision
    // 6, and what that does not open is refused as revision 5.
    const auto r5_check = crypto::digest(crypto::DigestKind::Sha256, {cos::as_bytes(password), vsalt});
    auto r5 = Decryptor::create(make(r5_check), {}, cos::as_bytes(password));
    ASSERT_FALSE(r5);
    EXPECT_EQ(r5.error().message(), "encryption error: AES-256 revision 5 encryption is not supported (revision 6 is)");

    // A matching password with an empty /UE opens with an empty key, under
    // which nothing is decrypted.
    auto empty = Decryptor::create(make(parser::crypt::hash_2b(cos::as_bytes(password), vsalt, {})), {},
                                   cos::as_bytes(password));
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty->key().empty());
    const cos::Bytes data(48, 3);
    EXPECT_EQ(empty->decrypt(1, 0, data, DataKind::Stream), data);

    // A /U shorter than 48 bytes fails.
    auto short_u = Decryptor::create(make(cos::Bytes(8, 0)), {}, cos::as_bytes(password));
    ASSERT_FALSE(short_u);
}

TEST(CryptHandler, EmptyUOpensWithAnyPassword) {
    const Dict d = open_dict(2, 3, 128);
    auto a = Decryptor::create(d, {}, cos::as_bytes("a"));
    auto b = Decryptor::create(d, {}, {});
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->key(), b->key());  // derived from the password given
    EXPECT_EQ(a->opened_as(), parser::crypt::PasswordRole::User);
}

TEST(CryptHandler, DecryptObjectLeavesExemptDataAsStored) {
    Dict d = open_dict(4, 4, 128);
    d.set("CF", crypt_filters("AESV2"));
    d.set("StmF", Name("Identity"));
    d.set("StrF", Name("StdCF"));
    d.set("EncryptMetadata", false);
    const Decryptor aes_strings = open(d);
    const Decryptor rc4 = open(open_dict(2, 3, 128));
    const cos::Bytes raw = cos::to_bytes("0123456789abcdef0123456789abcdef");
    const std::string raw_text = str(raw);

    // Strings and streams of an RC4 file, with a signature dictionary nested
    // inside an array: its /Contents stays, everything else decrypts.
    Object sig = Dict()
                     .with("Type", Name("Sig"))
                     .with("ByteRange", Array{0, 10, 20, 30})
                     .with("Contents", PdfString(raw_text, true))
                     .with("Name", PdfString(raw_text));
    Object holder = Dict().with("Kids", Array{sig, PdfString(raw_text)});
    parser::crypt::decrypt_object(holder, 9, 1, rc4);
    const Array& kids = *holder.as_dict()->get("Kids")->as_array();
    const Dict& sig_out = *kids[0].as_dict();
    EXPECT_EQ(*sig_out.get("Contents")->as_string(), PdfString(raw_text, true));
    const std::string plain = str(rc4.decrypt(9, 1, raw, DataKind::String));
    EXPECT_NE(plain, raw_text);
    EXPECT_EQ(sig_out.get("Name")->as_string()->bytes, plain);
    EXPECT_EQ(kids[1].as_string()->bytes, plain);

    // A cross-reference stream is never encrypted, dictionary included.
    Object xref = Stream{Dict().with("Type", Name("XRef")).with("ID", Array{PdfString(raw_text)}), raw};
    const Object xref_before = xref;
    parser::crypt::decrypt_object(xref, 9, 0, rc4);
    EXPECT_EQ(xref, xref_before);

    // Metadata stays plain under /EncryptMetadata false; an RC4 file (before
    // version 4) has no such exemption.
    const auto metadata = [&] { return Object(Stream{Dict().with("Type", Name("Metadata")), raw}); };
    Object m1 = metadata();
    parser::crypt::decrypt_object(m1, 9, 0, rc4);
    EXPECT_NE(m1.as_stream()->data, raw);
    Dict aes_meta = d;
    aes_meta.set("StmF", Name("StdCF"));
    const Decryptor aes_all = open(aes_meta);
    EXPECT_FALSE(aes_all.metadata_encrypted());
    const cos::Bytes meta_data = aes_encrypt(Decryptor::object_key(aes_all.key(), 9, 0, true), "xmp");
    Object m2 = Stream{Dict().with("Type", Name("Metadata")), meta_data};
    parser::crypt::decrypt_object(m2, 9, 0, aes_all);
    EXPECT_EQ(m2.as_stream()->data, meta_data);

    // Identity streams stay, AES strings in their dictionary decrypt.
    const cos::Bytes enc = aes_encrypt(Decryptor::object_key(aes_strings.key(), 9, 0, true), "title");
    Object identity = Stream{Dict().with("T", PdfString(str(enc))), raw};
    parser::crypt::decrypt_object(identity, 9, 0, aes_strings);
    EXPECT_EQ(identity.as_stream()->data, raw);
    EXPECT_EQ(identity.as_stream()->dict.get("T")->as_string()->bytes, "title");
}

// A stream's own /Crypt filter overrides /StmF: Identity (named, or by
// default) leaves it as stored, a named filter uses that filter's method.
TEST(CryptHandler, StreamCryptFilter) {
    Dict d = open_dict(4, 4, 128);
    d.set("CF", crypt_filters("AESV2"));
    d.set("StmF", Name("Other"));  // undefined: RC4
    const Decryptor dec = open(d);
    const cos::Bytes enc = aes_encrypt(Decryptor::object_key(dec.key(), 3, 0, true), "stream body");
    struct Case {
        const char* label;
        Object filter;
        std::optional<Object> parms;
        std::optional<std::string> expected;  // none: unchanged
    };
    const Case cases[] = {
        {"Crypt default", Name("Crypt"), std::nullopt, std::nullopt},
        {"Crypt Identity in array", Array{Name("Crypt"), Name("FlateDecode")},
         Array{Dict().with("Name", Name("Identity")), Object()}, std::nullopt},
        {"Crypt StdCF", Name("Crypt"), Dict().with("Name", Name("StdCF")), "stream body"},
        {"Crypt not first", Array{Name("FlateDecode"), Name("Crypt")}, std::nullopt,
         str(dec.decrypt(3, 0, enc, DataKind::Stream))},
    };
    for (const auto& c : cases) {
        Dict sd = Dict().with("Filter", c.filter);
        if (c.parms) sd.set("DecodeParms", *c.parms);
        Object s = Stream{sd, enc};
        parser::crypt::decrypt_object(s, 3, 0, dec);
        EXPECT_EQ(str(s.as_stream()->data), c.expected.value_or(str(enc))) << c.label;
    }
}
