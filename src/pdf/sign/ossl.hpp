#pragma once
// Owning handles for the OpenSSL objects signing uses, and the text of the
// last OpenSSL failure.

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "cos/bytes.hpp"

namespace folivant::pdf::sign::ossl {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};

using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Pkcs8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

// The reason of the most recent failure in this thread's OpenSSL error
// queue, or `fallback` when it is empty; the queue is emptied.
std::string last_error(std::string_view fallback);

// An X.509 certificate from DER; the error is the decoder's reason.
std::expected<Cert, std::string> parse_certificate(cos::ByteView der);

// The DER encoding OpenSSL writes for a value; empty when it cannot.
template <typename T, int (*Encode)(const T*, unsigned char**)>
cos::Bytes i2d(const T* value) {
    const int len = Encode(value, nullptr);
    if (len <= 0) return {};
    cos::Bytes out(static_cast<std::size_t>(len));
    unsigned char* p = out.data();
    Encode(value, &p);
    return out;
}

// The DER encoding of the certificate as OpenSSL writes it.
inline cos::Bytes certificate_der(const X509* cert) { return i2d<X509, i2d_X509>(cert); }

}  // namespace folivant::pdf::sign::ossl
