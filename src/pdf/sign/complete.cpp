/*
 * Completes an external signature. complete_signing finds the hexadecimal placeholder in a
 * prepared file, checks that the container fits, and rebuilds the bytes the byte range covers. It
 * then has check_container decode the container with OpenSSL before writing its hex into a copy. A
 * detached SignedData goes through CMS_verify without certificate trust checks. A timestamp token
 * goes through check_token, which compares its message imprint with a digest of the covered bytes.
 */
#include "pdf/sign/complete.hpp"

#include <openssl/err.h>
#include <openssl/ts.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "pdf/sign/byte_range.hpp"
#include "pdf/sign/ossl.hpp"

namespace folivant::pdf::sign {

namespace {

SignError invalid(std::string why) { return SignError::cms("invalid external signature: " + std::move(why)); }

using TstInfo = std::unique_ptr<TS_TST_INFO, ossl::Deleter<TS_TST_INFO_free>>;

// A timestamp token must stamp these bytes: its message imprint is their
// digest. (Its own signature is the verifier's business: a token need not
// carry the authority's certificate.)
SignResult<void> check_token(CMS_ContentInfo* cms, cos::ByteView covered) {
    // A timestamp token's encapsulated content is the DER of a TSTInfo, which is decoded next.
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    if (content == nullptr || *content == nullptr) return std::unexpected(invalid("timestamp token without content"));
    const unsigned char* p = ASN1_STRING_get0_data(*content);
    const TstInfo info(d2i_TS_TST_INFO(nullptr, &p, ASN1_STRING_length(*content)));
    if (!info) return std::unexpected(invalid("unreadable timestamp token: " + ossl::last_error("undecodable")));
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
    const ASN1_OBJECT* algorithm = nullptr;
    // The imprint's algorithm is looked up in OpenSSL, and tokens using a digest it does not know
    // are refused.
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
    const EVP_MD* md = EVP_get_digestbyobj(algorithm);
    if (md == nullptr) return std::unexpected(invalid("timestamp token with an unknown digest"));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_len = 0;
    if (EVP_Digest(covered.data(), covered.size(), digest, &digest_len, md, nullptr) != 1) {
        return std::unexpected(invalid(ossl::last_error("digest failed")));
    }
    const ASN1_OCTET_STRING* stamped = TS_MSG_IMPRINT_get_msg(imprint);
    // The lengths are compared first, so std::equal never reads past the end of the stamped
    // digest.
    if (ASN1_STRING_length(stamped) != static_cast<int>(digest_len) ||
        !std::equal(digest, digest + digest_len, ASN1_STRING_get0_data(stamped))) {
        return std::unexpected(invalid("the timestamp token stamps other bytes"));
    }
    return {};
}

// A detached SignedData is checked against the bytes its byte range covers
// (signature and message digest; the certificate's trust is the verifier's
// business); a timestamp token by its message imprint. Any other container
// with its content inside is no signature of these bytes.
SignResult<void> check_container(cos::ByteView container, cos::ByteView covered) {
    // Clears stale OpenSSL errors so that last_error reports only failures from this decode and
    // verification.
    ERR_clear_error();
    if (container.empty()) return std::unexpected(invalid("empty container"));
    // d2i_CMS_ContentInfo takes a long length, so larger inputs are refused before the cast.
    if (container.size() > static_cast<std::size_t>(LONG_MAX)) return std::unexpected(invalid("oversized container"));
    const unsigned char* p = container.data();
    const ossl::Cms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(container.size())));
    if (!cms) return std::unexpected(invalid("not a CMS container: " + ossl::last_error("undecodable")));
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        return std::unexpected(invalid("not a CMS SignedData"));
    }
    // Tokens are checked before the detached test below because a timestamp token carries its
    // content inside.
    if (OBJ_obj2nid(CMS_get0_eContentType(cms.get())) == NID_id_smime_ct_TSTInfo) {
        return check_token(cms.get(), covered);
    }
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    if (content != nullptr && *content != nullptr) return std::unexpected(invalid("the container is not detached"));

    // covered.size() fits an int because complete_signing refused anything above INT_MAX; the
    // memory BIO reads the buffer in place.
    const ossl::Bio data(BIO_new_mem_buf(covered.data(), static_cast<int>(covered.size())));
    if (!data) return std::unexpected(invalid(ossl::last_error("out of memory")));
    // CMS_BINARY keeps the content from being translated as text; CMS_NO_SIGNER_CERT_VERIFY checks
    // the signature and digest but not the certificate chain. With no certificates passed, the
    // signer's certificate must be inside the container.
    const unsigned int flags = CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY;
    if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr, flags) != 1) {
        return std::unexpected(invalid(ossl::last_error("the signature does not verify")));
    }
    return {};
}

}  // namespace

SignResult<cos::Bytes> complete_signing(cos::ByteView prepared, cos::ByteView container) {
    const auto place = find_placeholder(prepared);
    if (!place) return std::unexpected(place.error());
    // open and close index '<' and '>', so the hex digits between them number close - open - 1.
    // For example, open 100 and close 16485 give 16384 digits, room for 8192 bytes.
    const std::size_t digits = place->close - place->open - 1;
    const std::size_t capacity = digits / 2;
    if (container.size() > capacity) return std::unexpected(SignError::too_large(container.size(), capacity));

    // The covered bytes run from the start of the file to just before '<', and from just after '>'
    // to place->end, so the whole placeholder with its delimiters is left out.
    cos::Bytes covered(prepared.begin(), prepared.begin() + static_cast<std::ptrdiff_t>(place->open));
    covered.insert(covered.end(), prepared.begin() + static_cast<std::ptrdiff_t>(place->close + 1),
                   prepared.begin() + static_cast<std::ptrdiff_t>(place->end));
    if (covered.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(SignError::structure("file too large to check"));
    }
    // Verification happens before any byte is written, so a rejected container leaves no partial
    // output.
    if (auto ok = check_container(container, covered); !ok) return std::unexpected(ok.error());

    cos::Bytes out(prepared.begin(), prepared.end());
    const std::string hex = hex_encode(container);
    // Writing starts after '<'; a shorter container leaves the trailing digits as they were, and
    // the covered bytes are unchanged by the write.
    std::copy(hex.begin(), hex.end(), out.begin() + static_cast<std::ptrdiff_t>(place->open + 1));
    return out;
}

}  // namespace folivant::pdf::sign
