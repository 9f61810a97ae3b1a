#pragma once
// A certificate from a signature container: OpenSSL holds the decoded
// certificate for its names and dates, and the parts the verifier compares
// and checks are kept as the bytes stored in the container.

#include <memory>
#include <optional>
#include <string>

#include "cos/bytes.hpp"

using X509 = struct x509_st;

namespace folivant::pdf::verify {

struct X509Free {
    void operator()(X509* cert) const;
};

struct Certificate {
    std::unique_ptr<X509, X509Free> x509;
    cos::ByteView encoding;       // the whole certificate, as stored
    cos::ByteView issuer;         // the issuer Name, whole element
    cos::ByteView serial;         // the serial number's content bytes
    cos::ByteView public_key;     // the SubjectPublicKeyInfo, whole element
    std::string key_algorithm;    // its algorithm, dotted
    cos::ByteView key_bits;       // the subjectPublicKey bit string's content, unused-bits byte first
};

// Decodes one certificate; none when OpenSSL refuses it, when it leaves
// bytes over, or when its outer fields are not strict DER.
std::optional<Certificate> read_certificate(cos::ByteView bytes);

// The subject or issuer name as RFC 4514 text: names from last to first,
// ',' between them, '+' within one; each attribute as its upper-case short
// name, '=' and the escaped text, or the dotted type, '=#' and the DER in
// hexadecimal when OpenSSL has no name or text for it.
std::optional<std::string> subject_text(const Certificate& cert);
std::optional<std::string> issuer_text(const Certificate& cert);

// notBefore and notAfter as YYYY-MM-DDTHH:MM:SSZ.
std::optional<std::string> valid_from(const Certificate& cert);
std::optional<std::string> valid_to(const Certificate& cert);

}  // namespace folivant::pdf::verify
