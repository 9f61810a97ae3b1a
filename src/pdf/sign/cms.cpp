/*
 * Builds a detached CMS SignedData for a PDF signature, encoding it by hand with the DER helpers.
 * build_signed_data encodes the signer identifier and the certificates. It then assembles the
 * signed attributes: content type, the SHA-256 digest of the message, and optionally
 * signing-certificate-v2 and a policy. Their SET OF encoding goes to a ValueSigner, and the result
 * is wrapped in SignerInfo, SignedData and ContentInfo. build_pkcs7_with verifies a host's value
 * against the certificate before using it. sign chains begin_signing, this builder using the
 * signer's own key, and complete.
 */
#include "pdf/sign/cms.hpp"

#include "crypto/digest.hpp"
#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/der.hpp"
#include "pdf/sign/prepare.hpp"

namespace folivant::pdf::sign {

namespace {

// Object identifiers, in dotted form for der_oid.
constexpr std::string_view oid_signed_data = "1.2.840.113549.1.7.2";
constexpr std::string_view oid_data = "1.2.840.113549.1.7.1";
constexpr std::string_view oid_sha256 = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view oid_sha256_rsa = "1.2.840.113549.1.1.11";
constexpr std::string_view oid_content_type = "1.2.840.113549.1.9.3";
constexpr std::string_view oid_message_digest = "1.2.840.113549.1.9.4";
constexpr std::string_view oid_signing_certificate_v2 = "1.2.840.113549.1.9.16.2.47";
constexpr std::string_view oid_policy_identifier = "1.2.840.113549.1.9.16.2.15";
constexpr std::string_view oid_spuri = "1.2.840.113549.1.9.16.5.1";

// The identifiers above are constants and always encode.
cos::Bytes oid(std::string_view dotted) { return der_oid(dotted).value(); }

// An Attribute is SEQUENCE { type, SET { value } }; `value` must already be one whole encoded
// element, since it becomes the set's only content unsorted.
cos::Bytes attribute(std::string_view type, cos::ByteView value) {
    return tlv_of(der_tag::sequence, {oid(type), tlv(der_tag::set, value)});
}

// AlgorithmIdentifier without parameters (digests) or with NULL (RSA).
cos::Bytes algorithm(std::string_view dotted, bool null_parameters) {
    // Digest identifiers leave parameters absent, while the RSA identifier carries an explicit
    // NULL, encoded as 05 00.
    if (!null_parameters) return tlv(der_tag::sequence, oid(dotted));
    const cos::Bytes null = tlv(der_tag::null, {});
    return tlv_of(der_tag::sequence, {oid(dotted), null});
}

// IssuerAndSerialNumber is the issuer Name's DER followed by the serial INTEGER's DER; an empty
// result from either encoding is treated as failure.
SignResult<cos::Bytes> issuer_and_serial(const X509* cert) {
    const cos::Bytes issuer = ossl::i2d<X509_NAME, i2d_X509_NAME>(X509_get_issuer_name(cert));
    const cos::Bytes serial = ossl::i2d<ASN1_INTEGER, i2d_ASN1_INTEGER>(X509_get0_serialNumber(cert));
    if (issuer.empty() || serial.empty()) {
        return std::unexpected(SignError::cms("the certificate's issuer or serial number does not encode"));
    }
    return tlv_of(der_tag::sequence, {issuer, serial});
}

}  // namespace

cos::Bytes signing_certificate_v2(const X509* cert) {
    // The ESSCertIDv2 carries only the certificate hash: its hash algorithm field is left out, so
    // it means the default SHA-256, which matches the hash computed here.
    const auto hash = crypto::sha256(ossl::certificate_der(cert));
    const cos::Bytes cert_id = tlv(der_tag::sequence, tlv(der_tag::octet_string, hash));
    // The outer SEQUENCE is SigningCertificateV2, and the inner one is its list of certificates,
    // holding this single ESSCertIDv2 without issuerSerial.
    const cos::Bytes value = tlv(der_tag::sequence, tlv(der_tag::sequence, cert_id));
    return attribute(oid_signing_certificate_v2, value);
}

// Builds SignaturePolicyId as the policy OID, then SEQUENCE { AlgorithmIdentifier, OCTET STRING
// hash }, then optional qualifiers. policy.hash is taken as given and is not checked against the
// algorithm's digest length.
SignResult<cos::Bytes> signature_policy_identifier(const SignaturePolicy& policy) {
    const auto policy_oid = der_oid(policy.oid);
    if (!policy_oid) return std::unexpected(SignError::cms("policy OID: " + policy_oid.error()));
    // With no hash_oid, the policy hash is taken to be SHA-256; a malformed OID is reported with
    // der_oid's own message.
    const auto hash_oid = der_oid(policy.hash_oid.value_or(std::string(oid_sha256)));
    if (!hash_oid) return std::unexpected(SignError::cms("policy hash OID: " + hash_oid.error()));

    const cos::Bytes hash = tlv_of(der_tag::sequence, {tlv(der_tag::sequence, *hash_oid),
                                                       tlv(der_tag::octet_string, policy.hash)});
    // The policy OID and hash are concatenated here and wrapped in the enclosing SEQUENCE only at
    // the return.
    cos::Bytes content = *policy_oid;
    cos::append(content, hash);
    // A URI adds a qualifier sequence holding one SigPolicyQualifierInfo (SPURI OID, IA5String);
    // the URI's bytes are written unchanged.
    if (policy.uri) {
        const cos::Bytes qualifier =
            tlv_of(der_tag::sequence, {oid(oid_spuri), tlv(der_tag::ia5_string, cos::as_bytes(*policy.uri))});
        cos::append(content, tlv(der_tag::sequence, qualifier));
    }
    return attribute(oid_policy_identifier, tlv(der_tag::sequence, content));
}

// The message digest goes into the signed attributes, so the value from sign_value signs the
// attributes and not `message` itself.
SignResult<cos::Bytes> build_signed_data(cos::ByteView message, const X509* cert,
                                         const std::vector<ossl::Cert>& chain, bool pades,
                                         const std::optional<SignaturePolicy>& policy, const ValueSigner& sign_value) {
    // Everything that can fail comes before the signer is asked.
    auto sid = issuer_and_serial(cert);
    if (!sid) return std::unexpected(sid.error());
    std::vector<cos::Bytes> certificates;
    certificates.push_back(ossl::certificate_der(cert));
    for (const auto& c : chain) certificates.push_back(ossl::certificate_der(c.get()));
    for (const auto& c : certificates) {
        if (c.empty()) return std::unexpected(SignError::cms("a certificate does not encode"));
    }

    const auto digest = crypto::sha256(message);
    std::vector<cos::Bytes> attributes;
    attributes.push_back(attribute(oid_content_type, oid(oid_data)));
    attributes.push_back(attribute(oid_message_digest, tlv(der_tag::octet_string, digest)));
    if (pades) attributes.push_back(signing_certificate_v2(cert));
    if (policy) {
        auto attr = signature_policy_identifier(*policy);
        if (!attr) return std::unexpected(attr.error());
        attributes.push_back(std::move(*attr));
    }
    // The signature covers the attributes as a SET OF; the SignerInfo holds
    // the same bytes under the [0] tag.
    cos::Bytes signed_attrs = set_of(std::move(attributes));
    // sign_value sees the attributes with the SET tag 0x31 as their first byte, which is the form
    // the signature is verified over.
    auto value = sign_value(signed_attrs);
    if (!value) return std::unexpected(value.error());
    // Only the tag byte changes, to IMPLICIT [0]; the length and content stay byte-identical to
    // what was signed. This must happen after signing, because a signature over the 0xA0 form
    // would not verify.
    signed_attrs[0] = der_tag::context0;

    // Version 1 fits both SignerInfo (identified by issuer and serial) and SignedData; the same
    // SHA-256 identifier serves as digestAlgorithm and in the digestAlgorithms set.
    const cos::Bytes version = der_uint(1);
    const cos::Bytes sha256 = algorithm(oid_sha256, false);
    const cos::Bytes signer_info =
        tlv_of(der_tag::sequence, {version, *sid, sha256, signed_attrs, algorithm(oid_sha256_rsa, true),
                                   tlv(der_tag::octet_string, *value)});

    // encapContentInfo carries only the data content type without eContent, which makes the
    // container detached. The certificates go in as [0] IMPLICIT SET OF, sorted by set_of, and
    // signerInfos holds the single SignerInfo.
    const cos::Bytes signed_data = tlv_of(
        der_tag::sequence,
        {version, tlv(der_tag::set, sha256), tlv(der_tag::sequence, oid(oid_data)),
         set_of(std::move(certificates), der_tag::context0), tlv(der_tag::set, signer_info)});
    // ContentInfo wraps SignedData under an explicit [0].
    return tlv_of(der_tag::sequence, {oid(oid_signed_data), tlv(der_tag::context0, signed_data)});
}

SignResult<cos::Bytes> build_pkcs7_with(cos::ByteView message, const X509* cert,
                                        const std::vector<ossl::Cert>& chain, bool pades,
                                        const std::optional<SignaturePolicy>& policy, const ValueSigner& callback) {
    // The lambda captures `callback` and `cert` by reference; it is used only during the
    // build_signed_data call below, while both are alive.
    const ValueSigner checked = [&](cos::ByteView signed_attrs) -> SignResult<cos::Bytes> {
        auto value = callback(signed_attrs);
        // The callback's own failure is passed back unchanged, without the "invalid external
        // signature" prefix.
        if (!value) return value;
        // A value that does not verify would make a file that never can.
        if (auto ok = rsa_sha256_verify(cert, signed_attrs, *value); !ok) {
            return std::unexpected(SignError::cms("invalid external signature: " + ok.error()));
        }
        return value;
    };
    return build_signed_data(message, cert, chain, pades, policy, checked);
}

SignResult<cos::Bytes> sign(cos::ByteView pdf, const Signer& signer, const SignOptions& options) {
    // begin_signing prepares the file and yields the bytes the byte range covers in to_sign; any
    // error in it stops before a key is used.
    auto session = begin_signing(pdf, options);
    if (!session) return std::unexpected(session.error());
    const ValueSigner with_key = [&](cos::ByteView data) { return rsa_sha256_sign(signer.key.get(), data); };
    auto container = build_signed_data(session->to_sign, signer.cert.get(), signer.chain, options.pades,
                                       options.policy, with_key);
    if (!container) return std::unexpected(container.error());
    // The session is moved into complete, so it serves a single completion.
    return complete(std::move(*session), *container);
}

}  // namespace folivant::pdf::sign
