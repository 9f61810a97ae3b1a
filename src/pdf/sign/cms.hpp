#pragma once
// The detached CMS SignedData that goes into a signature's placeholder:
// SHA-256, RSASSA-PKCS1-v1_5, the signer's certificates, and the signed
// attributes content-type, message-digest and, when asked for, the PAdES
// signing-certificate-v2 and a signature policy; no signing time.

#include <functional>
#include <optional>
#include <vector>

#include "cos/bytes.hpp"
#include "pdf/sign/options.hpp"
#include "pdf/sign/ossl.hpp"
#include "pdf/sign/sign_error.hpp"
#include "pdf/sign/signer.hpp"

namespace folivant::pdf::sign {

// Signs the DER of the signed attributes and gives the raw signature value.
using ValueSigner = std::function<SignResult<cos::Bytes>(cos::ByteView)>;

// The ContentInfo's DER for `message` (the bytes the byte range covers).
SignResult<cos::Bytes> build_signed_data(cos::ByteView message, const X509* cert,
                                         const std::vector<ossl::Cert>& chain, bool pades,
                                         const std::optional<SignaturePolicy>& policy, const ValueSigner& sign_value);

// The same with the value from the host: its own failure comes back
// unchanged, and a value that does not verify under the certificate's key
// is Cms "invalid external signature: {}".
SignResult<cos::Bytes> build_pkcs7_with(cos::ByteView message, const X509* cert,
                                        const std::vector<ossl::Cert>& chain, bool pades,
                                        const std::optional<SignaturePolicy>& policy, const ValueSigner& callback);

// One-call signing: prepare, build the container with the signer's key,
// embed it.
SignResult<cos::Bytes> sign(cos::ByteView pdf, const Signer& signer, const SignOptions& options);

// The two optional signed attributes, each a whole Attribute.
cos::Bytes signing_certificate_v2(const X509* cert);
SignResult<cos::Bytes> signature_policy_identifier(const SignaturePolicy& policy);

}  // namespace folivant::pdf::sign
