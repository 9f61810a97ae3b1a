#pragma once
// Signed files made for tests with openssl: a small PDF with one signature
// field and a zero-filled placeholder, the bytes its byte ranges cover, and
// the container spliced in as hexadecimal. Keys, certificates and timestamp
// tokens come from the openssl command, never from the library.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "cos/bytes.hpp"

namespace fvtest {

// A certificate authority, two certificates it issued for one signer key
// (serial numbers 1 and 0x80) and a self-signed time-stamping authority,
// made in `dir`; and for the signer's key and the authority's, each a
// self-signed certificate under another name (the impostors).
struct TestPki {
    std::filesystem::path dir;
    std::filesystem::path ca_cert, signer_key, signer_cert, signer_cert_128, impostor_cert, tsa_key, tsa_cert,
        tsa_impostor_cert, tsa_config;
    bool ok = false;  // every openssl call succeeded; the output says why not

    explicit TestPki(const std::filesystem::path& folder);
    std::string log;
};

struct SignaturePlaceholder {
    std::string bytes;              // the whole file, placeholder zero-filled
    std::size_t contents_at = 0;    // the first hexadecimal digit
    std::size_t contents_len = 0;   // hexadecimal digits reserved
    std::array<std::uint64_t, 4> range{};

    // The bytes the two ranges cover.
    std::string covered() const;
    // The file with the container written into the placeholder.
    std::string with_contents(folivant::cos::ByteView der) const;
};

// One page, an AcroForm whose field `field_name` holds the signature
// dictionary (object 5) of type `type` with `sub_filter`, and `reserve`
// bytes of placeholder. The byte range covers the whole file.
SignaturePlaceholder prepare_signature(const std::string& sub_filter, const std::string& type = "Sig",
                                       const std::string& field_name = "Signature1", std::size_t reserve = 8192);

// The signature dictionary's text, on one line: its byte range left blank
// for placeholder_in, its /Contents `reserve` zero bytes.
std::string signature_dictionary(const std::string& sub_filter, const std::string& type = "Sig",
                                 std::size_t reserve = 8192);

// The placeholder of the one signature_dictionary text in `bytes`, its byte
// range written in to cover the whole file.
SignaturePlaceholder placeholder_in(std::string bytes);

// `openssl cms -sign` over `data` with the signer key and `cert`, detached,
// SHA-256, DER; `options` are added to the command line. Empty on failure.
folivant::cos::Bytes cms_sign(const TestPki& pki, const std::string& data, const std::filesystem::path& cert,
                              const std::string& options = "");

// An RFC 3161 token of the test authority over SHA-256 of `data`, its
// signing-certificate attribute made with `ess_cert_id_alg` (sha1: the
// first version of the attribute; sha256 is the default the second one
// leaves unnamed).
folivant::cos::Bytes timestamp_token(const TestPki& pki, const std::string& data,
                                     const std::string& ess_cert_id_alg = "sha256");

// The container with `token` added to its signer's unsigned attributes as
// a signature timestamp (rebuilt by Python, lengths and all).
folivant::cos::Bytes with_signature_timestamp(const TestPki& pki, folivant::cos::ByteView cms,
                                              folivant::cos::ByteView token);

// The container with its signer information relabelled: the digest and
// signature algorithm identifiers (dotted) put in place of its own,
// without parameters. Nothing signed changes.
folivant::cos::Bytes with_algorithms(const TestPki& pki, folivant::cos::ByteView cms, const std::string& digest,
                                     const std::string& signature);

// The container with `cert` (PEM) as its only certificate, its signer
// information naming it by issuer and serial number. Nothing signed changes.
folivant::cos::Bytes with_certificate(const TestPki& pki, folivant::cos::ByteView cms,
                                      const std::filesystem::path& cert);

// The file with an incremental update appended: one new object and a
// cross-reference section that refers back to the last one.
std::string append_update(const std::string& file);

}  // namespace fvtest
